#include "engine/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmar {
namespace {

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
        EXPECT_FALSE(framer.isRaw()) << c.name;
        const Fed fed = feed(framer, c.chunks);
        EXPECT_EQ(fed.frames, c.frames) << c.name;
        EXPECT_EQ(fed.pendingAfterChunk, c.pending) << c.name;
    }
}

TEST(ReceiveFramer, RawAndUnknownModesPassEveryReadOn)
{
    for (const int mode : {int(FrameRaw), 3, -1}) {
        ReceiveFramer framer(mode, 4, bytes(";"));
        EXPECT_TRUE(framer.isRaw()) << mode;
        framer.append(bytes("a;bc"));
        EXPECT_EQ(framer.frameLength(), 4) << mode;
        EXPECT_EQ(framer.nextFrame().value_or(ByteBuffer()), bytes("a;bc")) << mode;
        EXPECT_TRUE(framer.pending().isEmpty()) << mode;
    }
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
    framer.clear();
    framer.append(bytes("y\n"));
    EXPECT_EQ(framer.nextFrame().value_or(ByteBuffer()), bytes("y\n"));
}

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
