// Modem lines and line events over the null-modem cable: Port 1 on one end, Port 2 on the
// other. Commands of Port 1's COM control pane change what Port 2 sees.

#include "engine/framing.h"
#include "log/statuscodes.h"
#include "platform/eventnames.h"
#include "platform/nullmodem.h"
#include "support/portharness.h"

#include <gtest/gtest.h>

namespace quellmar::test {
namespace {

class Cable : public PortTest
{
protected:
    void SetUp() override
    {
        auto set = makeSet(kNullModemPathA, kNullModemPathB);
        set->ports[1].frameMode = FrameFixedSize;
        set->ports[1].frameSize = 8;
        startRouter(set);
        ASSERT_TRUE(startAndWaitReady(0));
        ASSERT_TRUE(startAndWaitReady(1));
    }

    // Port 2's message records and line-status words after `from`, until `count` records.
    std::vector<std::string> port2Codes(std::size_t from, int count)
    {
        if (count > 0)
            journal.waitFor(
                [&, seen = 0](const Entry& e) mutable {
                    return e.port == 1 && e.type == Entry::Record && ++seen == count;
                },
                5s, from);
        std::vector<std::string> codes;
        const auto entries = journal.entries();
        for (std::size_t i = from; i < entries.size(); ++i)
            if (entries[i].port == 1 && entries[i].type == Entry::Record)
                codes.push_back(entries[i].text());
        return codes;
    }
};

TEST_F(Cable, LineCommandsOfOneEndAreLineEventsAtTheOther)
{
    const struct
    {
        LineCommand command;
        std::vector<std::string> atPort2;
        std::uint32_t wordAtPort2;
    } cases[] = {
        {CommandSetRts, {"StatusCtsOn"}, kLineCts},
        {CommandSetDtr, {"StatusDsrOn", "StatusRlsdOn"}, kLineCts | kLineDsr | kLineRlsd},
        {CommandClearRts, {"StatusCtsOff"}, kLineDsr | kLineRlsd},
        {CommandClearDtr, {"StatusDsrOff", "StatusRlsdOff"}, 0},
        {CommandSetBreak, {"StatusBreakOn"}, kLineBreak},
    };
    for (const auto& c : cases) {
        const std::size_t from = journal.size();
        ASSERT_TRUE(router->QueueLineCommand(0, c.command)) << c.command;
        EXPECT_EQ(port2Codes(from, int(c.atPort2.size())), c.atPort2) << c.command;
        EXPECT_EQ(router->lineStatusWord(1), c.wordAtPort2) << c.command;
    }
    // The end of a break is no event: the RTS change queued right behind it is the next thing
    // Port 2 reports. Both commands are queued before the worker wakes, so this also shows that
    // a worker takes every queued command, not one a wake.
    const std::size_t from = journal.size();
    ASSERT_TRUE(router->QueueLineCommand(0, CommandClearBreak));
    ASSERT_TRUE(router->QueueLineCommand(0, CommandSetRts));
    EXPECT_EQ(port2Codes(from, 1), (std::vector<std::string>{"StatusCtsOn"}))
        << "only the start of a break is an event";
    EXPECT_EQ(journal.count([](const Entry& e) { return e.isCode(StatusLineCommandError); }), 0);
}

TEST_F(Cable, LineErrorsAndRingAreReported)
{
    std::size_t from = journal.size();
    injectNullModemErrors(NullModemEnd::B, LineErrors{true, false, true, false});
    EXPECT_EQ(
        port2Codes(from, 1),
        (std::vector<std::string>{"StatusLineError CE_FRAME=ON, CE_OVERRUN=OFF, CE_RXPARITY=ON"}));
    const int record = journal.waitForCode(1, StatusLineError, 0ms, from);
    ASSERT_GE(record, 0);
    // The text travels with its terminating zero byte.
    EXPECT_EQ(journal.entries()[std::size_t(record)].record.data,
              QByteArray("CE_FRAME=ON, CE_OVERRUN=OFF, CE_RXPARITY=ON", 43) + '\0');
    const int word = journal.waitFor(
        [](const Entry& e) { return e.port == 1 && e.isLine(LineStatus); }, 0ms, from);
    ASSERT_GE(word, 0);
    EXPECT_EQ(journal.entries()[std::size_t(word)].word, kLineFrame | kLineParity);

    from = journal.size();
    injectNullModemErrors(NullModemEnd::B, LineErrors{false, true, false, false});
    EXPECT_EQ(
        port2Codes(from, 1),
        (std::vector<std::string>{"StatusLineError CE_FRAME=OFF, CE_OVERRUN=ON, CE_RXPARITY=OFF"}));
    from = journal.size();
    injectNullModemRing(NullModemEnd::B);
    EXPECT_EQ(port2Codes(from, 1), (std::vector<std::string>{"StatusRing"}));
}

TEST_F(Cable, DataClearAndFlushActOnThePendingBytes)
{
    const auto pendingAtPort2 = [this](const std::string& bytes, std::size_t from) {
        return journal.waitFor(
                   [&](const Entry& e) {
                       return e.port == 1 && e.isLine(LinePending) && e.pending == hex(bytes);
                   },
                   5s, from) >= 0;
    };
    std::size_t from = journal.size();
    router->sendData().setData(hex("010203"));
    router->SendPort(0);
    ASSERT_TRUE(pendingAtPort2("010203", from));
    EXPECT_EQ(router->pendingBytes(1), hex("010203"));

    from = journal.size();
    ASSERT_TRUE(router->QueueLineCommand(1, CommandDataFlush));
    EXPECT_EQ(router->pendingBytes(1), ByteBuffer()) << "the pane empties its view at once";
    EXPECT_GE(
        journal.waitFor([](const Entry& e) { return e.port == 1 && e.text() == "recv 010203"; }, 5s,
                        from),
        0);

    from = journal.size();
    router->sendData().setData(hex("0405"));
    router->SendPort(0);
    ASSERT_TRUE(pendingAtPort2("0405", from));
    // Data clear has no record of its own; an RTS change queued behind it shows it was done.
    from = journal.size();
    ASSERT_TRUE(router->QueueLineCommand(1, CommandDataClear));
    ASSERT_TRUE(router->QueueLineCommand(1, CommandSetRts));
    ASSERT_GE(journal.waitFor([](const Entry& e) { return e.port == 0 && e.isCode(StatusCtsOn); },
                              5s, from),
              0);
    // The next frame starts with the bytes after the clear.
    from = journal.size();
    router->sendData().setData(hex("060708090a0b0c0d"));
    router->SendPort(0);
    EXPECT_GE(journal.waitFor(
                  [](const Entry& e) { return e.port == 1 && e.text() == "recv 060708090a0b0c0d"; },
                  5s, from),
              0);
    EXPECT_EQ(journal.count([](const Entry& e) { return e.text() == "recv 0405060708090a0b"; }), 0);
}

TEST_F(Cable, CommandsNeedAnOpenPane)
{
    const std::size_t from = journal.size();
    router->StopPort(1);
    ASSERT_GE(journal.waitForState(1, StateEnded, 5s, from), 0);
    EXPECT_FALSE(router->isPaneOpen(1));
    EXPECT_FALSE(router->QueueLineCommand(1, CommandSetRts));
    EXPECT_EQ(router->lineStatusWord(1), 0u);
    EXPECT_TRUE(router->isPaneOpen(0));
    EXPECT_TRUE(router->QueueLineCommand(0, CommandSetRts));
}

// The worker's side of the queue without a worker: the test takes the port's control event and
// asks for the next command as the worker does, one command a wake. Commands queued together
// raise the automatic event once; the router keeps it raised while any are left, else the
// second command would wait for an unrelated wake (a break's end followed at once by an RTS
// change reached the other end of the cable only after the next send or line event).
TEST(LineCommandQueue, TheControlEventStaysRaisedWhileCommandsAreLeft)
{
    const InstanceId instance{0x5eed, 0x20};
    PortRouter router(std::make_shared<CommSet>(), instance);
    auto control = openNamedEvent(controlEventName(instance, 1), ResetMode::Automatic);
    ASSERT_TRUE(control.ok());
    PortHost& worker = router;
    worker.portLine(1, LineOpened, 0, nullptr);
    for (const LineCommand command : {CommandClearBreak, CommandSetRts, CommandDataClear})
        ASSERT_TRUE(router.QueueLineCommand(1, command));

    std::vector<std::uint32_t> taken;
    while ((*control)->take())
        taken.push_back(worker.portLine(1, LineNextCommand, 0, nullptr));
    EXPECT_EQ(taken,
              (std::vector<std::uint32_t>{CommandClearBreak, CommandSetRts, CommandDataClear}));
    // The last command leaves the event down: no wake without work.
    EXPECT_EQ(worker.portLine(1, LineNextCommand, 0, nullptr), 0u);
    EXPECT_FALSE((*control)->isSet());
}

// What waits on the cable is read whole when the read limit allows it, far beyond one portion
// of a tty's read, and more than the limit ends the connection.
class CableReads : public PortTest
{
protected:
    void start(int rxLimit)
    {
        auto set = makeSet(kNullModemPathA, kNullModemPathB);
        set->ports[0].txQueueSize = 1 << 20;
        set->ports[1].rxQueueSize = 1 << 20;
        set->ports[1].rxLimit = rxLimit;
        startRouter(set);
        ASSERT_TRUE(startAndWaitReady(0));
        ASSERT_TRUE(startAndWaitReady(1));
    }
};

TEST_F(CableReads, WhatWaitsIsReadInPortionsUpToTheReadLimit)
{
    const ByteBuffer bytes(150000, 'q');
    for (const int rxLimit : {200000, 150000, 149999, 100000}) {
        start(rxLimit);
        const std::size_t from = journal.size();
        router->sendData().setData(bytes);
        router->SendPort(0);
        if (rxLimit >= bytes.size()) {
            const int at = journal.waitFor(
                [](const Entry& e) { return e.port == 1 && e.isData(KindReceive); }, 5s, from);
            ASSERT_GE(at, 0) << rxLimit;
            EXPECT_EQ(journal.entries()[std::size_t(at)].record.data, bytes) << rxLimit;
        } else {
            EXPECT_GE(journal.waitForCode(1, StatusReceiveOverflow, 5s, from), 0) << rxLimit;
            EXPECT_EQ(
                journal.count([](const Entry& e) { return e.port == 1 && e.isData(KindReceive); }),
                0)
                << rxLimit;
        }
        stopRouter();
        journal.clear();
    }
}

} // namespace
} // namespace quellmar::test
