#pragma once
// Bytes and text in the editor's character codes. Texts are Shift-JIS with CR LF line breaks
// (the code of the user-interface texts); data may be ASCII, Shift-JIS, JIS (ISO-2022-JP
// escapes), EUC-JP or UTF-8. The byte classes and pair conversions also serve the character
// column of the hex view and typed input-method characters.

#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmar {

enum CharCode : std::int32_t {
    CharAscii = 0,
    CharShiftJis = 1,
    CharJis = 2,
    CharEuc = 3,
    CharUtf8 = 4,
};

enum class LineEnd { CrLf, Lf };

// Byte classes.
constexpr bool isPrintable(std::uint8_t b)
{
    return b >= 0x20 && b <= 0x7E;
}
constexpr bool isSjisLead(std::uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}
constexpr bool isHalfWidthKana(std::uint8_t b)
{
    return b >= 0xA1 && b <= 0xDF;
}
constexpr bool isEucLead(std::uint8_t b)
{
    return b >= 0xA1 && b <= 0xFE;
}
constexpr std::uint8_t kEucSingleShift = 0x8E;
constexpr bool isUtf8Continuation(std::uint8_t b)
{
    return (b & 0xC0) == 0x80;
}
// The length of the sequence that `b` starts: 2..8 for a lead byte, 0 otherwise.
int utf8SequenceLength(std::uint8_t b);

struct BytePair
{
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    friend bool operator==(const BytePair&, const BytePair&) = default;
};

// The row/cell arithmetic between Shift-JIS and JIS X 0208 (EUC-JP is JIS plus 0x80 on each
// byte). No table and no check: every pair converts to some pair.
BytePair sjisToJis(BytePair sjis);
BytePair jisToSjis(BytePair jis);
BytePair sjisToEuc(BytePair sjis);
BytePair eucToSjis(BytePair euc);
// The JIS X 0208 pair of the full-width form of a half-width katakana byte (0xA1..0xDF).
BytePair halfWidthKanaToJis(std::uint8_t kana);

// Shift-JIS <-> UTF-8 through the system code page; nullopt when it cannot be converted.
std::optional<ByteBuffer> sjisToUtf8(std::string_view sjis);
std::optional<ByteBuffer> utf8ToSjis(std::string_view utf8);

struct TextFromDataResult
{
    ByteBuffer text; // Shift-JIS, CR LF line breaks (what was converted before a failure)
    bool failed = false;
    qsizetype position = 0; // failed: index of the byte that cannot be shown as text
};

// The bytes as text by `code`. The data's `lineEnd` becomes the text's line break (CR LF);
// every other control byte, a lone CR or LF among them, is kept in the text as it is. Only a
// byte that starts no character of the code fails. Whatever does not fail comes back from
// DataFromText with the same code and line end byte for byte; JIS comes back with its escapes
// in their shortest form (each kanji run opened once and closed at its end, also at the end of
// the data). A code number outside 0..4 reads as ASCII.
TextFromDataResult TextFromData(const ByteBuffer& data, std::int32_t code,
                                LineEnd lineEnd = LineEnd::CrLf);

// The text as bytes in `code`, every CR LF written as `lineEnd`; a lone CR or LF and other
// control bytes are written as they are. A code number outside 0..4 writes as ASCII.
ByteBuffer DataFromText(const ByteBuffer& text, std::int32_t code, LineEnd lineEnd);

} // namespace quellmar
