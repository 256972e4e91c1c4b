#pragma once
// The pattern language of reply rules, one for match and reply: hex bytes, quoted text with C
// escapes and checksums; in matches `??`, `*` and masked bytes, in replies captures
// (docs/rules.md). A checksum in a reply is computed over the reply's bytes before it; in a
// match it is checked against the record's bytes from the start of the match up to it.
//
// A pattern is parsed once into a compiled form (MatchPattern, ReplyPattern) that a port uses
// for every received record; parsing reports the first fault with its byte offset in the
// pattern's text and what was expected there.

#include "platform/types.h"
#include "settings/replyrule.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quellmar {

enum class PatternUse { Match, Reply };

// What a pattern needs where it stops parsing.
enum class PatternNeed {
    MatchItem,          // a hex byte, a quoted text, ??, * or a {checksum}
    ReplyItem,          // a hex byte, a quoted text, $n or a {checksum}
    SecondQuestionMark, // a lone ?
    NoMask,             // a mask in a reply
    HexDigit,
    SecondHexDigit,
    ClosingQuote,
    Escape,
    HexDigitAfterX,
    OctalRange,
    CaptureNumber, // $ without digits
    CaptureZero,   // a capture other than $0 where the match pattern has none
    CaptureRange,  // a capture beyond the highest
    ClosingBrace,
    ChecksumName,
};

// The need in words, as messages of the command line and of set files give it; `highest` is
// the highest capture number of CaptureRange.
QString patternNeedText(PatternNeed need, int highest = 0);

// Where a pattern stops parsing: the byte offset in its text and what was expected there.
struct PatternError
{
    int position = 0;
    PatternNeed need = PatternNeed::MatchItem;
    int highest = 0; // of CaptureRange
    QString expected() const { return patternNeedText(need, highest); }
    friend bool operator==(const PatternError&, const PatternError&) = default;
};

// nullopt when `text` is a valid pattern for `use`. A reply's captures are checked only for
// their form here; checkRule also checks them against the rule's match pattern.
std::optional<PatternError> checkPattern(const ByteBuffer& text, PatternUse use);

// The first fault of a rule's two patterns: which one, and where.
struct RulePatternError
{
    PatternUse pattern = PatternUse::Match;
    PatternError error;
};
std::optional<RulePatternError> checkRule(const ReplyRule& rule);

enum class Checksum { Crc16Modbus, Crc16Ccitt, Crc32, Sum8, Xor8, Lrc };

// The checksum's bytes in the order they go on the wire: CRC-16/Modbus low byte first,
// CRC-16/CCITT-FALSE and CRC-32 high byte first, the 8-bit ones as one byte.
ByteBuffer checksumBytes(Checksum kind, const char* data, std::size_t size);

// The bytes that a `??` or a `*` of a match pattern took: [offset, offset + size) of the record.
struct Capture
{
    std::size_t offset = 0;
    std::size_t size = 0;
    friend bool operator==(const Capture&, const Capture&) = default;
};

class MatchPattern
{
public:
    [[nodiscard]] static Result<MatchPattern, PatternError> parse(const ByteBuffer& text);

    // Whether the record matches as `how` says. On a match, `captures` holds one entry for each
    // `??` and `*`, in the pattern's order. A `*` takes as few bytes as it can, except at the
    // pattern's start or end, where it takes the record's bytes up to that end. A checksum holds
    // where the record's bytes equal the checksum over the bytes from the start of the match up
    // to it; a `*` before it is as short as lets it hold. Where the record does not anchor the
    // match's start (contains, ends with), the match starts at the first place where the
    // pattern's bytes up to its first `*` fit.
    bool matches(const char* data, std::size_t size, RuleMatchHow how,
                 std::vector<Capture>& captures) const;
    bool matches(const ByteBuffer& record, RuleMatchHow how, std::vector<Capture>& captures) const
    {
        return matches(record.constData(), std::size_t(record.size()), how, captures);
    }

    int captureCount() const { return m_captureCount; }

    // What a record needs before `matches` is worth calling, as `how` lays the pattern: at least
    // `minSize` bytes (exactly, with `exactSize`), and at its ends the bytes the pattern is
    // anchored with (a mask of 0 asks nothing). Many rules are ruled out by it at a glance.
    struct Precheck
    {
        std::size_t minSize = 0;
        bool exactSize = false;
        std::uint8_t firstValue = 0, firstMask = 0;
        std::uint8_t lastValue = 0, lastMask = 0;
        bool admits(const char* data, std::size_t size) const
        {
            if (size < minSize || (exactSize && size != minSize)) return false;
            if (firstMask && (std::uint8_t(data[0]) & firstMask) != firstValue) return false;
            return !lastMask || (std::uint8_t(data[size - 1]) & lastMask) == lastValue;
        }
    };
    Precheck precheck(RuleMatchHow how) const;
    // Four adjacent plain bytes (the first in the high byte) that a record holds somewhere
    // whenever the pattern matches it, if the pattern has such: a cheap test that rules a long
    // record out before it is searched.
    std::optional<std::uint32_t> requiredQuad() const { return m_quad; }

private:
    // One byte of a segment: a record's byte b matches when (b & mask) == value. `??` is mask
    // 0 and a capture.
    struct PatternByte
    {
        std::uint8_t value = 0;
        std::uint8_t mask = 0xff;
        bool capture = false;
    };
    // A checksum of the pattern: its bytes begin `offset` bytes into its segment and must equal
    // the checksum over the record's bytes from the start of the match up to them.
    struct SumCheck
    {
        std::size_t offset = 0;
        Checksum kind = Checksum::Sum8;
    };
    // The bytes between two `*`; exact when every byte is plain (compared with memcmp).
    struct Segment
    {
        std::vector<PatternByte> bytes;
        ByteBuffer plain; // the values, for the exact comparison
        bool exact = true;
        int firstCapture = 0;       // the capture number of its first `??`
        std::vector<SumCheck> sums; // its checksums, in order
    };

    // Whether the segment's bytes match at `offset`, checksums aside.
    bool bytesAt(const Segment& segment, const char* data, std::size_t offset) const;
    // Whether its checksums hold at `offset` for a match that starts at `matchStart`.
    bool sumsAt(const Segment& segment, const char* data, std::size_t offset,
                std::size_t matchStart) const;
    // The first offset in [from, end - its size] where the segment matches, checksums included,
    // or nullopt. Without `matchStart` the segment starts the match wherever it is found.
    std::optional<std::size_t> findSegment(const Segment& segment, const char* data,
                                           std::size_t from, std::size_t end,
                                           std::optional<std::size_t> matchStart) const;
    void captureSegment(const Segment& segment, std::size_t offset,
                        std::vector<Capture>& captures) const;

    std::vector<Segment> m_segments; // one more than the `*` in the pattern
    std::vector<int> m_starCapture;  // the capture number of each `*`
    int m_captureCount = 0;
    std::optional<std::uint32_t> m_quad;
};

class ReplyPattern
{
public:
    // `captureCount` is the number of captures of the rule's match pattern; a `$n` above it is
    // refused. -1 accepts any number.
    [[nodiscard]] static Result<ReplyPattern, PatternError> parse(const ByteBuffer& text,
                                                                  int captureCount = -1);

    // The reply to `record` whose match left `captures`. A `$n` beyond the captures adds
    // nothing.
    ByteBuffer build(const ByteBuffer& record, const std::vector<Capture>& captures) const;
    // The reply when it uses no capture: built once.
    bool isFixed() const { return m_fixed; }

private:
    enum class PartKind { Bytes, CaptureRef, Sum };
    struct Part
    {
        PartKind kind = PartKind::Bytes;
        ByteBuffer bytes;
        int capture = 0; // 0 the whole record
        Checksum checksum = Checksum::Sum8;
    };
    std::vector<Part> m_parts;
    bool m_fixed = true;
};

} // namespace quellmar
