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
