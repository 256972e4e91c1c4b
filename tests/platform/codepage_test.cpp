#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace quellmar;

TEST(Codepage, ShiftJisRoundTripsThroughUnicode)
{
    const QString text = QString::fromUtf8("シリアル処理開始 ｽｸﾘﾌﾟﾄ ABC");
    const ByteBuffer sjis = qStringToSjis(text);
    EXPECT_EQ(sjis.left(4), ByteBuffer("\x83\x56\x83\x8A")); // "シリ"
    EXPECT_EQ(sjisToQString(sjis), text);
}

TEST(Codepage, InvalidBytesAndMissingCharactersAreReplacedNotDropped)
{
    EXPECT_EQ(sjisToQString(ByteBuffer("A\xFF"
                                       "B")),
              QString::fromUtf8("A\xEF\xBF\xBD"
                                "B"));
    EXPECT_EQ(qStringToSjis(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                              "b")),
              ByteBuffer("a?b"));
    EXPECT_FALSE(convertCode("\xFF", "CP932", "UTF-8").has_value());
}

TEST(Codepage, AsciiBytesAreTheirOwnCharacters)
{
    // Every byte below 0x80, the backslash and the tilde included (which Shift-JIS proper
    // gives other characters), reads as itself, and so do the zero byte and control bytes;
    // a text with one byte above reads as before.
    ByteBuffer ascii;
    for (int b = 0; b < 0x80; ++b)
        ascii.append(char(b));
    const QString text = sjisToQString(ascii);
    ASSERT_EQ(text.size(), 0x80);
    for (int b = 0; b < 0x80; ++b)
        EXPECT_EQ(text[b].unicode(), b) << b;
    EXPECT_EQ(sjisToQString(ByteBuffer("rule \\~ \x83\x56")), QString::fromUtf8("rule \\~ シ"));
}
