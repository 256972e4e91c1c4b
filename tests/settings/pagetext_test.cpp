#include "settings/pagetext.h"

#include <gtest/gtest.h>

using namespace quellmar;

TEST(PageText, DecimalTakesTheLeadingDigitsAndNeverWraps)
{
    const struct
    {
        const char16_t* text;
        std::int32_t value;
    } cases[] = {
        {u"", 0},
        {u"abc", 0},
        {u"9", 9},
        {u"123abc", 123},
        {u"-5", 0},
        {u"0042", 42},
        {u"2147483647", 2147483647},
        {u"9999999999", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDecimalText(QStringView(c.text)), c.value)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(PageText, HexIsZeroForAnyCharacterThatIsNoHexDigit)
{
    const struct
    {
        const char16_t* text;
        std::uint32_t value;
    } cases[] = {
        {u"", 0},          {u"G1", 0},    {u"1G", 0},
        {u"ff", 0xFF},     {u"0A", 0x0A}, {u"7", 7},
        {u" 1", 0},        {u"Ab", 0xAB}, {u"FFFFFFFF", 0xFFFFFFFF},
        {u"100000000", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHexText(QStringView(c.text)), c.value)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(PageText, EditFiltersKeepDigitsAndLengths)
{
    EXPECT_EQ(digitsOnlyText(u"1a2b3c456", 5), QStringLiteral("12345"));
    EXPECT_EQ(digitsOnlyText(u"１２x", 5), QString()); // full-width digits are not digits here
    EXPECT_EQ(upperHexText(u"ab1", 2), QStringLiteral("AB"));
    EXPECT_EQ(hexByteText(0x0A), QStringLiteral("0A"));
    EXPECT_EQ(hexByteText(0xFF), QStringLiteral("FF"));
}
