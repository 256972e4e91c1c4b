#include "settings/replypattern.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace quellmar {

namespace {

// The items a pattern is made of, as the parser reads them.
enum class ItemKind { Byte, AnyByte, Run, CaptureRef, Sum };

// One parsed item. value and mask are used only by Byte, capture only by CaptureRef, and checksum
// only by Sum.
struct Item
{
    ItemKind kind = ItemKind::Byte;
    std::uint8_t value = 0;
    // 0xff compares every bit of the byte.
    std::uint8_t mask = 0xff;
    int capture = 0;
    Checksum checksum = Checksum::Sum8;

    static Item byte(std::uint8_t value) { return Item{ItemKind::Byte, value, 0xff, 0, {}}; }
    static Item of(ItemKind kind) { return Item{kind, 0, 0xff, 0, {}}; }
};

struct ChecksumName
{
    std::string_view name;
    Checksum kind;
};

// The names as typed between braces, compared exactly and with case.
constexpr std::array<ChecksumName, 6> kChecksumNames{{
    {"crc16-modbus", Checksum::Crc16Modbus},
    {"crc16-ccitt", Checksum::Crc16Ccitt},
    {"crc32", Checksum::Crc32},
    {"sum8", Checksum::Sum8},
    {"xor8", Checksum::Xor8},
    {"lrc", Checksum::Lrc},
}};

// The highest $n accepted when no match pattern is known (checkPattern); two digits allow no
// higher.
constexpr int kMaxCaptureNumber = 99;

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSpace(char c)
{
    // Only these four characters separate items; any other control character is an error.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A lead byte of a two-byte Shift-JIS character: its second byte is never an escape or a quote.
bool isShiftJisLead(char c)
{
    const auto b = std::uint8_t(c);
    return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
}

// Reads the items of a pattern, or stops at the first fault.
class Parser
{
public:
    // A captureCount of -1 means the match pattern is unknown. The parser keeps a reference to
    // text, so text must outlive it.
    Parser(const ByteBuffer& text, PatternUse use, int captureCount)
        : m_text(text), m_use(use), m_captureCount(captureCount)
    {}

    std::optional<PatternError> run(std::vector<Item>& items)
    {
        while (true) {
            while (m_at < m_text.size() && isSpace(m_text[m_at]))
                ++m_at;
            if (m_at >= m_text.size()) break;
            if (auto error = item(items)) return error;
        }
        // An empty or all-blank match pattern is rejected at the end of the text. An empty reply
        // is accepted and builds nothing.
        if (m_use == PatternUse::Match && items.empty())
            return PatternError{int(m_at), itemExpected()};
        return std::nullopt;
    }

private:
    PatternNeed itemExpected() const
    {
        return m_use == PatternUse::Match ? PatternNeed::MatchItem : PatternNeed::ReplyItem;
    }
    // The position is m_at at the moment of the call, so callers first move m_at to the character
    // the error is about.
    PatternError failHere(PatternNeed need, int highest = 0) const
    {
        return {int(m_at), need, highest};
    }

    std::optional<PatternError> item(std::vector<Item>& items)
    {
        // Hex digits are tested first, so a to f always begin a byte.
        const char c = m_text[m_at];
        if (hexValue(c) >= 0) return hexByte(items);
        if (c == '"') return quoted(items);
        if (c == '{') return checksum(items);
        if (m_use == PatternUse::Match) {
            if (c == '?') {
                // For a lone '?' the error points just after it, where the second one was
                // expected.
                if (m_at + 1 >= m_text.size() || m_text[m_at + 1] != '?') {
                    ++m_at;
                    return failHere(PatternNeed::SecondQuestionMark);
                }
                m_at += 2;
                items.push_back(Item::of(ItemKind::AnyByte));
                return std::nullopt;
            }
            if (c == '*') {
                ++m_at;
                items.push_back(Item::of(ItemKind::Run));
                return std::nullopt;
            }
        } else if (c == '$') {
            return captureRef(items);
        }
        return failHere(itemExpected());
    }

    // Two hex digits, in a match pattern optionally followed by "/" and a two-digit mask.
    std::optional<PatternError> hexByte(std::vector<Item>& items)
    {
        // Bytes need no separator: "0D0A" gives two items.
        int value = 0;
        if (auto error = twoDigits(value)) return error;
        Item item = Item::byte(std::uint8_t(value));
        if (m_at < m_text.size() && m_text[m_at] == '/') {
            // A mask in a reply is refused at the '/'.
            if (m_use == PatternUse::Reply) return failHere(PatternNeed::NoMask);
            ++m_at;
            int mask = 0;
            if (auto error = twoDigits(mask)) return error;
            item.mask = std::uint8_t(mask);
            // The value is stored already masked, so matching compares (byte & mask) with it. For
            // example, "3F/F0" stores 0x30 under 0xF0 and accepts 0x30 to 0x3F.
            item.value = std::uint8_t(value & mask);
        }
        items.push_back(item);
        return std::nullopt;
    }

    std::optional<PatternError> twoDigits(int& value)
    {
        for (int digit = 0; digit < 2; ++digit) {
            // The error points at the missing digit and says whether it is the first or the
            // second.
            const int v = m_at < m_text.size() ? hexValue(m_text[m_at]) : -1;
            if (v < 0)
                return failHere(digit == 0 ? PatternNeed::HexDigit : PatternNeed::SecondHexDigit);
            value = value * 16 + v;
            ++m_at;
        }
        return std::nullopt;
    }

    // "text" with the C escapes; bytes are taken as they are (the set's Shift-JIS).
    std::optional<PatternError> quoted(std::vector<Item>& items)
    {
        // Each character becomes its own Byte item, so quoted text needs no separator from its
        // neighbours.
        ++m_at;
        while (true) {
            if (m_at >= m_text.size()) return failHere(PatternNeed::ClosingQuote);
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return std::nullopt;
            }
            // The pair is taken whole before the backslash and quote tests, so a trailing byte
            // equal to '\\' or '"' neither escapes nor ends the text. A lead byte at the very end
            // falls through as a plain byte.
            if (isShiftJisLead(c) && m_at + 1 < m_text.size()) {
                items.push_back(Item::byte(std::uint8_t(c)));
                items.push_back(Item::byte(std::uint8_t(m_text[m_at + 1])));
                m_at += 2;
                continue;
            }
            if (c != '\\') {
                items.push_back(Item::byte(std::uint8_t(c)));
                ++m_at;
                continue;
            }
            ++m_at;
            int value = 0;
            if (auto error = escape(value)) return error;
            items.push_back(Item::byte(std::uint8_t(value)));
        }
    }

    std::optional<PatternError> escape(int& value)
    {
        // Pairs of an escape letter and its byte, read two at a time: 'n' gives a newline, and '?'
        // gives itself.
        static constexpr std::string_view kSimple = "r\rn\nt\ta\ab\bf\fv\ve\x1b\\\\\"\"''??";
        // A backslash at the end of the text.
        if (m_at >= m_text.size()) return failHere(PatternNeed::Escape);
        const char c = m_text[m_at];
        for (std::size_t i = 0; i < kSimple.size(); i += 2) {
            if (kSimple[i] == c) {
                value = std::uint8_t(kSimple[i + 1]);
                ++m_at;
                return std::nullopt;
            }
        }
        if (c == 'x') {
            ++m_at;
            int digits = 0;
            // At most two hex digits: "\x4" gives 4, and "\x414" gives 0x41 followed by the byte
            // '4'.
            while (digits < 2 && m_at < m_text.size() && hexValue(m_text[m_at]) >= 0) {
                value = value * 16 + hexValue(m_text[m_at]);
                ++m_at;
                ++digits;
            }
            if (digits == 0) return failHere(PatternNeed::HexDigitAfterX);
            return std::nullopt;
        }
        if (c >= '0' && c <= '7') {
            const qsizetype start = m_at;
            int digits = 0;
            // At most three octal digits; "\0" alone gives 0.
            while (digits < 3 && m_at < m_text.size() && m_text[m_at] >= '0' &&
                   m_text[m_at] <= '7') {
                value = value * 8 + (m_text[m_at] - '0');
                ++m_at;
                ++digits;
            }
            // For example "\400" is 256; the error points back at its first digit.
            if (value > 0xff) {
                m_at = start;
                return failHere(PatternNeed::OctalRange);
            }
            return std::nullopt;
        }
        return failHere(PatternNeed::Escape);
    }

    std::optional<PatternError> captureRef(std::vector<Item>& items)
    {
        const qsizetype dollar = m_at;
        ++m_at;
        int number = 0;
        int digits = 0;
        // At most two digits: in "$123" the '3' is left to be read as the next item.
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9' && digits < 2) {
            number = number * 10 + (m_text[m_at] - '0');
            ++m_at;
            ++digits;
        }
        if (digits == 0) return failHere(PatternNeed::CaptureNumber);
        // $0, the whole record, always passes. The limit is the match pattern's capture count, or
        // 99 when that is unknown.
        const int highest = m_captureCount < 0 ? kMaxCaptureNumber : m_captureCount;
        if (number > highest) {
            m_at = dollar + 1;
            return highest == 0 ? failHere(PatternNeed::CaptureZero)
                                : failHere(PatternNeed::CaptureRange, highest);
        }
        Item item = Item::of(ItemKind::CaptureRef);
        item.capture = number;
        items.push_back(item);
        return std::nullopt;
    }

    std::optional<PatternError> checksum(std::vector<Item>& items)
    {
        ++m_at;
        const qsizetype nameStart = m_at;
        // The name runs to the next '}', or to the end of the text when there is none.
        const qsizetype close = m_text.indexOf('}', m_at);
        const std::string_view name(m_text.constData() + nameStart,
                                    std::size_t((close < 0 ? m_text.size() : close) - nameStart));
        for (const ChecksumName& known : kChecksumNames) {
            if (close >= 0 && name == known.name) {
                m_at = close + 1;
                Item item = Item::of(ItemKind::Sum);
                item.checksum = known.kind;
                items.push_back(item);
                return std::nullopt;
            }
        }
        for (const ChecksumName& known : kChecksumNames) {
            // With no closing brace, a text starting with a known name ("{crc32", "{sum8 01") is
            // an error just after the name. Any other name fails at its start.
            if (close < 0 && name.substr(0, known.name.size()) == known.name) {
                m_at = nameStart + qsizetype(known.name.size());
                return failHere(PatternNeed::ClosingBrace);
            }
        }
        return failHere(PatternNeed::ChecksumName);
    }

    const ByteBuffer& m_text;
    const PatternUse m_use;
    const int m_captureCount;
    // The next unread byte.
    qsizetype m_at = 0;
};

// How many bytes each checksum takes in a record or reply.
std::size_t checksumSize(Checksum kind)
{
    switch (kind) {
    case Checksum::Crc16Modbus:
    case Checksum::Crc16Ccitt:
        return 2;
    case Checksum::Crc32:
        return 4;
    case Checksum::Sum8:
    case Checksum::Xor8:
    case Checksum::Lrc:
        return 1;
    }
    // Reached only for a value outside the listed kinds.
    return 1;
}

// A checksum over data[from, end) whose end moves on: each byte is taken once, so a search that
// tries one place after the other costs no more than one pass.
class ChecksumRun
{
public:
    ChecksumRun(Checksum kind, const char* data, std::size_t from)
        : m_kind(kind), m_data(reinterpret_cast<const std::uint8_t*>(data)), m_end(from)
    {
        // The CRCs start with all bits set; Sum8, Xor8 and Lrc start at 0.
        if (kind == Checksum::Crc16Modbus || kind == Checksum::Crc16Ccitt) m_state = 0xffff;
        if (kind == Checksum::Crc32) m_state = 0xffffffffu;
    }

    // Takes the bytes up to `end`, which never goes back.
    void feedTo(std::size_t end)
    {
        // An end at or before m_end takes nothing, so one run serves only positions that increase.
        for (; m_end < end; ++m_end)
            feed(m_data[m_end]);
    }

    // The checksum's bytes in the order they go on the wire; checksumSize(kind) of them.
    std::array<std::uint8_t, 4> bytes() const
    {
        const std::uint32_t v = m_state;
        switch (m_kind) {
        case Checksum::Crc16Modbus:
            // Modbus puts the low byte first, CCITT the high byte first, and CRC-32 is inverted
            // and then written high byte first.
            return {std::uint8_t(v), std::uint8_t(v >> 8)};
        case Checksum::Crc16Ccitt:
            return {std::uint8_t(v >> 8), std::uint8_t(v)};
        case Checksum::Crc32: {
            const std::uint32_t crc = ~v;
            return {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                    std::uint8_t(crc)};
        }
        case Checksum::Lrc:
            // The two's complement of the 8-bit sum, so the data plus the LRC sums to 0 modulo
            // 256: 01 02 sums to 03 and gives FD.
            return {std::uint8_t(-std::uint8_t(v))};
        case Checksum::Sum8:
        case Checksum::Xor8:
            break;
        }
        // Slots past checksumSize(kind) stay 0 and are never compared or copied.
        return {std::uint8_t(v)};
    }

    // Whether the bytes at `at` are the checksum.
    bool isAt(const char* at) const
    {
        const auto sum = bytes();
        // The caller must have checked that the checksumSize bytes at `at` lie inside the record.
        return std::memcmp(at, sum.data(), checksumSize(m_kind)) == 0;
    }

private:
    void feed(std::uint8_t byte)
    {
        // Bitwise CRC steps. Modbus and CRC-32 shift right, taking the low bit first; CCITT shifts
        // left and is cut back to 16 bits after each step.
        switch (m_kind) {
        case Checksum::Crc16Modbus:
            m_state ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                m_state = (m_state & 1) ? (m_state >> 1) ^ 0xa001 : m_state >> 1;
            break;
        case Checksum::Crc16Ccitt:
            m_state ^= std::uint32_t(byte) << 8;
            for (int bit = 0; bit < 8; ++bit)
                m_state = ((m_state & 0x8000) ? (m_state << 1) ^ 0x1021 : m_state << 1) & 0xffff;
            break;
        case Checksum::Crc32:
            m_state ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                m_state = (m_state & 1) ? (m_state >> 1) ^ 0xedb88320u : m_state >> 1;
            break;
        case Checksum::Sum8:
        case Checksum::Lrc:
            // Sum8 and Lrc keep the same running sum and differ only in bytes().
            m_state = (m_state + byte) & 0xff;
            break;
        case Checksum::Xor8:
            m_state ^= byte;
            break;
        }
    }

    Checksum m_kind;
    const std::uint8_t* m_data;
    std::size_t m_end; // the bytes before it are taken
    std::uint32_t m_state = 0;
};

} // namespace

// The text naming what was expected at a PatternError's position. highest is used only for
// CaptureRange.
QString patternNeedText(PatternNeed need, int highest)
{
    switch (need) {
    case PatternNeed::MatchItem:
        return QStringLiteral("a hex byte, a quoted text, ??, * or a {checksum}");
    case PatternNeed::ReplyItem:
        return QStringLiteral("a hex byte, a quoted text, $n or a {checksum}");
    case PatternNeed::SecondQuestionMark:
        return QStringLiteral("a second ? (?? is any one byte)");
    case PatternNeed::NoMask:
        return QStringLiteral("a space or the next item (a mask belongs to match patterns)");
    case PatternNeed::HexDigit:
        return QStringLiteral("a hex digit");
    case PatternNeed::SecondHexDigit:
        return QStringLiteral("a second hex digit");
    case PatternNeed::ClosingQuote:
        return QStringLiteral("a closing quote");
    case PatternNeed::Escape:
        return QStringLiteral(
            "an escape: \\r \\n \\t \\a \\b \\f \\v \\e \\\\ \\\" \\' \\xHH or an octal \\ooo");
    case PatternNeed::HexDigitAfterX:
        return QStringLiteral("a hex digit after \\x");
    case PatternNeed::OctalRange:
        return QStringLiteral("an octal escape from \\0 to \\377");
    case PatternNeed::CaptureNumber:
        return QStringLiteral("a capture number after $");
    case PatternNeed::CaptureZero:
        return QStringLiteral("$0 (the match pattern has no ?? or *)");
    case PatternNeed::CaptureRange:
        return QStringLiteral("a capture number from 0 to %1").arg(highest);
    case PatternNeed::ClosingBrace:
        return QStringLiteral("}");
    case PatternNeed::ChecksumName:
        return QStringLiteral("crc16-modbus, crc16-ccitt, crc32, sum8, xor8 or lrc");
    }
    return {};
}

std::optional<PatternError> checkPattern(const ByteBuffer& text, PatternUse use)
{
    std::vector<Item> items;
    // -1 lets any $n up to 99 pass when a reply is checked without its match.
    return Parser(text, use, -1).run(items);
}

std::optional<RulePatternError> checkRule(const ReplyRule& rule)
{
    // The match is parsed first so that the reply is checked against its real capture count. The
    // error also tells which of the two patterns failed.
    const auto match = MatchPattern::parse(rule.match);
    if (!match) return RulePatternError{PatternUse::Match, match.error()};
    const auto reply = ReplyPattern::parse(rule.reply, match->captureCount());
    if (!reply) return RulePatternError{PatternUse::Reply, reply.error()};
    return std::nullopt;
}

ByteBuffer checksumBytes(Checksum kind, const char* data, std::size_t size)
{
    ChecksumRun run(kind, data, 0);
    run.feedTo(size);
    const auto sum = run.bytes();
    // Only the first checksumSize(kind) bytes of the array are used.
    return ByteBuffer(reinterpret_cast<const char*>(sum.data()), qsizetype(checksumSize(kind)));
}

Result<MatchPattern, PatternError> MatchPattern::parse(const ByteBuffer& text)
{
    std::vector<Item> items;
    if (auto error = Parser(text, PatternUse::Match, -1).run(items)) return *error;
    MatchPattern pattern;
    // Segment 0 always exists; it is empty when the pattern starts with '*'. Each * opens the next
    // segment.
    pattern.m_segments.emplace_back();
    for (const Item& item : items) {
        Segment& segment = pattern.m_segments.back();
        switch (item.kind) {
        case ItemKind::Byte:
        case ItemKind::AnyByte: {
            const bool any = item.kind == ItemKind::AnyByte;
            if (any && segment.firstCapture == 0) segment.firstCapture = pattern.m_captureCount + 1;
            segment.bytes.push_back(
                PatternByte{item.value, any ? std::uint8_t(0) : item.mask, any});
            segment.plain.append(char(item.value));
            if (any || item.mask != 0xff) segment.exact = false;
            if (any) ++pattern.m_captureCount;
            break;
        }
        case ItemKind::Run:
            pattern.m_starCapture.push_back(++pattern.m_captureCount);
            pattern.m_segments.emplace_back();
            break;
        case ItemKind::Sum:
            // Its bytes take any value until the checksum is compared with them.
            segment.sums.push_back(SumCheck{segment.bytes.size(), item.checksum});
            for (std::size_t i = 0; i < checksumSize(item.checksum); ++i) {
                segment.bytes.push_back(PatternByte{0, 0, false});
                segment.plain.append('\0');
            }
            segment.exact = false;
            break;
        default:
            break;
        }
    }
    // m_quad becomes the big-endian value of the first four adjacent fully compared bytes: "41 42
    // 43 44" gives 0x41424344. quad starts again in each segment, so it never spans a *.
    for (const Segment& segment : pattern.m_segments) {
        std::uint32_t quad = 0;
        int plain = 0; // plain bytes in a row up to here
        for (const PatternByte& b : segment.bytes) {
            plain = b.mask == 0xff ? plain + 1 : 0;
            quad = quad << 8 | b.value;
            if (plain >= 4 && !pattern.m_quad) pattern.m_quad = quad;
        }
    }
    return pattern;
}

MatchPattern::Precheck MatchPattern::precheck(RuleMatchHow how) const
{
    Precheck check;
    for (const Segment& segment : m_segments)
        check.minSize += segment.bytes.size();
    // Only an Equals pattern without * fixes the record's length at minSize.
    check.exactSize = how == RuleEquals && m_starCapture.empty();
    const Segment& first = m_segments.front();
    if ((how == RuleEquals || how == RuleStartsWith) && !first.bytes.empty()) {
        check.firstValue = first.bytes.front().value;
        check.firstMask = first.bytes.front().mask;
    }
    const Segment& last = m_segments.back();
    if ((how == RuleEquals || how == RuleEndsWith) && !last.bytes.empty()) {
        check.lastValue = last.bytes.back().value;
        check.lastMask = last.bytes.back().mask;
    }
    return check;
}

bool MatchPattern::bytesAt(const Segment& segment, const char* data, std::size_t offset) const
{
    const std::size_t size = segment.bytes.size();
    // The caller guarantees that offset + size lies within the data.
    if (segment.exact) return std::memcmp(data + offset, segment.plain.constData(), size) == 0;
    for (std::size_t i = 0; i < size; ++i) {
        const PatternByte& b = segment.bytes[i];
        if ((std::uint8_t(data[offset + i]) & b.mask) != b.value) return false;
    }
    return true;
}

bool MatchPattern::sumsAt(const Segment& segment, const char* data, std::size_t offset,
                          std::size_t matchStart) const
{
    for (const SumCheck& sum : segment.sums) {
        // Each checksum covers everything from the match's start up to its own bytes, including
        // earlier segments and star gaps. For "01 * {sum8}" on "01 05 06", the bytes 01 05 sum to
        // 06.
        ChecksumRun run(sum.kind, data, matchStart);
        run.feedTo(offset + sum.offset);
        if (!run.isAt(data + offset + sum.offset)) return false;
    }
    return true;
}

std::optional<std::size_t> MatchPattern::findSegment(const Segment& segment, const char* data,
                                                     std::size_t from, std::size_t end,
                                                     std::optional<std::size_t> matchStart) const
{
    const std::size_t size = segment.bytes.size();
    if (end < from || end - from < size) return std::nullopt;
    // An empty segment, from a * at either end or from "* *", is found at once at from.
    if (size == 0) return from;
    if (segment.exact) {
        const void* found = ::memmem(data + from, end - from, segment.plain.constData(), size);
        if (!found) return std::nullopt;
        return std::size_t(static_cast<const char*>(found) - data);
    }
    // The checksums of a segment after the match's start run along with the places tried.
    std::vector<ChecksumRun> runs;
    // When the match's start is known, one run per checksum starts there and is fed forward as
    // `at` grows, which works because feedTo never goes back. For a first, unanchored segment the
    // match starts at the candidate itself, so sumsAt computes each candidate afresh.
    if (matchStart)
        for (const SumCheck& sum : segment.sums)
            runs.emplace_back(sum.kind, data, *matchStart);
    const auto sumsHold = [&](std::size_t at) {
        if (!matchStart) return sumsAt(segment, data, at, at);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            runs[i].feedTo(at + segment.sums[i].offset);
            if (!runs[i].isAt(data + at + segment.sums[i].offset)) return false;
        }
        return true;
    };
    // A first byte without mask or wildcard leads to the candidates (memchr), so a long record
    // costs about what the exact search costs.
    const PatternByte& head = segment.bytes.front();
    for (std::size_t at = from; at + size <= end; ++at) {
        if (head.mask == 0xff) {
            // The length covers exactly the candidate starts from at to end - size. On a failed
            // candidate, the loop's increment moves on to the next search.
            const void* found = std::memchr(data + at, head.value, end - size + 1 - at);
            if (!found) return std::nullopt;
            at = std::size_t(static_cast<const char*>(found) - data);
        }
        // The leftmost position that holds wins.
        if (bytesAt(segment, data, at) && sumsHold(at)) return at;
    }
    return std::nullopt;
}

void MatchPattern::captureSegment(const Segment& segment, std::size_t offset,
                                  std::vector<Capture>& captures) const
{
    int number = segment.firstCapture;
    for (std::size_t i = 0; i < segment.bytes.size(); ++i) {
        if (!segment.bytes[i].capture) continue;
        captures[std::size_t(number - 1)] = {offset + i, 1};
        ++number;
    }
}

bool MatchPattern::matches(const char* data, std::size_t size, RuleMatchHow how,
                           std::vector<Capture>& captures) const
{
    const bool anchoredStart = how == RuleEquals || how == RuleStartsWith;
    const bool anchoredEnd = how == RuleEquals || how == RuleEndsWith;
    const Segment& first = m_segments.front();
    const Segment& last = m_segments.back();
    const std::size_t stars = m_starCapture.size();

    // Where the last segment must lie when the end is anchored (or the pattern ends with `*`);
    // its checksums wait for the match's start.
    std::optional<std::size_t> lastAt;
    // With a * and an anchored end, or a trailing *, the last segment is fixed at the record's
    // end. An empty last segment gives size, so a trailing * takes the rest of the record. Its
    // checksums wait until firstAt is known.
    if (stars > 0 && (anchoredEnd || last.bytes.empty())) {
        if (size < last.bytes.size()) return false;
        lastAt = size - last.bytes.size();
        if (!bytesAt(last, data, *lastAt)) return false;
    }
    // Earlier segments must be found before the last segment's place.
    const std::size_t limit = lastAt ? *lastAt : size;

    std::size_t firstAt = 0;
    // With no * and an anchored end, the single segment sits at the end. With Equals it must also
    // start at 0, so the record is exactly as long as the pattern.
    if (stars == 0 && anchoredEnd) {
        if (size < first.bytes.size()) return false;
        firstAt = size - first.bytes.size();
        if (anchoredStart && firstAt != 0) return false;
        if (!bytesAt(first, data, firstAt) || !sumsAt(first, data, firstAt, firstAt)) return false;
    } else if (anchoredStart || first.bytes.empty()) {
        if (limit < first.bytes.size() || !bytesAt(first, data, 0) || !sumsAt(first, data, 0, 0))
            return false;
    } else {
        const auto found = findSegment(first, data, 0, limit, std::nullopt);
        if (!found) return false;
        firstAt = *found;
    }

    // On a false return, captures may be untouched or partly filled.
    captures.assign(std::size_t(m_captureCount), Capture{});
    captureSegment(first, firstAt, captures);
    std::size_t at = firstAt + first.bytes.size();
    // Segments are found left to right, each at its earliest place after the previous one, so each
    // * takes the shortest gap. "01 * 03" with Equals on "01 02 02 03" gives lastAt 3, the first
    // segment at 0 and a * capture {1, 2}.
    for (std::size_t s = 1; s <= stars; ++s) {
        const Segment& segment = m_segments[s];
        std::size_t segmentStart = 0;
        if (s == stars && lastAt) {
            // The fixed last segment must not overlap the previous one, and its checksums now run
            // from firstAt.
            if (*lastAt < at || !sumsAt(segment, data, *lastAt, firstAt)) return false;
            segmentStart = *lastAt;
        } else {
            const auto found = findSegment(segment, data, at, limit, firstAt);
            if (!found) return false;
            segmentStart = *found;
        }
        // A * captures the gap between the end of the previous segment and the start of this one.
        captures[std::size_t(m_starCapture[s - 1] - 1)] = {at, segmentStart - at};
        captureSegment(segment, segmentStart, captures);
        at = segmentStart + segment.bytes.size();
    }
    return true;
}

Result<ReplyPattern, PatternError> ReplyPattern::parse(const ByteBuffer& text, int captureCount)
{
    std::vector<Item> items;
    if (auto error = Parser(text, PatternUse::Reply, captureCount).run(items)) return *error;
    ReplyPattern pattern;
    for (const Item& item : items) {
        if (item.kind == ItemKind::Byte) {
            // Adjacent bytes, whether hex or quoted, are merged into one Bytes part.
            if (pattern.m_parts.empty() || pattern.m_parts.back().kind != PartKind::Bytes)
                pattern.m_parts.push_back(Part{});
            pattern.m_parts.back().bytes.append(char(item.value));
        } else if (item.kind == ItemKind::CaptureRef) {
            Part part;
            part.kind = PartKind::CaptureRef;
            part.capture = item.capture;
            pattern.m_parts.push_back(part);
            // The output now depends on the record.
            pattern.m_fixed = false;
        } else if (item.kind == ItemKind::Sum) {
            Part part;
            part.kind = PartKind::Sum;
            part.checksum = item.checksum;
            // A checksum leaves m_fixed alone, since it depends only on the bytes built before it.
            pattern.m_parts.push_back(part);
        }
    }
    return pattern;
}

ByteBuffer ReplyPattern::build(const ByteBuffer& record, const std::vector<Capture>& captures) const
{
    ByteBuffer out;
    for (const Part& part : m_parts) {
        switch (part.kind) {
        case PartKind::Bytes:
            out.append(part.bytes);
            break;
        case PartKind::CaptureRef:
            if (part.capture == 0) {
                out.append(record);
            } else if (std::size_t(part.capture) <= captures.size()) {
                const Capture& c = captures[std::size_t(part.capture - 1)];
                if (c.offset + c.size <= std::size_t(record.size()))
                    out.append(record.constData() + c.offset, qsizetype(c.size));
            }
            break;
        case PartKind::Sum:
            // The checksum covers everything built so far from the reply's first byte, including
            // earlier checksums: "01 02 {sum8}" builds 01 02 03.
            out.append(checksumBytes(part.checksum, out.constData(), std::size_t(out.size())));
            break;
        }
    }
    return out;
}

} // namespace quellmar
