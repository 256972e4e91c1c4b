#pragma once
// How the settings dialogs read and show the numbers of their edits. Both parsers accept any
// text, so a value typed by hand never fails: it becomes a number the rules can clamp.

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

} // namespace quellmar
