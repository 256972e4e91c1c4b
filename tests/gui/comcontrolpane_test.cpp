// The COM control panes of both ports over the null-modem cable: Port 1 on one end, Port 2 on
// the other, each pane fed the worker's line requests on the window's thread.

#include "gui/hexedit/comcontrolpane.h"

#include "engine/framing.h"
#include "platform/nullmodem.h"
#include "support/portharness.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace quellmar::test {
namespace {

class ComPanes : public PortTest
{
protected:
    void SetUp() override
    {
        auto set = makeSet(kNullModemPathA, kNullModemPathB);
        frame(set->ports[1]);
        startRouter(set);
        for (int port = 0; port < 2; ++port)
            panes[std::size_t(port)] = std::make_unique<ComControlPane>(router.get(), port);
        std::array<QPointer<ComControlPane>, 2> targets{panes[0].get(), panes[1].get()};
        // The journal's entries and the panes' requests, the panes' on this thread.
        router->setLineObserver(
            [this, targets](int port, int request, std::uint32_t word, const ByteBuffer* pending) {
                if (request == LineNextCommand) return;
                Entry e;
                e.type = Entry::Line;
                e.port = port;
                e.request = request;
                e.word = word;
                if (pending) e.pending = *pending;
                journal.add(e);
                QPointer<ComControlPane> pane = targets[std::size_t(port)];
                const ByteBuffer bytes = e.pending;
                QMetaObject::invokeMethod(
                    pane,
                    [pane, request, word, bytes] {
                        if (pane) pane->portLine(request, word, bytes);
                    },
                    Qt::QueuedConnection);
            });
        ASSERT_TRUE(startAndWaitReady(0));
        ASSERT_TRUE(startAndWaitReady(1));
        QTRY_VERIFY_WITH_TIMEOUT(!panes[0]->control().closed() && !panes[1]->control().closed(),
                                 5000);
    }
    void TearDown() override
    {
        stopRouter();
        panes = {};
    }

    // How Port 2 frames what it receives.
    virtual void frame(PortSettings& port)
    {
        port.frameMode = FrameFixedSize;
        port.frameSize = 8;
    }

    // Port 1 sends `bytes`; they wait in Port 2's pane until its data flush makes them one
    // received record.
    void sendAndFlushPending(const ByteBuffer& bytes)
    {
        router->sendData().setData(bytes);
        router->SendPort(0);
        QTRY_COMPARE_WITH_TIMEOUT(panes[1]->pendingView()->GetData(), bytes, 5000);
        EXPECT_TRUE(panes[1]->action(ComDataFlush)->isEnabled());
        const std::size_t from = journal.size();
        panes[1]->action(ComDataFlush)->trigger();
        EXPECT_TRUE(panes[1]->pendingView()->GetData().isEmpty());
        const int record =
            journal.waitFor([](const Entry& e) { return e.port == 1 && e.isData(2); }, 5s, from);
        ASSERT_GE(record, 0);
        EXPECT_EQ(journal.entries()[std::size_t(record)].record.data, bytes);
    }

    bool lit(int pane, std::uint32_t bit)
    {
        for (std::size_t i = 0; i < kLamps.size(); ++i)
            if (kLamps[i].bit == bit) return panes[std::size_t(pane)]->control().lampLit(i);
        return false;
    }

    std::array<std::unique_ptr<ComControlPane>, 2> panes;
};

TEST_F(ComPanes, LampsFollowTheOtherEndAndSwitchesReachOnlyTheirPort)
{
    // All lamps settle in their clear colours once both ports have released their lines after
    // opening, and say so to accessibility.
    QLabel* cts = panes[0]->lamp(0);
    EXPECT_EQ(cts->accessibleName(), QStringLiteral("CTS"));
    QTRY_COMPARE_WITH_TIMEOUT(cts->accessibleDescription(), QStringLiteral("OFF"), 5000);
    EXPECT_TRUE(cts->styleSheet().contains(QStringLiteral("rgb(187,187,0)")));

    panes[1]->action(ComRts)->trigger();
    EXPECT_TRUE(panes[1]->action(ComRts)->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(lit(0, kLineCts), 5000);
    EXPECT_TRUE(cts->styleSheet().contains(QStringLiteral("rgb(255,255,204)")));
    EXPECT_EQ(cts->accessibleDescription(), QStringLiteral("ON"));
    EXPECT_FALSE(lit(1, kLineCts));

    panes[1]->action(ComDtr)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(lit(0, kLineDsr) && lit(0, kLineRlsd), 5000);
    panes[1]->action(ComRts)->trigger(); // the second press releases the switch
    EXPECT_FALSE(panes[1]->action(ComRts)->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!lit(0, kLineCts), 5000);

    panes[0]->action(ComBreak)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(lit(1, kLineBreak), 5000);
    EXPECT_TRUE(panes[1]->lamp(6)->styleSheet().contains(QStringLiteral("rgb(255,68,68)")));

    injectNullModemErrors(NullModemEnd::B, LineErrors{true, false, true, false});
    QTRY_VERIFY_WITH_TIMEOUT(lit(1, kLineFrame) && lit(1, kLineParity), 5000);
    EXPECT_FALSE(lit(0, kLineFrame));
}

TEST_F(ComPanes, PendingBytesShowAndDataFlushDeliversThemAsOneRecord)
{
    EXPECT_FALSE(panes[1]->action(ComDataFlush)->isEnabled());
    sendAndFlushPending(ByteBuffer("abc"));
    if (HasFatalFailure()) return;

    // When the connection ends the lamps clear and the switches release and disable.
    panes[0]->action(ComRts)->trigger();
    router->StopPort(0);
    QTRY_VERIFY_WITH_TIMEOUT(panes[0]->control().closed(), 5000);
    EXPECT_FALSE(panes[0]->action(ComRts)->isChecked());
    EXPECT_FALSE(panes[0]->action(ComRts)->isEnabled());
    EXPECT_EQ(panes[0]->control().lineWord(), 0u);
}

// The byte-sequence and idle-gap modes keep an unfinished frame in the pane the same way.
class ComPanesNewModes : public ComPanes, public ::testing::WithParamInterface<int>
{
protected:
    void frame(PortSettings& port) override
    {
        port.frameMode = GetParam();
        port.frameSequence = ByteBuffer("\r\n");
        port.frameGap = kMaxFrameGap;
    }
};

TEST_P(ComPanesNewModes, TheUnfinishedFrameShowsAndAFlushEndsIt)
{
    sendAndFlushPending(ByteBuffer("ab\r"));
    if (HasFatalFailure()) return;
    EXPECT_FALSE(panes[1]->action(ComDataFlush)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(SequenceAndIdleGap, ComPanesNewModes,
                         ::testing::Values(FrameSequence, FrameIdleGap));

} // namespace
} // namespace quellmar::test
