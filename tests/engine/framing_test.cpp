/*
 * Tests ReceiveFramer, which collects received bytes and cuts them into frames by a fixed size, by
 * delimiter bytes, by a byte sequence or by an idle gap, or passes each read on whole in raw mode.
 * Every test follows the same order: build a framer, append bytes (with a time in gap mode), call
 * endGap when a wait wakes, then call nextFrame until it returns nothing before looking at what is
 * pending. A framer can also be built with a most a frame holds, which cuts overlong frames and
 * flags them through nextFrame's out-parameter. forPort builds a framer from a port's settings,
 * and takePending and clear empty it.
 */
#include "engine/framing.h"

#include "settings/commset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmar {
namespace {

// The length is passed explicitly, so embedded zero bytes such as those in the "zero bytes in a
// sequence" case are kept rather than ending the buffer.
ByteBuffer bytes(const std::string& text)
{
    return ByteBuffer(text.data(), qsizetype(text.size()));
}

// Feeds the chunks one by one and collects, per chunk, the frames cut and the pending bytes
// left, as the port loop reports them.
struct Fed
{
    std::vector<std::string> frames;
    std::vector<std::string> pendingAfterChunk;
};

// Drains nextFrame after each append, so each pending entry is the state once every frame of that
// chunk is cut. For example, fixed size 4 with "AB", "CDEF", "GH": "AB" leaves "AB" pending,
// "CDEF" yields "ABCD" and leaves "EF", and "GH" yields "EFGH" and leaves nothing.
Fed feed(ReceiveFramer& framer, const std::vector<std::string>& chunks)
{
    Fed fed;
    for (const auto& chunk : chunks) {
        framer.append(bytes(chunk));
        while (auto frame = framer.nextFrame())
            fed.frames.push_back(frame->toStdString());
        fed.pendingAfterChunk.push_back(framer.pending().toStdString());
    }
    return fed;
}

TEST(ReceiveFramer, CutsFramesAcrossChunkBoundaries)
{
    // Delimiter mode treats each byte of chars as its own frame end, so "\r\n" cuts "X\r" and then
    // "\n". Sequence mode ends a frame only at the whole sequence, searched across chunk joins:
    // "aa" then "aab" gives "aaaab" at the first complete "aab". A size of zero or below, or empty
    // chars, never frames, and everything stays pending.
    const struct
    {
        const char* name;
        int mode;
        int size;
        std::string chars;
        std::vector<std::string> chunks;
        std::vector<std::string> frames;
        std::vector<std::string> pending;
    } cases[] = {
        {"fixed 4",
         FrameFixedSize,
         4,
         "",
         {"AB", "CDEF", "GH"},
         {"ABCD", "EFGH"},
         {"AB", "EF", ""}},
        {"fixed 2, several frames in one chunk",
         FrameFixedSize,
         2,
         "",
         {"abcde", "f"},
         {"ab", "cd", "ef"},
         {"e", ""}},
        {"fixed 1", FrameFixedSize, 1, "", {"xyz"}, {"x", "y", "z"}, {""}},
        {"fixed 0 never frames", FrameFixedSize, 0, "", {"ab", "cd"}, {}, {"ab", "abcd"}},
        {"fixed negative never frames", FrameFixedSize, -3, "", {"ab"}, {}, {"ab"}},
        {"CR LF delimiters", FrameDelimiter, 0, "\r\n", {"X\r\nY"}, {"X\r", "\n"}, {"Y"}},
        {"delimiter in a later chunk",
         FrameDelimiter,
         0,
         ";",
         {"ab", "c", "d;e", ";"},
         {"abcd;", "e;"},
         {"ab", "abc", "e", ""}},
        {"delimiter first byte", FrameDelimiter, 0, "\x03", {"\x03\x03z"}, {"\x03", "\x03"}, {"z"}},
        {"no delimiters never frames", FrameDelimiter, 0, "", {"a;b"}, {}, {"a;b"}},
        {"CR LF sequence split over two reads",
         FrameSequence,
         0,
         "\r\n",
         {"AB\r", "\nC"},
         {"AB\r\n"},
         {"AB\r", "C"}},
        {"sequence twice in one read",
         FrameSequence,
         0,
         "\r\n",
         {"x\r\ny\r\nz"},
         {"x\r\n", "y\r\n"},
         {"z"}},
        {"the sequence's bytes alone are data",
         FrameSequence,
         0,
         "\r\n",
         {"a\rb\n\r", "\r\n"},
         {"a\rb\n\r\r\n"},
         {"a\rb\n\r", ""}},
        {"sequence over three reads after data",
         FrameSequence,
         0,
         "END",
         {"xxxxE", "N", "D", "ENEND"},
         {"xxxxEND", "ENEND"},
         {"xxxxE", "xxxxEN", "", ""}},
        {"sequence whose start repeats",
         FrameSequence,
         0,
         "aab",
         {"aa", "aab"},
         {"aaaab"},
         {"aa", ""}},
        {"one-byte sequence",
         FrameSequence,
         0,
         "\x03",
         {"a\x03"
          "b"},
         {"a\x03"},
         {"b"}},
        {"empty sequence never frames", FrameSequence, 0, "", {"a\r\n"}, {}, {"a\r\n"}},
        {"zero bytes in a sequence",
         FrameSequence,
         0,
         std::string("\0\0", 2),
         {std::string("a\0b\0", 4), std::string("\0c", 2)},
         {std::string("a\0b\0\0", 5)},
         {std::string("a\0b\0", 4), "c"}},
        {"zero byte as delimiter",
         FrameDelimiter,
         0,
         std::string(1, '\0'),
         {std::string("a\0b", 3)},
         {std::string("a\0", 2)},
         {"b"}},
    };
    for (const auto& c : cases) {
        ReceiveFramer framer(c.mode, c.size, bytes(c.chars));
        // Only an unknown mode or FrameRaw makes a framer raw; every mode listed here frames.
        EXPECT_FALSE(framer.isRaw()) << c.name;
        const Fed fed = feed(framer, c.chunks);
        EXPECT_EQ(fed.frames, c.frames) << c.name;
        EXPECT_EQ(fed.pendingAfterChunk, c.pending) << c.name;
    }
}

// A frame holds at most 8 bytes here. Overlong frames are shown as "!bytes"; whatever the
// chunks, the frames and the bytes left pending are every byte fed, in order.
TEST(ReceiveFramer, BytesWithoutAFrameEndWithinTheMostAFrameHoldsBecomeOverlongFrames)
{
    // The fifth constructor argument caps a frame at 8 bytes, well below the default, so overlong
    // cuts happen with short inputs.
    constexpr qsizetype kMost = 8;
    const auto t = [](int ms) {
        return ReceiveFramer::Clock::time_point(std::chrono::milliseconds(ms));
    };
    struct Step
    {
        int atMs;
        std::string bytes; // empty: the wait woke for the gap
    };
    // Worked cases: fixed size 20 with ten bytes cuts "!abcdefgh" and keeps "ij". With "\r\n",
    // "abcdefg\r" reaches 8 bytes, but the "\r" could begin the sequence, so the overlong frame is
    // the 7 bytes before it. With "aab", the longest tail that begins the sequence ("aa") is held
    // back. A 9-byte sequence can never fit in 8, so the cut takes all 8 and holds nothing back.
    const struct
    {
        const char* name;
        int mode;
        int size;
        std::string frameBytes; // delimiters or the sequence
        std::vector<Step> steps;
        std::vector<std::string> frames;
        std::string pending;
    } cases[] = {
        {"fixed size above the most",
         FrameFixedSize,
         20,
         "",
         {{0, "abcdefghij"}, {0, "klmnopqrst"}},
         {"!abcdefgh", "!ijklmnop"},
         "qrst"},
        {"fixed size at the most", FrameFixedSize, 8, "", {{0, "abcdefghij"}}, {"abcdefgh"}, "ij"},
        {"fixed size 0", FrameFixedSize, 0, "", {{0, "abcdefghi"}}, {"!abcdefgh"}, "i"},
        {"delimiter after the most",
         FrameDelimiter,
         0,
         ";",
         {{0, "abcd"}, {0, "efghijk;x"}},
         {"!abcdefgh", "ijk;"},
         "x"},
        {"delimiter ends a frame of the most",
         FrameDelimiter,
         0,
         ";",
         {{0, "abcdefg;h"}},
         {"abcdefg;"},
         "h"},
        {"no delimiter characters",
         FrameDelimiter,
         0,
         "",
         {{0, "abcdefghijklmnopq"}},
         {"!abcdefgh", "!ijklmnop"},
         "q"},
        {"a sequence the cut would split stays pending",
         FrameSequence,
         0,
         "\r\n",
         {{0, "abcdefg\r"}, {0, "\nxy"}},
         {"!abcdefg", "\r\n"},
         "xy"},
        {"the longest start of the sequence stays pending",
         FrameSequence,
         0,
         "aab",
         {{0, "xxxxxxaa"}, {0, "b"}},
         {"!xxxxxx", "aab"},
         ""},
        {"a sequence longer than the most keeps nothing back",
         FrameSequence,
         0,
         "123456789",
         {{0, "ab12345678"}},
         {"!ab123456"},
         "78"},
        {"an idle gap that never comes",
         FrameIdleGap,
         0,
         "",
         {{0, "abcdefghij"}, {1, "k"}},
         {"!abcdefgh"},
         "ijk"},
        {"frames a gap ended come before an overlong one",
         FrameIdleGap,
         0,
         "",
         {{0, "ab"}, {5, ""}, {6, "cdefghijkl"}, {20, ""}},
         {"ab", "!cdefghij", "kl"},
         ""},
    };
    for (const auto& c : cases) {
        // A 5 ms idle gap and the cap of 8 bytes.
        ReceiveFramer framer(c.mode, c.size, bytes(c.frameBytes), std::chrono::milliseconds(5),
                             kMost);
        std::vector<std::string> frames;
        std::string fed, delivered;
        for (const Step& step : c.steps) {
            if (step.bytes.empty()) {
                framer.endGap(t(step.atMs));
            } else {
                framer.append(bytes(step.bytes), t(step.atMs));
                fed += step.bytes;
            }
            // Overlong frames get a "!" prefix in the collected list so the expected frames can
            // state which cuts came from the cap.
            bool overlong = false;
            while (auto frame = framer.nextFrame(&overlong)) {
                EXPECT_LE(frame->size(), kMost) << c.name;
                std::string text(overlong ? "!" : "");
                text += frame->toStdString();
                frames.push_back(text);
                delivered += frame->toStdString();
            }
            // After draining, fewer than kMost bytes ever wait, so what a port holds stays bounded
            // whatever the mode.
            EXPECT_LT(framer.pendingSize(), kMost) << c.name << ": what waits stays bounded";
        }
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(framer.pending().toStdString(), c.pending) << c.name;
        // Frames (overlong included) followed by the final pending bytes must rebuild the input
        // exactly: no byte is dropped or repeated.
        EXPECT_EQ(delivered + c.pending, fed) << c.name << ": every byte, in order";
    }
}

// The most a frame holds by default is above the largest fixed size the settings page takes,
// and a frame of exactly that many bytes is a frame like any other.
TEST(ReceiveFramer, TheDefaultMostAFrameHoldsTakesTheLargestFrameOfThePage)
{
    // kMaxFrameBytes is the default cap, used when the constructor gets no cap argument.
    ASSERT_GE(kMaxFrameBytes, 99999);
    // One byte short of the cap, so one appended byte makes a frame exactly at the cap and two go
    // one past it.
    const ByteBuffer most(kMaxFrameBytes - 1, 'x');
    // For example, most plus "y;" is kMaxFrameBytes + 1 bytes with no ";" in the first
    // kMaxFrameBytes, so an overlong frame of kMaxFrameBytes bytes is cut, then ";" alone is a
    // normal one-byte frame. most.chopped(1) plus "\r\n" totals exactly kMaxFrameBytes and ends in
    // the sequence, so it is not overlong.
    const struct
    {
        const char* name;
        int mode;
        int size;
        ByteBuffer frameBytes;
        ByteBuffer fed;
        std::vector<std::pair<qsizetype, bool>> frames; // length, overlong
    } cases[] = {
        {"fixed size 99999", FrameFixedSize, 99999, {}, most + "yy", {{99999, false}}},
        {"fixed size at the most",
         FrameFixedSize,
         int(kMaxFrameBytes),
         {},
         most + "yy",
         {{kMaxFrameBytes, false}}},
        {"delimiter as the last byte",
         FrameDelimiter,
         0,
         ";",
         most + ";",
         {{kMaxFrameBytes, false}}},
        {"delimiter one byte later",
         FrameDelimiter,
         0,
         ";",
         most + "y;",
         {{kMaxFrameBytes, true}, {1, false}}},
        {"sequence as the last bytes",
         FrameSequence,
         0,
         "\r\n",
         most.chopped(1) + "\r\n",
         {{kMaxFrameBytes, false}}},
    };
    for (const auto& c : cases) {
        ReceiveFramer framer(c.mode, c.size, c.frameBytes);
        framer.append(c.fed);
        std::vector<std::pair<qsizetype, bool>> frames;
        bool overlong = false;
        while (auto frame = framer.nextFrame(&overlong))
            frames.emplace_back(frame->size(), overlong);
        EXPECT_EQ(frames, c.frames) << c.name;
    }
}

TEST(ReceiveFramer, RawAndUnknownModesPassEveryReadOn)
{
    // FrameRaw and the out-of-range modes 5 and -1 all behave as raw; the size 4 and the ";"
    // delimiter are ignored.
    for (const int mode : {int(FrameRaw), 5, -1}) {
        ReceiveFramer framer(mode, 4, bytes(";"));
        EXPECT_TRUE(framer.isRaw()) << mode;
        framer.append(bytes("a;bc"));
        // frameLength is the length of the frame ready next, here the whole read.
        EXPECT_EQ(framer.frameLength(), 4) << mode;
        EXPECT_EQ(framer.nextFrame().value_or(ByteBuffer()), bytes("a;bc")) << mode;
        EXPECT_TRUE(framer.pending().isEmpty()) << mode;
    }
}

// An idle gap of 5 ms, with reads and wakes of the wait at given times.
TEST(ReceiveFramer, AnIdleGapEndsAFrameWhenNoByteCameForTheGap)
{
    struct Step
    {
        int atMs;
        std::string bytes; // empty: the wait woke for the gap
    };
    // deadlineMs is the time of the last appended byte plus the 5 ms gap, relative to start. "A"
    // at 0 and "B" at 9 stay one frame: an append never ends a frame by itself, only endGap at or
    // after the deadline (9 + 5 = 14) does, so the wake at 13 changes nothing. In the first case
    // the last byte came at 2, so the wake at 6 is early and the one at 7 ends "ABCDEF".
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> frames; // "time:frame"
        std::string pending;
        int deadlineMs; // of the bytes pending, -1 none
    } cases[] = {
        {"pieces 1 ms apart stay one frame; an early wake changes nothing",
         {{0, "AB"}, {1, "CD"}, {2, "EF"}, {6, ""}, {7, ""}},
         {"7:ABCDEF"},
         "",
         -1},
        {"telegrams 20 ms apart",
         {{0, "T1"}, {5, ""}, {20, "T2"}, {25, ""}},
         {"5:T1", "25:T2"},
         "",
         -1},
        {"a read before the wait timed out joins the frame, however late",
         {{0, "A"}, {9, "B"}, {13, ""}, {14, ""}},
         {"14:AB"},
         "",
         -1},
        {"a read 4 ms after the last keeps the frame open", {{0, "A"}, {4, "B"}}, {}, "AB", 9},
        {"a wake with nothing pending", {{3, ""}}, {}, "", -1},
    };
    const auto start = ReceiveFramer::Clock::time_point() + std::chrono::hours(1);
    for (const auto& c : cases) {
        ReceiveFramer framer(FrameIdleGap, 0, {}, std::chrono::milliseconds(5));
        EXPECT_FALSE(framer.isRaw()) << c.name;
        std::vector<std::string> frames;
        for (const Step& step : c.steps) {
            const auto now = start + std::chrono::milliseconds(step.atMs);
            if (step.bytes.empty())
                framer.endGap(now);
            else
                framer.append(bytes(step.bytes), now);
            while (auto frame = framer.nextFrame())
                frames.push_back(std::to_string(step.atMs) + ":" + frame->toStdString());
        }
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(framer.pending().toStdString(), c.pending) << c.name;
        const auto deadline = framer.gapDeadline();
        using std::chrono::duration_cast, std::chrono::milliseconds;
        // -1 stands for no deadline, which holds once nothing is pending.
        EXPECT_EQ(deadline ? int(duration_cast<milliseconds>(*deadline - start).count()) : -1,
                  c.deadlineMs)
            << c.name;
    }
}

TEST(ReceiveFramer, AFlushTakesFramesAGapEndedAndTheBytesAfterThem)
{
    const auto t = [](int ms) {
        return ReceiveFramer::Clock::time_point(std::chrono::milliseconds(ms));
    };
    ReceiveFramer framer(FrameIdleGap, 0, {}, std::chrono::milliseconds(5));
    framer.append(bytes("one"), t(0));
    // endGap returns true here because the 5 ms gap after "one" has passed and a frame ended.
    EXPECT_TRUE(framer.endGap(t(5)));
    framer.append(bytes("two"), t(10)); // "one" is a frame, "two" waits for its gap
    EXPECT_EQ(framer.frameLength(), 3);
    // The deadline follows the latest bytes: 10 + 5 = 15.
    EXPECT_EQ(framer.gapDeadline(), t(15));
    // takePending returns the frame the gap ended but nobody drained together with the bytes after
    // it, then drops the deadline with them.
    EXPECT_EQ(framer.takePending(), bytes("onetwo"));
    EXPECT_FALSE(framer.gapDeadline());
    EXPECT_FALSE(framer.nextFrame());
    framer.append(bytes("x"), t(20));
    framer.clear();
    EXPECT_FALSE(framer.gapDeadline());
    // After clear there is nothing for a gap to end, so endGap reports false.
    EXPECT_FALSE(framer.endGap(t(100)));
    EXPECT_FALSE(framer.nextFrame());
}

// The mode picks which bytes are used: sequence mode ignores the ";" in frameChars, and delimiter
// mode ignores the "\r\n" sequence. With default settings the gap is 4 ms; an explicit frameGap of
// 20 gives 20 ms.
TEST(ReceiveFramer, APortsSettingsChooseTheBytesAndTheGap)
{
    PortSettings port = defaultPortSettings(0);
    port.frameChars = bytes(";");
    port.frameSequence = bytes("\r\n");
    port.frameMode = FrameSequence;
    ReceiveFramer sequence = ReceiveFramer::forPort(port);
    sequence.append(bytes("a;b\r\n"));
    EXPECT_EQ(sequence.nextFrame().value_or(ByteBuffer()), bytes("a;b\r\n"));
    port.frameMode = FrameDelimiter;
    ReceiveFramer delimiter = ReceiveFramer::forPort(port);
    delimiter.append(bytes("a;b\r\n"));
    EXPECT_EQ(delimiter.nextFrame().value_or(ByteBuffer()), bytes("a;"));
    port.frameMode = FrameIdleGap;
    EXPECT_EQ(ReceiveFramer::forPort(port).gap(), std::chrono::milliseconds(4)) << "9600 8N1";
    port.frameGap = 20;
    EXPECT_EQ(ReceiveFramer::forPort(port).gap(), std::chrono::milliseconds(20));
}

TEST(ReceiveFramer, TakeAndClearEmptyThePendingBytes)
{
    ReceiveFramer framer(FrameDelimiter, 0, bytes("\n"));
    framer.append(bytes("one\ntw"));
    EXPECT_EQ(framer.nextFrame().value_or(ByteBuffer()), bytes("one\n"));
    EXPECT_EQ(framer.takePending(), bytes("tw"));
    EXPECT_TRUE(framer.pending().isEmpty());
    EXPECT_FALSE(framer.nextFrame());
    framer.append(bytes("x"));
    // clear drops the unframed "x", so the next frame is "y\n" and not "xy\n".
    framer.clear();
    framer.append(bytes("y\n"));
    EXPECT_EQ(framer.nextFrame().value_or(ByteBuffer()), bytes("y\n"));
}

// 20000 frames of "ab," come from one 60004-byte read. Each cut must leave the rest intact, with
// "tail" left pending.
TEST(ReceiveFramer, ManySmallFramesOfOneLargeRead)
{
    ReceiveFramer framer(FrameDelimiter, 0, bytes(","));
    std::string chunk;
    for (int i = 0; i < 20000; ++i)
        chunk += "ab,";
    chunk += "tail";
    framer.append(bytes(chunk));
    int frames = 0;
    while (auto frame = framer.nextFrame()) {
        ASSERT_EQ(*frame, bytes("ab,"));
        ++frames;
    }
    EXPECT_EQ(frames, 20000);
    EXPECT_EQ(framer.pending(), bytes("tail"));
}

} // namespace
} // namespace quellmar
