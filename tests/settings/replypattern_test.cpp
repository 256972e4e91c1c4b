// The pattern language of reply rules: parsing with the fault's position, matching with anchors,
// wildcards, masks and captures, replies with captures and checksums.

#include "settings/replypattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quellmar;

namespace {

// Turns hex text such as "0103" into its bytes, so records in the tables can be written as hex.
ByteBuffer bytes(const char* hexText)
{
    return ByteBuffer::fromHex(ByteBuffer(hexText));
}

// Prints a check result as "valid" or "position: expected", the form the tables spell out.
std::string shown(const std::optional<PatternError>& error)
{
    if (!error) return "valid";
    return std::to_string(error->position) + ": " + error->expected().toStdString();
}

TEST(ReplyPattern, ParsesOrNamesPositionAndWhatWasExpected)
{
    const struct
    {
        const char* text;
        PatternUse use;
        int position; // -1: valid
        const char* expected;
    } cases[] = {
        {"01 03 00 0A", PatternUse::Match, -1, ""},
        {"0103000a", PatternUse::Match, -1, ""},
        {"\"AT\\r\"", PatternUse::Match, -1, ""},
        {"  \"AT+GMR\\r\" 0a\t", PatternUse::Reply, -1, ""},
        {"4F/F0 ?? *", PatternUse::Match, -1, ""},
        {"06 $1 $0 $12 {crc16-modbus}{lrc}", PatternUse::Reply, -1, ""},
        {"\"\\x1\\101\\0\\e\\\\\\\"\"", PatternUse::Match, -1, ""},
        {"", PatternUse::Reply, -1, ""},
        {"", PatternUse::Match, 0, "a hex byte, a quoted text, ??, * or a {checksum}"},
        {"   ", PatternUse::Match, 3, "a hex byte, a quoted text, ??, * or a {checksum}"},
        {"0", PatternUse::Match, 1, "a second hex digit"},
        {"01 0G", PatternUse::Match, 4, "a second hex digit"},
        {"01 zz", PatternUse::Match, 3, "a hex byte, a quoted text, ??, * or a {checksum}"},
        {"01 ?", PatternUse::Match, 4, "a second ? (?? is any one byte)"},
        {"4F/F", PatternUse::Match, 4, "a second hex digit"},
        {"4F/", PatternUse::Match, 3, "a hex digit"},
        {"4F/F0", PatternUse::Reply, 2,
         "a space or the next item (a mask belongs to match patterns)"},
        {"01 ??", PatternUse::Reply, 3, "a hex byte, a quoted text, $n or a {checksum}"},
        {"*", PatternUse::Reply, 0, "a hex byte, a quoted text, $n or a {checksum}"},
        {"$1", PatternUse::Match, 0, "a hex byte, a quoted text, ??, * or a {checksum}"},
        {"\"AT", PatternUse::Match, 3, "a closing quote"},
        {"\"A\\q\"", PatternUse::Match, 3,
         "an escape: \\r \\n \\t \\a \\b \\f \\v \\e \\\\ \\\" \\' \\xHH or an octal \\ooo"},
        {"\"\\xg\"", PatternUse::Match, 3, "a hex digit after \\x"},
        {"\"\\400\"", PatternUse::Match, 2, "an octal escape from \\0 to \\377"},
        {"01 $", PatternUse::Reply, 4, "a capture number after $"},
        {"$100", PatternUse::Reply, 4, "a second hex digit"}, // $10, then a lone 0
        {"{crc99}", PatternUse::Reply, 1, "crc16-modbus, crc16-ccitt, crc32, sum8, xor8 or lrc"},
        {"{crc32", PatternUse::Reply, 6, "}"},
        {"{}", PatternUse::Reply, 1, "crc16-modbus, crc16-ccitt, crc32, sum8, xor8 or lrc"},
        {"01 03 ?? ?? * {crc16-modbus}", PatternUse::Match, -1, ""},
        {"{xor8}{lrc}", PatternUse::Match, -1, ""},
        {"01 {crc99}", PatternUse::Match, 4, "crc16-modbus, crc16-ccitt, crc32, sum8, xor8 or lrc"},
        {"01 {crc16-modbus", PatternUse::Match, 16, "}"},
    };
    for (const auto& c : cases) {
        // No error means a valid pattern, so shown() gives "valid" and the -1 rows compare against
        // that.
        const auto error = checkPattern(ByteBuffer(c.text), c.use);
        const std::string expected =
            c.position < 0 ? "valid" : std::to_string(c.position) + ": " + c.expected;
        EXPECT_EQ(shown(error), expected) << c.text;
    }
}

// The match must then be exactly 83 5C 0D: the quoted text ends after the two-byte character, and
// 0D is an item of its own.
TEST(ReplyPattern, ShiftJisTrailBytesAreNeitherEscapesNorQuotes)
{
    // "ソ" is 83 5C in Shift-JIS: its second byte is a backslash that must not escape the quote.
    const ByteBuffer text = ByteBuffer("\"\x83\x5c\" 0D");
    const auto pattern = MatchPattern::parse(text);
    ASSERT_TRUE(pattern) << shown(pattern.error());
    std::vector<Capture> captures;
    EXPECT_TRUE(pattern->matches(bytes("835c0d"), RuleEquals, captures));
}

TEST(ReplyPattern, RuleCapturesAreCheckedAgainstItsMatchPattern)
{
    ReplyRule rule;
    rule.match = "02 ?? *";
    rule.reply = "06 $1 $2 $0";
    EXPECT_FALSE(checkRule(rule));
    rule.reply = "06 $3";
    auto error = checkRule(rule);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->pattern, PatternUse::Reply);
    EXPECT_EQ(shown(error->error), "4: a capture number from 0 to 2");
    rule.match = "02 03";
    rule.reply = "$1";
    error = checkRule(rule);
    ASSERT_TRUE(error);
    EXPECT_EQ(shown(error->error), "1: $0 (the match pattern has no ?? or *)");
    rule.match = "02 0";
    error = checkRule(rule);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->pattern, PatternUse::Match);
    EXPECT_EQ(error->error.position, 4);
}

// Joins the hex of each capture with "|" between them, so "07|" is a one-byte capture followed by
// an empty one.
std::string capturesOf(const ByteBuffer& record, const std::vector<Capture>& captures)
{
    std::string out;
    for (const Capture& c : captures) {
        if (&c != &captures.front()) out += "|";
        out += record.mid(qsizetype(c.offset), qsizetype(c.size)).toHex().toStdString();
    }
    return out;
}

TEST(ReplyPattern, MatchesByAnchorsWildcardsAndMasks)
{
    const struct
    {
        const char* pattern;
        RuleMatchHow how;
        const char* record;
        std::optional<std::string> captures; // nullopt: no match
    } cases[] = {
        {"01 03", RuleEquals, "0103", ""},
        {"01 03", RuleEquals, "010300", std::nullopt},
        {"01 03", RuleEquals, "01", std::nullopt},
        {"01 03", RuleStartsWith, "010300", ""},
        {"01 03", RuleStartsWith, "000103", std::nullopt},
        {"01 03", RuleEndsWith, "000103", ""},
        {"01 03", RuleEndsWith, "010300", std::nullopt},
        {"01 03", RuleContains, "00010300", ""},
        {"01 03", RuleContains, "000103", ""},
        {"01 03", RuleContains, "0003", std::nullopt},
        {"\"AT\\r\"", RuleEquals, "41540d", ""},
        {"\"AT\\r\"", RuleEquals, "61740d", std::nullopt},
        {"01 ?? 03", RuleEquals, "017f03", "7f"},
        {"01 ?? 03", RuleEquals, "0103", std::nullopt},
        {"?? ??", RuleEndsWith, "0a0b0c", "0b|0c"},
        {"4F/F0", RuleEquals, "43", ""},
        {"4F/F0", RuleEquals, "53", std::nullopt},
        {"01/01 ?? 80/80", RuleEquals, "ff0080", "00"},
        {"02 * 03", RuleEquals, "02414203", "4142"},
        {"02 * 03", RuleEquals, "0203", ""},
        {"02 * 03", RuleEquals, "024103420343", std::nullopt},
        {"02 * 03", RuleEquals, "0241034203", "410342"},
        {"02 * 03", RuleStartsWith, "0241034203", "41"},
        {"02 * 03", RuleContains, "ff02410342", "41"},
        {"02 * 03", RuleEndsWith, "0241020303", "410203"},
        {"*", RuleEquals, "", ""},
        {"*", RuleEquals, "0102", "0102"},
        {"* 0d", RuleEquals, "41540d", "4154"},
        {"* 0d", RuleContains, "41540d42", "4154"},
        {"02 ?? *", RuleEquals, "0207aabb", "07|aabb"},
        {"02 ?? *", RuleStartsWith, "0207", "07|"},
        {"* ?? 0d", RuleEquals, "41420d", "41|42"},
        {"* 2c *", RuleEquals, "412c422c43", "41|422c43"},
        {"* *", RuleEquals, "0102", "|0102"},
        {"01 * 02 * 03", RuleEquals, "01aa02bb03", "aa|bb"},
        {"01 * 02 * 03", RuleEquals, "010203", "|"},
        {"01 * 02 * 03", RuleEquals, "0103", std::nullopt},
        {"01 * 01", RuleEquals, "01", std::nullopt}, // the two 01 cannot share a byte
        {"?? * 0d", RuleContains, "0d", std::nullopt},
    };
    // matches fills captures, and they are read only when it returns true.
    for (const auto& c : cases) {
        const auto pattern = MatchPattern::parse(ByteBuffer(c.pattern));
        ASSERT_TRUE(pattern) << c.pattern;
        const ByteBuffer record = bytes(c.record);
        std::vector<Capture> captures;
        const bool matched = pattern->matches(record, c.how, captures);
        EXPECT_EQ(matched ? std::optional(capturesOf(record, captures)) : std::nullopt, c.captures)
            << c.pattern << " how " << c.how << " on " << c.record;
    }
}

// wire is the bytes in the order sent: Modbus puts the low byte first, and CCITT and CRC-32 put
// the high byte first. Sum8 of '1'..'9' is 0x1DD, kept to 0xDD, and LRC is 0x100 - 0xDD = 0x23.
// Xor8 is 0x31, because the nine 0x30 high parts leave 0x30 and 1^2^...^9 is 1.
TEST(ReplyPattern, ChecksumsGiveTheirPublishedCheckValues)
{
    const ByteBuffer digits = "123456789";
    const ByteBuffer modbusRequest = bytes("0103000a0002");
    const struct
    {
        Checksum kind;
        const ByteBuffer& data;
        const char* wire;
    } cases[] = {
        {Checksum::Crc16Modbus, modbusRequest, "e409"},
        {Checksum::Crc16Modbus, digits, "374b"}, // CRC-16/MODBUS check 0x4B37, low byte first
        {Checksum::Crc16Ccitt, digits, "29b1"},  // CRC-16/CCITT-FALSE check 0x29B1
        {Checksum::Crc32, digits, "cbf43926"},
        {Checksum::Sum8, digits, "dd"},
        {Checksum::Xor8, digits, "31"},
        {Checksum::Lrc, digits, "23"}, // the two's complement of the sum
    };
    for (const auto& c : cases)
        EXPECT_EQ(checksumBytes(c.kind, c.data.constData(), std::size_t(c.data.size())).toHex(),
                  ByteBuffer(c.wire))
            << c.wire;
    // Over no bytes CRC-16/MODBUS is its start value 0xFFFF, with a null pointer passed for the
    // empty input.
    EXPECT_EQ(checksumBytes(Checksum::Crc16Modbus, nullptr, 0).toHex(), "ffff");
}

// A checksum in a match pattern holds where the record's bytes equal the checksum over the
// bytes from the start of the match up to it.
TEST(ReplyPattern, MatchesCheckReceivedChecksumsOverWhatWasMatchedBeforeThem)
{
    // The checksum covers 01 03 00 0a 00 02, whose CRC e4 09 the checksum table shows. One changed
    // bit in the data or in the CRC fails the match, and the checksum bytes are never captured.
    const char* const modbus = "01 03 ?? ?? ?? ?? {crc16-modbus}";
    // In "01 {xor8} {xor8}" on 01 01 00, the first checksum covers 01 and is 01, and the second
    // covers 01 01 and is 00. "* {lrc}" fails on an empty record because the checksum byte itself
    // is still needed.
    const struct
    {
        const char* pattern;
        RuleMatchHow how;
        const char* record;
        std::optional<std::string> captures; // nullopt: no match
    } cases[] = {
        {modbus, RuleEquals, "0103000a0002e409", "00|0a|00|02"},
        {modbus, RuleEquals, "0103000a0002e408", std::nullopt}, // one bit of the CRC off
        {modbus, RuleEquals, "0103000a0003e409", std::nullopt}, // one bit of the data off
        {modbus, RuleEquals, "010300", std::nullopt},           // a fragment
        {modbus, RuleStartsWith, "0103000a0002e409ffff", "00|0a|00|02"},
        {"* {crc16-modbus}", RuleEquals, "0103000a0002e409", "0103000a0002"},
        {"* {crc16-modbus}", RuleEquals, "e409", std::nullopt},
        {"01 03 * {crc16-modbus}", RuleEquals, "0103000a0002e409", "000a0002"},
        // Without the end anchored, the `*` is as short as lets the checksum hold.
        {"01 03 * {crc16-modbus}", RuleStartsWith, "0103000a0002e4090103", "000a0002"},
        {"01 03 * {crc16-modbus}", RuleContains, "ff0103000a0002e409ff", "000a0002"},
        {"01 03 * {crc16-modbus}", RuleEndsWith, "ff0103000a0002e409", "000a0002"},
        {"02 * {xor8} 03", RuleStartsWith, "020003414003ff", "000341"},
        // Over the bytes of the match, not of the record.
        {"\"AB\" {xor8}", RuleContains, "ff414203", ""},
        {"\"AB\" {xor8}", RuleContains, "ff4142fc", std::nullopt},
        {"{xor8} 01", RuleEquals, "0001", ""},          // over nothing
        {"01 {xor8} {xor8}", RuleEquals, "010100", ""}, // the second one takes in the first
        {"\"123456789\" {crc16-ccitt}", RuleEquals, "31323334353637383929b1", ""},
        {"\"123456789\" {crc32}", RuleEquals, "313233343536373839cbf43926", ""},
        {"\"123456789\" {crc32}", RuleEquals, "313233343536373839cbf43927", std::nullopt},
        {"* {sum8} 0d", RuleEquals, "313233343536373839dd0d", "313233343536373839"},
        {"* {lrc}", RuleEquals, "31323334353637383923", "313233343536373839"},
        {"* {lrc}", RuleEquals, "", std::nullopt},
    };
    // Under contains, the checksum covers the matched bytes from the pattern's start, not the
    // leading ff of the record.
    for (const auto& c : cases) {
        const auto pattern = MatchPattern::parse(ByteBuffer(c.pattern));
        ASSERT_TRUE(pattern) << c.pattern;
        const ByteBuffer record = bytes(c.record);
        std::vector<Capture> captures;
        const bool matched = pattern->matches(record, c.how, captures);
        EXPECT_EQ(matched ? std::optional(capturesOf(record, captures)) : std::nullopt, c.captures)
            << c.pattern << " how " << c.how << " on " << c.record;
    }
}

// $n copies capture n and $0 the whole match. A checksum covers every reply byte before it,
// earlier checksums included: "$0 {sum8} {xor8}" on 01 02 gives 03, then 01^02^03 = 00. Spaces in
// record and answer only group bytes.
TEST(ReplyPattern, RepliesCarryCapturesAndChecksumsOverWhatPrecedesThem)
{
    const struct
    {
        const char* match;
        const char* reply;
        const char* record;
        const char* answer;
    } cases[] = {
        {"01 03 00 0A 00 02", "01 03 00 0A 00 02 {crc16-modbus}", "0103000a0002",
         "0103000a0002e409"},
        {"01 03 00 00 00 0A", "01 03 {crc16-modbus}", "0103000000 0a", "0103 4021"},
        {"02 ?? *", "06 $1", "0207aabb", "0607"},
        {"02 ?? *", "$2 $2 $0", "0207aabb", "aabbaabb0207aabb"},
        {"*", "$0 {sum8} {xor8}", "0102", "0102 03 00"},
        {"*", "\"OK\\r\\n\"", "41540d", "4f4b0d0a"},
        {"*", "", "41", ""},
        {"*", "31 32 33 34 35 36 37 38 39 {crc32} {lrc}", "", "313233343536373839cbf4392605"},
    };
    for (const auto& c : cases) {
        const auto match = MatchPattern::parse(ByteBuffer(c.match));
        ASSERT_TRUE(match) << c.match;
        // The reply is parsed with the match's capture count, so a $n past it is refused. It is
        // built only after an equals match succeeds.
        const auto reply = ReplyPattern::parse(ByteBuffer(c.reply), match->captureCount());
        ASSERT_TRUE(reply) << c.reply;
        const ByteBuffer record = bytes(c.record);
        std::vector<Capture> captures;
        ASSERT_TRUE(match->matches(record, RuleEquals, captures)) << c.match;
        // Both sides are compared as hex, so a mismatch prints readable bytes.
        EXPECT_EQ(reply->build(record, captures).toHex(), bytes(c.answer).toHex()) << c.reply;
    }
}

} // namespace
