#include "settings/pagetext.h"

#include <limits>

namespace quellmar {

std::int32_t parseDecimalText(QStringView text)
{
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
    }
    return std::int32_t(value);
}

std::uint32_t parseHexText(QStringView text)
{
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
    for (QChar c : text)
        if (c >= u'0' && c <= u'9' && digits.size() < maxLength) digits += c;
    return digits;
}

QString upperHexText(QStringView text, int maxLength)
{
    return text.left(maxLength).toString().toUpper();
}

QString hexByteText(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace quellmar
