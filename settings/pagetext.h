#pragma once
// How the settings dialogs read and show the numbers of their edits. Both parsers accept any
// text, so a value typed by hand never fails: it becomes a number the rules can clamp.

#include "platform/types.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace quellmar {

// The leading decimal digits of `text` as a number; an empty or non-numeric text gives 0. A
// number larger than the 32-bit range stops at 2147483647 instead of wrapping.
std::int32_t parseDecimalText(QStringView text);

// `text` read as hexadecimal digits (0-9, A-F, a-f); an empty text, or any other character
// anywhere, gives 0. More digits than 32 bits hold give 0 as well.
std::uint32_t parseHexText(QStringView text);

// What a digits-only edit of at most `maxLength` characters keeps of a typed or pasted text.
QString digitsOnlyText(QStringView text, int maxLength);

// A hexadecimal edit's text: its digits upper-cased, at most `maxLength` characters.
QString upperHexText(QStringView text, int maxLength);

// "%02X" of a byte value, as the hexadecimal byte edits show it.
QString hexByteText(std::uint32_t value);

// Bytes as an edit of a byte sequence shows them: "0D 0A".
QString hexBytesText(const ByteBuffer& bytes);

// A byte sequence typed as hexadecimal: two digits a byte, with or without spaces between the
// bytes ("0D 0A", "0d0a"). `errorAt` is the position (from 0) of the first character that is
// not part of a byte (not a digit, or a byte's digit left alone), -1 when the whole text
// parses; then `bytes` holds the sequence.
struct HexBytesParse
{
    ByteBuffer bytes;
    int errorAt = -1;
    bool ok() const { return errorAt < 0; }
};
HexBytesParse parseHexBytesText(QStringView text);

} // namespace quellmar
