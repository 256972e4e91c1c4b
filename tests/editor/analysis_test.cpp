/*
 * These tests check dataAnalysisReport, which turns a buffer and a caret into CRLF-separated text.
 * The text gives the caret in decimal and as eight hex digits, then blocks for 1, 2, 4 and 8 bytes
 * read from the caret. Multi-byte values are shown little-endian (L) and big-endian (B), and
 * floating-point values use "%f". A block appears only when enough bytes remain from the caret.
 * Tests compare whole reports or search for single lines.
 */
#include "editor/analysis.h"

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

ByteBuffer hex(const char* text)
{
    return ByteBuffer::fromHex(text);
}

} // namespace

// With the caret at 0, bytes 01 02 read as 0x0201 = 513 little-endian and 0x0102 = 258 big-endian.
// Four bytes give 0x04030201 = 67305985 and 0x01020304 = 16909060. The floats are tiny and print
// as 0.000000, and each header lists the bytes in buffer order.
TEST(DataAnalysis, EightBytesGiveEveryBlockExactly)
{
    const std::string expected = "Cursor Position(Dec):0\r\n"
                                 "Cursor Position(Hex):00000000\r\n"
                                 "\r\n"
                                 "1Byte [0x01]\r\n"
                                 "char                :1\r\n"
                                 "unsigned char       :1\r\n"
                                 "\r\n"
                                 "2Byte [0x0102]\r\n"
                                 "L:short             :513\r\n"
                                 "L:unsigned short    :513\r\n"
                                 "B:short             :258\r\n"
                                 "B:unsigned short    :258\r\n"
                                 "\r\n"
                                 "4Byte [0x01020304]\r\n"
                                 "L:long              :67305985\r\n"
                                 "L:unsigned long     :67305985\r\n"
                                 "L:float             :0.000000\r\n"
                                 "B:long              :16909060\r\n"
                                 "B:unsigned long     :16909060\r\n"
                                 "B:float             :0.000000\r\n"
                                 "\r\n"
                                 "8Byte [0x0102030405060708]\r\n"
                                 "L:double            :0.000000\r\n"
                                 "B:double            :0.000000\r\n"
                                 "\r\n";
    EXPECT_EQ(dataAnalysisReport(hex("0102030405060708"), 0), expected);
}

// At caret 17 (hex 00000011), six bytes remain, so there is no 8Byte block. FE FF read as 0xFFFE =
// 65534 (-2 signed) and 0xFEFF = 65279 (-257 signed). 0xFEFFFFFF is 4278190079 unsigned and
// -16777217 signed. Little-endian 0xFFFFFFFE is a NaN with the sign bit set, so it prints "-nan".
TEST(DataAnalysis, NegativeValuesAndBothByteOrders)
{
    const std::string expected =
        "Cursor Position(Dec):17\r\n"
        "Cursor Position(Hex):00000011\r\n"
        "\r\n"
        "1Byte [0xFE]\r\n"
        "char                :-2\r\n"
        "unsigned char       :254\r\n"
        "\r\n"
        "2Byte [0xFEFF]\r\n"
        "L:short             :-2\r\n"
        "L:unsigned short    :65534\r\n"
        "B:short             :-257\r\n"
        "B:unsigned short    :65279\r\n"
        "\r\n"
        "4Byte [0xFEFFFFFF]\r\n"
        "L:long              :-2\r\n"
        "L:unsigned long     :4294967294\r\n"
        "L:float             :-nan\r\n"
        "B:long              :-16777217\r\n"
        "B:unsigned long     :4278190079\r\n"
        "B:float             :-170141173319264429905852091742258462720.000000\r\n"
        "\r\n";
    ByteBuffer data(17, '\0');
    data += hex("feffffff0000");
    EXPECT_EQ(dataAnalysisReport(data, 17), expected);
}

// Which blocks appear depends on the bytes left from the caret.
TEST(DataAnalysis, FewerBytesThanATypeNeedsLeaveItsBlockOut)
{
    struct Case
    {
        const char* data;
        std::int32_t caret;
        const char* lastBlock; // nullptr: only the two position lines
    };
    // lastBlock is the largest block expected. "010203" at caret 0 leaves three bytes, so only the
    // 1Byte and 2Byte blocks appear. The nine-byte case at caret 1 leaves exactly eight bytes,
    // enough for 8Byte. A caret below 0 or at or past the end gives only the position lines.
    const Case cases[] = {
        {"0102030405060708", 8, nullptr},  // caret at the end
        {"0102030405060708", 9, nullptr},  // beyond the end
        {"0102030405060708", -1, nullptr}, // before the start
        {"", 0, nullptr},
        {"01020304050607ff", 7, "1Byte"},
        {"010203", 0, "2Byte"},
        {"010203", 1, "2Byte"},
        {"01020304", 0, "4Byte"},
        {"01020304050607", 0, "4Byte"},
        {"010203040506070809", 1, "8Byte"},
    };
    const char* blocks[] = {"1Byte", "2Byte", "4Byte", "8Byte"};
    for (const Case& c : cases) {
        const std::string report = dataAnalysisReport(hex(c.data), c.caret);
        const std::string where = std::string(c.data) + " @" + std::to_string(c.caret);
        // expected starts true when any block is due and turns false right after lastBlock, so
        // every larger block must be absent.
        bool expected = c.lastBlock != nullptr;
        for (const char* block : blocks) {
            EXPECT_EQ(report.find(block) != std::string::npos, expected) << where << " " << block;
            if (c.lastBlock && std::string(block) == c.lastBlock) expected = false;
        }
        if (!c.lastBlock) {
            // With no blocks, the first blank line must end the report: find + 4 equals the size.
            EXPECT_EQ(report.find("\r\n\r\n") + 4, report.size()) << where;
        }
    }
    // A caret of -1 prints as FFFFFFFF, its 32-bit two's-complement pattern.
    EXPECT_EQ(dataAnalysisReport(hex("01"), -1),
              "Cursor Position(Dec):-1\r\nCursor Position(Hex):FFFFFFFF\r\n\r\n");
}

TEST(DataAnalysis, LastByteShowsAsSignedAndUnsignedChar)
{
    // The caret sits on the last of three bytes, so one byte remains: 0xff prints as -1 and 255,
    // and there is no 2Byte block.
    const std::string report = dataAnalysisReport(hex("0102ff"), 2);
    EXPECT_NE(report.find("char                :-1\r\n"), std::string::npos);
    EXPECT_NE(report.find("unsigned char       :255\r\n"), std::string::npos);
    EXPECT_EQ(report.find("2Byte"), std::string::npos);
}

// "%f" of the values as the C library prints them: six decimals, "inf" and "nan" with sign.
TEST(DataAnalysis, FloatingPointFormatting)
{
    struct Case
    {
        const char* bytes;
        const char* line;
    };
    // Byte order decides the value: 00 00 80 3f read little-endian is 0x3f800000 = 1.0, while
    // big-endian it is 0x0000803f, far too small for six decimals.
    const Case cases[] = {
        {"0000803f", "L:float             :1.000000\r\n"},
        {"0000803f", "B:float             :0.000000\r\n"}, // about 4.6e-41
        {"3f800000", "B:float             :1.000000\r\n"},
        {"000080bf", "L:float             :-1.000000\r\n"},
        {"0000807f", "L:float             :inf\r\n"},
        {"000080ff", "L:float             :-inf\r\n"},
        {"0000c07f", "L:float             :nan\r\n"},
        {"ffffffff", "B:float             :-nan\r\n"},
        {"ffff7f7f", "L:float             :340282346638528859811704183484516925440.000000\r\n"},
        {"000000000000f83f", "L:double            :1.500000\r\n"},
        {"3ff8000000000000", "B:double            :1.500000\r\n"},
        {"9a9999999999b9bf", "L:double            :-0.100000\r\n"},
        {"000000000000f07f", "L:double            :inf\r\n"},
        {"fff8000000000000", "B:double            :-nan\r\n"},
        {"ffffffffffffef7f", // the largest double, all 309 digits
         "L:double            :"
         "1797693134862315708145274237317043567980705675258449965989174768031572607800"
         "2853876058955863276687817154045895351438246423432132688946418276846754670353"
         "7516986049910576551282076245490090389328944075868508455133942304583236903222"
         "9481658085593321233482747978262041447231687381771809192998812504040261841248"
         "58368"
         ".000000\r\n"},
    };
    // Every case starts at caret 0, so four-byte inputs produce only float lines, and the double
    // cases need eight bytes.
    for (const Case& c : cases) {
        const std::string report = dataAnalysisReport(hex(c.bytes), 0);
        EXPECT_NE(report.find(c.line), std::string::npos) << c.bytes << "\n" << report;
    }
}
