// Bytes through a running port: receive framing, sending and its completions, the send item
// checks, the read limit, and the automatic behaviours of the loop.

#include "engine/framing.h"
#include "log/statuscodes.h"
#include "support/portharness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace quellmar::test {
namespace {

using Texts = std::vector<std::string>;

// The journal's texts of port 0 from `from` on, without the pane's line-status words.
Texts textsFrom(const Journal& journal, std::size_t from)
{
    Texts texts;
    const auto entries = journal.entries();
    // LineStatus entries are dropped so expected sequences need not place the line-status word,
    // which a connection tells at its start and again on a change.
    for (std::size_t i = from; i < entries.size(); ++i)
        if (!entries[i].isLine(LineStatus)) texts.push_back(entries[i].text());
    return texts;
}

// The fixture owns one pty. run opens port 0 on it and waits until the port is ready, so every
// test begins with a live connection.
class PortIo : public PortTest
{
protected:
    // A router whose Port 1 opens the pty; `adjust` changes the port's settings first.
    void run(const std::function<void(PortSettings&)>& adjust = {})
    {
        ASSERT_TRUE(pty.ok());
        auto set = makeSet(pty.slavePath());
        // The settings are adjusted before startRouter so that the router starts with them.
        if (adjust) adjust(set->ports[0]);
        startRouter(set);
        ASSERT_TRUE(startAndWaitReady(0));
    }
    // Writes a chunk and waits until the loop has reported its pending bytes (framed modes)
    // or its received record (raw).
    bool feed(const std::string& hexChunk, bool raw)
    {
        const std::size_t from = journal.size();
        pty.write(hex(hexChunk));
        // Waiting for the loop's report before the next chunk keeps each chunk a separate read. In
        // raw mode that report is the data entry, in framed modes the pending bytes.
        return journal.waitFor(
                   [raw](const Entry& e) { return raw ? e.isData(2) : e.isLine(LinePending); }, 5s,
                   from) >= 0;
    }

    Pty pty;
};

TEST_F(PortIo, FramesReceivedChunksByTheFrameMode)
{
    // Fixed size 4 traced: 4142 stays pending; 434445 46 completes 41424344 and leaves 4546
    // pending; 4748 completes 45464748 and leaves nothing. In the CR LF case each of 0d and 0a
    // ends a frame by itself, giving 580d, then 0a, with 59 left pending.
    const struct
    {
        const char* name;
        int mode, size;
        std::string chars;
        Texts chunks;
        Texts expected; // records and pending messages of port 0 after the start
    } cases[] = {
        {"raw", FrameRaw, 0, "", {"4142", "43"}, {"recv 4142", "recv 43"}},
        {"fixed size 4",
         FrameFixedSize,
         4,
         "",
         {"4142", "434445 46", "4748"},
         {"line 4 4142", "recv 41424344", "line 4 4546", "recv 45464748", "line 4 "}},
        {"CR LF", FrameDelimiter, 0, "0d0a", {"580d0a59"}, {"recv 580d", "recv 0a", "line 4 59"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh pty, so nothing pending from the previous case is read.
        pty = Pty();
        run([&](PortSettings& p) {
            p.frameMode = c.mode;
            p.frameSize = c.size;
            p.frameChars = hex(c.chars);
        });
        const std::size_t from = journal.size();
        for (const auto& chunk : c.chunks)
            ASSERT_TRUE(feed(chunk, c.mode == FrameRaw)) << c.name;
        Texts got;
        const auto entries = journal.entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            // The pending entry's text is extended with its bytes so that the case also checks
            // what is waiting.
            if (e.isLine(LinePending))
                got.push_back("line 4 " + e.pending.toHex().toStdString());
            else if (e.isData(2))
                got.push_back(e.text());
        }
        EXPECT_EQ(got, c.expected) << c.name;
        // Only the delimiter case keeps a byte pending after its last chunk. The fixed-size case
        // ended on a full frame, and raw mode keeps nothing.
        EXPECT_EQ(router->pendingBytes(0), c.mode == FrameDelimiter ? hex("59") : ByteBuffer())
            << c.name;
        stopRouter();
    }
}

TEST_F(PortIo, TheLineStatusIsToldOnceAConnectionAndAgainOnlyWhenItChanges)
{
    run();
    const std::size_t from = journal.size();
    for (const char* chunk : {"41", "42", "43"})
        ASSERT_TRUE(feed(chunk, true));
    const auto lineStatus = [](const Entry& e) { return e.port == 0 && e.isLine(LineStatus); };
    // A pty's lines never change: the word told at the start stands for every read.
    EXPECT_EQ(journal.count(lineStatus), 1);
    EXPECT_EQ(textsFrom(journal, from), (Texts{"recv 41", "recv 42", "recv 43"}));
    // The next connection tells it again.
    const std::size_t stopped = journal.size();
    router->StopPort(0);
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, stopped), 0);
    ASSERT_TRUE(startAndWaitReady(0));
    // The restarted connection tells the line status once more, making two in all.
    EXPECT_EQ(journal.count(lineStatus), 2);
}

TEST_F(PortIo, SendWritesTheEditorBytesAndReportsCompletion)
{
    run();
    router->sendData().setData(hex("414243"));
    const std::size_t from = journal.size();
    // Two sends in a row: both copies reach the pty in order.
    router->SendPort(0);
    router->SendPort(0);
    EXPECT_EQ(pty.read(6), hex("414243414243"));
    // The inner wait finds the first completion, and the outer wait searches from one past it for
    // the second.
    ASSERT_GE(journal.waitFor([](const Entry& e) { return e.isCode(StatusSendCompleted); }, 5s,
                              journal.waitForCode(0, StatusSendCompleted, 5s, from) + 1),
              0);
    const Texts texts = textsFrom(journal, from);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "send 414243"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "StatusSendCompleted"), 2);
    // The first entry after the sends is a send record, so no completion is logged before its
    // data.
    EXPECT_EQ(texts.front(), "send 414243") << "the sent data is logged before its completion";
    EXPECT_TRUE(router->flags(0).connected);
}

TEST_F(PortIo, EmptyItemReports20015AndNothingElse)
{
    run();
    const std::size_t from = journal.size();
    // An empty editor makes an item with no bytes, which is reported and never written.
    router->SendPort(0); // the editor is empty
    ASSERT_GE(journal.waitForCode(0, StatusEmptySendItem, 5s, from), 0);
    EXPECT_TRUE(pty.readAvailable().isEmpty());
    EXPECT_EQ(textsFrom(journal, from), (Texts{"StatusEmptySendItem"}));
}

TEST_F(PortIo, ItemLongerThanTheOutputQueueIsLoggedThenEnds20036)
{
    // With an output queue of 2, the three-byte item is still logged as sent before the check ends
    // the connection, and nothing reaches the pty.
    run([](PortSettings& p) { p.txQueueSize = 2; });
    router->sendData().setData(hex("010203"));
    const std::size_t from = journal.size();
    router->SendPort(0);
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, from), 0);
    EXPECT_EQ(textsFrom(journal, from),
              (Texts{"send 010203", "StatusSendTooLong", "line 1", "StatusEnded", "state 1"}));
    EXPECT_TRUE(pty.readAvailable().isEmpty());
}

TEST_F(PortIo, MoreWaitingBytesThanTheReadLimitEnd20035)
{
    // 64 waiting bytes against a read limit of 4 end the connection. Only the first of its four
    // texts is checked, the overflow with EOVERFLOW.
    run([](PortSettings& p) { p.rxLimit = 4; });
    const std::size_t from = journal.size();
    pty.write(ByteBuffer(64, 'x'));
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, from), 0);
    const Texts texts = textsFrom(journal, from);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "StatusReceiveOverflow errno " + std::to_string(EOVERFLOW));
}

TEST_F(PortIo, AutomaticSendingRepeatsTheEditorBytes)
{
    pty = Pty();
    ASSERT_TRUE(pty.ok());
    auto set = makeSet(pty.slavePath());
    set->ports[0].autoSend = 1;
    set->ports[0].autoSendPeriod = 50;
    startRouter(set);
    // The editor is filled before the start so that even the first automatic item carries the
    // bytes. Nine bytes read are three repeats.
    router->sendData().setData(hex("0a0b0c"));
    ASSERT_TRUE(router->StartPort(0));
    EXPECT_EQ(pty.read(9), hex("0a0b0c0a0b0c0a0b0c"));
    int from = 0;
    // Each round finds a send record and then its completion after it, so three sends are each
    // completed in turn.
    for (int i = 0; i < 3; ++i) {
        const int sent = journal.waitFor([](const Entry& e) { return e.text() == "send 0a0b0c"; },
                                         5s, std::size_t(from));
        ASSERT_GE(sent, 0);
        from = journal.waitForCode(0, StatusSendCompleted, 5s, std::size_t(sent));
        ASSERT_GT(from, sent);
        ++from;
    }
    // An empty editor makes empty items.
    router->sendData().setData({});
    EXPECT_GE(journal.waitForCode(0, StatusEmptySendItem), 0);
}

TEST_F(PortIo, ReceiveCheckEndsTheConnectionOnePeriodAfterTheLastData)
{
    // The idle period is 300 ms while data comes every 100 ms for eight rounds, about 800 ms, so
    // the connection only survives because each byte restarts the period.
    run([](PortSettings& p) {
        p.idleDisconnect = 1;
        p.idlePeriod = 300;
    });
    // Data every 100 ms keeps the connection.
    auto lastData = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(100ms);
        pty.write(hex("55"));
        lastData = std::chrono::steady_clock::now();
    }
    // A zero wait checks that no timeout has been reported yet, right after the last byte.
    EXPECT_LT(journal.waitForCode(0, StatusReceiveTimeout, 0ms), 0);
    const int timeout = journal.waitForCode(0, StatusReceiveTimeout);
    ASSERT_GE(timeout, 0);
    // 250 ms leaves room for timing slack under the 300 ms period measured from the last byte.
    EXPECT_GE(std::chrono::steady_clock::now() - lastData, 250ms);
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, std::size_t(timeout)), 0);
    EXPECT_EQ(textsFrom(journal, std::size_t(timeout)),
              (Texts{"StatusReceiveTimeout", "line 1", "StatusEnded", "state 1"}));
}

TEST_F(PortIo, DisconnectAfterSendEndsOnceTheFirstWriteStarted)
{
    run([](PortSettings& p) { p.disconnectAfterSend = 1; });
    router->sendData().setData(hex("31"));
    const std::size_t from = journal.size();
    router->SendPort(0);
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, from), 0);
    const Texts texts = textsFrom(journal, from);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "send 31");
    // Only the first and the last three entries are fixed, because what comes between the send and
    // the end is not checked.
    EXPECT_EQ(Texts(texts.end() - 3, texts.end()), (Texts{"line 1", "StatusEnded", "state 1"}));
}

TEST_F(PortIo, DisconnectAfterReceiveEndsAfterTheFirstFrame)
{
    run([](PortSettings& p) {
        p.disconnectAfterReceive = 1;
        p.frameMode = FrameFixedSize;
        p.frameSize = 2;
    });
    const std::size_t from = journal.size();
    // Two frames of two bytes arrive, and only the first becomes a record before the end.
    pty.write(hex("01020304"));
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, from), 0);
    EXPECT_EQ(textsFrom(journal, from), (Texts{"recv 0102", "line 1", "StatusEnded", "state 1"}));
}

TEST_F(PortIo, BytesWaitingForTheirFrameBecomeOneRecordWhenTheConnectionEnds)
{
    // "PARTIAL" without its line end is received, then the connection ends another way each
    // time; the pending bytes are one received record before the record that ends it.
    const std::string partial = "5041525449414c";
    const struct
    {
        const char* name;
        std::function<void(PortSettings&)> adjust;
        std::function<void()> end; // none: the setting ends the connection by itself
        // Two cases expect no status between the pending line and the end, and the receive check
        // case expects its timeout there.
        Texts expected;            // from the record of the pending bytes on
    } cases[] = {
        {"user stop",
         {},
         [this] { router->StopPort(0); },
         {"recv " + partial, "line 4", "StatusStopped", "line 1", "state 1"}},
        {"receive check",
         [](PortSettings& p) {
             p.idleDisconnect = 1;
             p.idlePeriod = 200;
         },
         {},
         {"recv " + partial, "line 4", "StatusReceiveTimeout", "line 1", "StatusEnded", "state 1"}},
        {"disconnect after send",
         [](PortSettings& p) { p.disconnectAfterSend = 1; },
         [this] {
             router->sendData().setData(hex("31"));
             router->SendPort(0);
         },
         {"recv " + partial, "line 4", "line 1", "StatusEnded", "state 1"}},
        {"device failure",
         {},
         [this] { pty.closeMaster(); },
         {"recv " + partial, "line 4", "line 1", "StatusEnded", "state 1"}},
    };
    for (const auto& c : cases) {
        pty = Pty();
        run([&](PortSettings& p) {
            p.frameMode = FrameDelimiter;
            p.frameChars = hex("0a");
            if (c.adjust) c.adjust(p);
        });
        const std::size_t from = journal.size();
        ASSERT_TRUE(feed(partial, false)) << c.name;
        // The receive check case has no end action and ends 200 ms after the partial data by
        // itself.
        if (c.end) c.end();
        ASSERT_GE(journal.waitForState(0, StateEnded, 5s, from), 0) << c.name;
        Texts texts = textsFrom(journal, from);
        const auto first = std::find(texts.begin(), texts.end(), "recv " + partial);
        ASSERT_NE(first, texts.end()) << c.name;
        EXPECT_EQ(Texts(first, texts.end()), c.expected) << c.name;
        // Exactly one received record: the pending bytes become one record and are not flushed
        // again at the end.
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& t) { return t.starts_with("recv"); }),
                  1)
            << c.name;
        // Nothing is left pending after the end, since the bytes went into the record.
        EXPECT_TRUE(router->pendingBytes(0).isEmpty()) << c.name;
        stopRouter();
    }
}

TEST_F(PortIo, DisconnectAfterReceiveDropsWhatFollowsTheFirstFrame)
{
    run([](PortSettings& p) {
        p.disconnectAfterReceive = 1;
        p.frameMode = FrameDelimiter;
        p.frameChars = hex("0a");
    });
    const std::size_t from = journal.size();
    pty.write(hex("4f4b0a5041"));
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, from), 0);
    // Only the frame up to the first delimiter is recorded. The two bytes after it give no record,
    // even at the end.
    EXPECT_EQ(textsFrom(journal, from), (Texts{"recv 4f4b0a", "line 1", "StatusEnded", "state 1"}));
}

} // namespace
} // namespace quellmar::test
