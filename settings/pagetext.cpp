/*
 * Conversions between the texts of the settings dialogs' edits and numbers or byte sequences. The
 * two number parsers never fail: the decimal one stops at the first non-digit and saturates, and
 * the hexadecimal one gives 0 for any text that is not purely hexadecimal. parseHexBytesText
 * reports the first bad position instead, and returns no bytes when there is one.
 */
#include "settings/pagetext.h"

#include <limits>

namespace quellmar {

std::int32_t parseDecimalText(QStringView text)
{
    // A 64-bit accumulator holds value * 10 + 9 for any value up to the 32-bit maximum, so the
    // step before the overflow test cannot itself overflow.
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c.unicode() - u'0');
        // Checked after every digit, so a long run of digits stops at the limit: "12ab" gives 12,
        // and "9999999999" gives 2147483647.
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
    }
    return std::int32_t(value);
}

std::uint32_t parseHexText(QStringView text)
{
    // Eight digits fill 32 bits exactly, so the shifts below never lose bits; nine digits give 0
    // even with leading zeros ("000000001").
    if (text.isEmpty() || text.size() > 8) return 0;
    std::uint32_t value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        std::uint32_t digit = 0;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else
            return 0;
        value = value << 4 | digit;
    }
    return value;
}

QString digitsOnlyText(QStringView text, int maxLength)
{
    QString digits;
    // Digits are kept from anywhere in the text, not only a leading run: "12-34" gives "1234".
    // Extra digits past maxLength are dropped.
    for (QChar c : text)
        if (c >= u'0' && c <= u'9' && digits.size() < maxLength) digits += c;
    return digits;
}

QString upperHexText(QStringView text, int maxLength)
{
    // The text is cut to maxLength before it is upper-cased; its characters are not checked.
    return text.left(maxLength).toString().toUpper();
}

QString hexByteText(std::uint32_t value)
{
    // Pads to at least two upper-case digits: 5 gives "05".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexBytesText(const ByteBuffer& bytes)
{
    // toHex puts the separator only between bytes, so there is no trailing space.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

HexBytesParse parseHexBytesText(QStringView text)
{
    HexBytesParse parsed;
    const auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        const int high = digit(text[i]);
        if (high < 0) {
            parsed.errorAt = int(i);
            break;
        }
        // A byte's two digits must be adjacent, so "0 D" is an error.
        const int low = i + 1 < text.size() ? digit(text[i + 1]) : -1;
        if (low < 0) {
            // A lone digit is the error, unless the character after it is what is wrong.
            parsed.errorAt = int(i + 1 < text.size() && !text[i + 1].isSpace() ? i + 1 : i);
            break;
        }
        parsed.bytes.append(char(high << 4 | low));
        i += 2;
    }
    // On an error the bytes read before it are dropped, so a partial sequence is never returned.
    if (!parsed.ok()) parsed.bytes.clear();
    return parsed;
}

} // namespace quellmar
