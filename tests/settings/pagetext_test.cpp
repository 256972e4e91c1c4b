/*
 * Checks the text helpers behind the page's number and byte fields. Decimal and hex parsing fall
 * back to a value instead of failing. Filters keep only allowed characters up to a length. Byte
 * sequences are parsed from and printed as spaced hex pairs.
 */
#include "settings/pagetext.h"

#include <gtest/gtest.h>

using namespace quellmar;

// Parsing stops at the first non-digit, so "123abc" gives 123 and a leading '-' gives 0. A value
// past the int32 range stops at 2147483647 instead of wrapping.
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

// The whole text must be hex, so any other character, a leading space included, gives 0. A ninth
// digit also gives 0, because "100000000" does not fit 32 bits while "FFFFFFFF" does.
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

// The second argument is the most characters kept: "1a2b3c456" yields 12345 and drops the 6.
// hexByteText always writes two digits, so 0x0A keeps its zero.
TEST(PageText, EditFiltersKeepDigitsAndLengths)
{
    EXPECT_EQ(digitsOnlyText(u"1a2b3c456", 5), QStringLiteral("12345"));
    EXPECT_EQ(digitsOnlyText(u"１２x", 5), QString()); // full-width digits are not digits here
    EXPECT_EQ(upperHexText(u"ab1", 2), QStringLiteral("AB"));
    EXPECT_EQ(hexByteText(0x0A), QStringLiteral("0A"));
    EXPECT_EQ(hexByteText(0xFF), QStringLiteral("FF"));
}

// errorAt is the character index of the fault, or -1 on success. The bytes are empty on any
// failure: "0D0" fails at 2 on the lone digit, and "0 D" fails at 0 because a byte's digits must
// touch.
TEST(PageText, ByteSequencesAreHexPairsWithOrWithoutSpaces)
{
    const struct
    {
        const char16_t* text;
        const char* bytes; // hex of the bytes when the text parses
        int errorAt;
    } cases[] = {
        {u"", "", -1},         {u"0D 0A", "0d0a", -1},
        {u"0d0a", "0d0a", -1}, {u"  01   02\t03 ", "010203", -1},
        {u"00", "00", -1},     {u"0D0", "", 2}, // a byte's second digit is missing
        {u"0 D", "", 0},                        // the digits of a byte are not split
        {u"0DZ0", "", 2},                       // not a digit
        {u"0Z", "", 1},        {u"0x0D", "", 1},
        {u"０D", "", 0}, // full-width digits are not digits here
    };
    for (const auto& c : cases) {
        const HexBytesParse parsed = parseHexBytesText(QStringView(c.text));
        const std::string text = QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(parsed.errorAt, c.errorAt) << text;
        EXPECT_EQ(parsed.bytes.toHex().toStdString(), c.bytes) << text;
    }
    // The printer writes uppercase pairs joined by one space, a form the parser reads back.
    EXPECT_EQ(hexBytesText(ByteBuffer("\r\n\xff", 3)), QStringLiteral("0D 0A FF"));
    EXPECT_EQ(hexBytesText(ByteBuffer()), QString());
}
