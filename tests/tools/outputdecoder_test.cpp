// Decoding a command's output that arrives in pieces, and the CR before every LF.

#include "tools/outputdecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace quellmar {
namespace {

// Every split of `bytes` into two pieces decodes to the same text as the whole.
TEST(OutputDecoder, CharactersSplitBetweenPiecesAreDecodedWhole)
{
    const struct
    {
        const char* codeSet;
        std::string bytes;
        QString text;
    } cases[] = {
        {"UTF-8", "a\xE3\x81\x82\xF0\x9F\x98\x80z", QStringLiteral("aあ😀z")},
        {"CP932", "a\x82\xA0\x83\x41\xB1z", QStringLiteral("aあアｱz")},
        {"EUC-JP", "\xA4\xA2\x8E\xB1", QStringLiteral("あｱ")},
    };
    for (const auto& c : cases) {
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            OutputDecoder decoder(c.codeSet);
            QString text = decoder.decode(std::string_view(c.bytes).substr(0, split));
            text += decoder.decode(std::string_view(c.bytes).substr(split));
            text += decoder.finish();
            EXPECT_EQ(text, c.text) << c.codeSet << " split at " << split;
        }
        // Byte by byte, too.
        OutputDecoder decoder(c.codeSet);
        QString text;
        for (char byte : c.bytes)
            text += decoder.decode(std::string_view(&byte, 1));
        EXPECT_EQ(text + decoder.finish(), c.text) << c.codeSet;
    }
}

TEST(OutputDecoder, InvalidBytesBecomeReplacementsAndTheRestGoesOn)
{
    OutputDecoder utf8("UTF-8");
    EXPECT_EQ(utf8.decode("a\xFF"
                          "b\x80"
                          "c"),
              QStringLiteral("a\uFFFDb\uFFFDc"));
    EXPECT_EQ(utf8.decode("\xE3\x81"), QString());            // kept for the next piece
    EXPECT_EQ(utf8.finish(), QStringLiteral("\uFFFD\uFFFD")); // the output ended there
    EXPECT_EQ(utf8.decode("ok"), QStringLiteral("ok"));       // and decoding goes on

    OutputDecoder sjis("CP932");
    EXPECT_EQ(sjis.decode("\x82"), QString());
    EXPECT_EQ(sjis.decode("\x20x"), QStringLiteral("\uFFFD x")); // a lead byte with no trail

    OutputDecoder unknown("NO-SUCH-CODE");
    EXPECT_EQ(unknown.decode("\xE3\x81\x82"), QStringLiteral("あ"));
}

TEST(OutputDecoder, CrIsInsertedBeforeEveryLf)
{
    const struct
    {
        QString in, out;
    } cases[] = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\r\nb"}, // a line that already ends with CR LF gets one CR more
        {"\n\n", "\r\n\r\n"},
        {"no line end\r", "no line end\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withCrBeforeLf(c.in), c.out) << c.in.toStdString();
}

} // namespace
} // namespace quellmar
