// The byte-sequence and idle-gap frame modes on a running port: a pseudo-terminal whose master
// side the test plays. What the COM control pane shows of an unfinished frame, and what a data
// flush makes of it.

#include "engine/framing.h"
#include "engine/portconnection.h"
#include "log/statuscodes.h"
#include "support/portharness.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <thread>

namespace quellmar::test {
namespace {

using Texts = std::vector<std::string>;

class FrameModes : public PortTest
{
protected:
    // A router whose Port 1 opens the pty with the frame mode and its settings.
    void run(const std::function<void(PortSettings&)>& adjust)
    {
        pty = Pty();
        ASSERT_TRUE(pty.ok());
        auto set = makeSet(pty.slavePath());
        adjust(set->ports[0]);
        startRouter(set);
        ASSERT_TRUE(startAndWaitReady(0));
    }
    // Writes a chunk and waits until the loop shows `pending` as what waits for its frame.
    bool feed(const std::string& hexChunk, const std::string& pending)
    {
        const std::size_t from = journal.size();
        pty.write(hex(hexChunk));
        return journal.waitFor(
                   [&](const Entry& e) {
                       return e.isLine(LinePending) && e.pending == hex(pending);
                   },
                   5s, from) >= 0;
    }
    // The received records and pending-buffer messages of port 0 from `from` on.
    Texts framing(std::size_t from) const
    {
        Texts texts;
        const auto entries = journal.entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.isLine(LinePending))
                texts.push_back("line 4 " + e.pending.toHex().toStdString());
            else if (e.isData(KindReceive))
                texts.push_back(e.text());
        }
        return texts;
    }

    Pty pty;
};

TEST_F(FrameModes, ASequenceSplitOverTwoReadsEndsOneFrame)
{
    run([](PortSettings& p) {
        p.frameMode = FrameSequence;
        p.frameSequence = hex("0d0a");
        p.frameChars = hex("0a"); // the delimiter characters of mode 2 play no part
    });
    const std::size_t from = journal.size();
    ASSERT_TRUE(feed("41420d", "41420d"));
    ASSERT_TRUE(feed("0a43", "43"));
    ASSERT_TRUE(feed("0a0d0a", ""));
    EXPECT_EQ(framing(from),
              (Texts{"line 4 41420d", "recv 41420d0a", "line 4 43", "recv 430a0d0a", "line 4 "}));
}

// The device side writes two telegrams at 9600 baud with an idle gap of 5 ms: the first in
// three pieces 1 ms apart, the second 20 ms after it, also in pieces.
TEST_F(FrameModes, AnIdleGapSplitsTelegramsAndKeepsTheirPiecesTogether)
{
    run([](PortSettings& p) {
        p.frameMode = FrameIdleGap;
        p.baudRate = 9600;
        p.frameGap = 5;
    });
    const struct
    {
        int atMs;
        std::string bytes;
    } pieces[] = {{0, "0103"}, {1, "0000"}, {2, "000a"}, {22, "11"}, {23, "2233"}, {24, "44"}};
    const Texts expected = {"recv 01030000000a", "recv 11223344"};
    // Two milliseconds late at most keeps the pieces of a telegram within 3 ms of each other
    // and the telegrams 18 ms apart. On a machine too busy to write that punctually, or to let
    // the port read in time, the run is repeated; a fault of the framing fails every run.
    constexpr int kRuns = 5;
    constexpr double kLateMs = 2.0;
    std::ostringstream runs;
    bool writtenOnTime = false;
    for (int attempt = 1; attempt <= kRuns; ++attempt) {
        const std::size_t from = journal.size();
        const auto start = std::chrono::steady_clock::now();
        double latest = 0;
        for (const auto& piece : pieces) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(piece.atMs));
            pty.write(hex(piece.bytes));
            const std::chrono::duration<double, std::milli> at =
                std::chrono::steady_clock::now() - start;
            latest = std::max(latest, at.count() - piece.atMs);
        }
        // The last telegram's frame ends with its last byte, however the telegrams were cut.
        ASSERT_GE(journal.waitFor(
                      [](const Entry& e) {
                          return e.isData(KindReceive) && e.record.data.endsWith('\x44');
                      },
                      5s, from),
                  0);
        Texts received;
        for (const std::string& text : framing(from))
            if (text.starts_with("recv")) received.push_back(text);
        if (received == expected) return;
        runs << "run " << attempt << ": a piece " << latest << " ms late, records";
        for (const std::string& text : received)
            runs << " [" << text << "]";
        runs << "\n";
        writtenOnTime = writtenOnTime || latest <= kLateMs;
    }
    if (!writtenOnTime) GTEST_SKIP() << "the device side could not keep its times:\n" << runs.str();
    ADD_FAILURE() << "no run framed the telegrams as " << expected[0] << ", " << expected[1]
                  << ":\n"
                  << runs.str();
}

TEST_F(FrameModes, ThePaneShowsTheUnfinishedFrameAndAFlushEndsIt)
{
    const struct
    {
        const char* name;
        std::function<void(PortSettings&)> mode;
    } cases[] = {
        {"byte sequence",
         [](PortSettings& p) {
             p.frameMode = FrameSequence;
             p.frameSequence = hex("0d0a");
         }},
        {"idle gap",
         [](PortSettings& p) {
             p.frameMode = FrameIdleGap;
             p.frameGap = kMaxFrameGap;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.mode);
        std::size_t from = journal.size();
        ASSERT_TRUE(feed("41420d", "41420d"));
        EXPECT_EQ(router->pendingBytes(0), hex("41420d"));
        ASSERT_TRUE(router->QueueLineCommand(0, CommandDataFlush));
        EXPECT_TRUE(router->pendingBytes(0).isEmpty()) << "the pane empties its view at once";
        ASSERT_GE(
            journal.waitFor([](const Entry& e) { return e.text() == "recv 41420d"; }, 5s, from), 0);
        // What comes next starts a frame of its own.
        ASSERT_TRUE(feed("0a", "0a"));
        EXPECT_EQ(framing(from), (Texts{"line 4 41420d", "recv 41420d", "line 4 0a"}));
        stopRouter();
    }
}

// The pane is told a large unfinished frame less often than a small one, but always its last
// state, also when nothing follows it.
TEST_F(FrameModes, ThePaneIsToldTheLastStateOfALargeUnfinishedFrame)
{
    run([](PortSettings& p) {
        p.frameMode = FrameDelimiter;
        p.frameChars = hex("0a");
        p.rxLimit = 65536;
    });
    ByteBuffer fed;
    for (int i = 0; i < 3 * PortConnection::kPendingToldAtOnce; ++i)
        fed.append(char('a' + i % 26));
    const std::size_t from = journal.size();
    pty.write(fed);
    EXPECT_GE(
        journal.waitFor([&](const Entry& e) { return e.isLine(LinePending) && e.pending == fed; },
                        5s, from),
        0);
}

// A peer that never ends a frame: every kMaxFrameBytes bytes become a record marked overlong,
// what waits stays below that, and a flush delivers the rest; no byte is lost or reordered.
TEST_F(FrameModes, BytesThatEndNoFrameBecomeOverlongRecordsInOrder)
{
    const struct
    {
        const char* name;
        std::function<void(PortSettings&)> mode;
    } cases[] = {
        {"fixed size above the most",
         [](PortSettings& p) {
             p.frameMode = FrameFixedSize;
             p.frameSize = 1 << 30;
         }},
        {"delimiter characters",
         [](PortSettings& p) {
             p.frameMode = FrameDelimiter;
             p.frameChars = hex("0a");
         }},
        {"byte sequence",
         [](PortSettings& p) {
             p.frameMode = FrameSequence;
             p.frameSequence = hex("0d0a");
         }},
        {"idle gap",
         [](PortSettings& p) {
             p.frameMode = FrameIdleGap;
             p.frameGap = kMaxFrameGap;
         }},
    };
    ByteBuffer fed;
    for (qsizetype i = 0; i < 2 * kMaxFrameBytes + 5; ++i)
        fed.append(char('a' + i % 26));
    const ByteBuffer tail = fed.right(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run([&](PortSettings& p) {
            c.mode(p);
            p.rxLimit = 65536;
        });
        const std::size_t from = journal.size();
        pty.write(fed);
        ASSERT_GE(journal.waitFor(
                      [&](const Entry& e) { return e.isLine(LinePending) && e.pending == tail; },
                      10s, from),
                  0);
        ASSERT_TRUE(router->QueueLineCommand(0, CommandDataFlush));
        ASSERT_GE(
            journal.waitFor(
                [&](const Entry& e) { return e.isData(KindReceive) && e.record.data == tail; }, 5s,
                from),
            0);
        ByteBuffer received;
        std::vector<std::pair<qsizetype, int>> records; // size, code
        const auto entries = journal.entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            if (!entries[i].isData(KindReceive)) continue;
            received += entries[i].record.data;
            records.emplace_back(entries[i].record.data.size(), entries[i].record.code);
        }
        EXPECT_EQ(records,
                  (std::vector<std::pair<qsizetype, int>>{{kMaxFrameBytes, StatusOverlongFrame},
                                                          {kMaxFrameBytes, StatusOverlongFrame},
                                                          {5, 0}}));
        EXPECT_TRUE(received == fed) << "every byte, in order";
        stopRouter();
    }
}

} // namespace
} // namespace quellmar::test
