/*
 * Backs the random area dialog. RandomAreaList holds the areas decoded from the communication set
 * together with a selected row, and RandomAreaForm holds the input box texts for one area. forNew
 * or load fills the form, chooseType resets the bound texts to the full range of a type, and store
 * parses the texts back into a RandomArea. store refuses an end address below the start and any
 * bounds where min is not below max.
 */
#include "editor/randomareaedit.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <limits>

namespace quellmar {

namespace {

RandomBounds boundsOf(int type)
{
    const auto info = randomTypeInfo(type);
    // A type outside 0..13 falls back to the signed bounds, so its columns show signedMin and
    // signedMax.
    return info ? info->bounds : RandomBounds::Signed;
}

QString floatText(double value)
{
    // %f prints fixed point with six decimals, so FLT_MAX gets a 39-digit integer part and DBL_MAX
    // a 309-digit one; store reads these texts whole.
    return QString::asprintf("%f", value);
}

QString addressText(std::uint32_t value)
{
    // Eight upper-case hex digits with leading zeros: 255 gives 000000FF.
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

std::uint32_t parseAddress(const QString& text)
{
    // A text that is empty, longer than randomlimit::kAddress or holding a non-hex character gives
    // 0, not an error. A bad end with any start above 0 then fails store's address check.
    if (text.isEmpty() || text.size() > randomlimit::kAddress) return 0;
    for (QChar c : text)
        if (c.unicode() > 0x7F || !std::isxdigit(c.toLatin1())) return 0;
    return text.toUInt(nullptr, 16);
}

// strtol-like: leading white space and a sign, reading stops at the first other character; no
// digits gives 0. Values beyond 64 bits saturate.
std::int64_t parseSigned(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::strtoll(bytes.constData(), nullptr, 10);
}

std::int32_t saturated(std::int64_t value)
{
    // A value outside 32 bits stops at the nearest limit: "3000000000" becomes 2147483647.
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// As strtoul reads into 32 bits: a negative number wraps, a too large one stops at the top.
std::uint32_t unsignedOf(std::int64_t value)
{
    // Below the top the cast wraps modulo 2^32, so -1 gives 4294967295, and 5000000000 also gives
    // 4294967295.
    if (value > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(value);
}

double parseFloating(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::strtod(bytes.constData(), nullptr);
}

} // namespace

RandomAreaList RandomAreaList::load(const ByteBuffer& buffer)
{
    RandomAreaList list;
    // A buffer that is empty or not a whole number of 56-byte records leaves the list empty,
    // whereas decodeRandomAreas alone would keep the whole records.
    if (!buffer.isEmpty() && buffer.size() % RandomArea::kRecordSize == 0)
        list.m_areas = decodeRandomAreas(buffer);
    return list;
}

void RandomAreaList::select(int row)
{
    m_selected = row >= 0 && row < int(m_areas.size()) ? row : -1;
}

void RandomAreaList::add(const RandomArea& area)
{
    m_areas.push_back(area);
    // The new area becomes the selection.
    m_selected = int(m_areas.size()) - 1;
}

bool RandomAreaList::replaceSelected(const RandomArea& area)
{
    if (m_selected < 0) return false;
    m_areas[std::size_t(m_selected)] = area;
    return true;
}

bool RandomAreaList::removeSelected()
{
    if (m_selected < 0) return false;
    m_areas.erase(m_areas.begin() + m_selected);
    // Removing the last row selects the new last row; removing the only row leaves -1.
    if (m_selected >= int(m_areas.size())) m_selected = int(m_areas.size()) - 1;
    return true;
}

bool RandomAreaList::moveSelectedUp()
{
    // With no selection or row 0 selected, nothing moves and false is returned.
    if (m_selected <= 0) return false;
    std::swap(m_areas[std::size_t(m_selected)], m_areas[std::size_t(m_selected - 1)]);
    --m_selected;
    return true;
}

bool RandomAreaList::moveSelectedDown()
{
    if (m_selected < 0 || m_selected + 1 >= int(m_areas.size())) return false;
    std::swap(m_areas[std::size_t(m_selected)], m_areas[std::size_t(m_selected + 1)]);
    ++m_selected;
    return true;
}

QString randomMinText(const RandomArea& area)
{
    switch (boundsOf(area.type)) {
    case RandomBounds::Signed:
        return QString::number(area.signedMin);
    case RandomBounds::Unsigned:
        // The list column shows an unsigned bound reinterpreted as signed, so 4294967295 appears
        // as -1.
        return QString::number(std::int32_t(area.unsignedMin));
    case RandomBounds::Float:
        return floatText(area.floatMin);
    case RandomBounds::Double:
        return floatText(area.doubleMin);
    }
    return {};
}

QString randomMaxText(const RandomArea& area)
{
    switch (boundsOf(area.type)) {
    case RandomBounds::Signed:
        return QString::number(area.signedMax);
    case RandomBounds::Unsigned:
        return QString::number(std::int32_t(area.unsignedMax));
    case RandomBounds::Float:
        return floatText(area.floatMax);
    case RandomBounds::Double:
        return floatText(area.doubleMax);
    }
    return {};
}

std::array<QString, 6> RandomAreaList::rowTexts(int row, const RandomArea& area)
{
    const auto info = randomTypeInfo(area.type);
    // Row numbers are shown from 1, and an unknown type leaves the type column empty.
    return {QString::number(row + 1), addressText(area.start),
            addressText(area.end),    info ? QString::fromLatin1(info->name) : QString(),
            randomMinText(area),      randomMaxText(area)};
}

RandomAreaForm RandomAreaForm::forNew()
{
    RandomAreaForm form;
    // A new form starts as char with the range -128..127.
    form.chooseType(RandomChar);
    return form;
}

RandomAreaForm RandomAreaForm::load(const RandomArea& area)
{
    RandomAreaForm form;
    form.startText = addressText(area.start);
    form.endText = addressText(area.end);
    // A stored type outside 0..13 is shown as 0 or 13.
    form.type = std::clamp(area.type, 0, kRandomTypeCount - 1);
    // The bound texts use the stored type, so an unknown type gives its signed bounds even when
    // the clamped form type uses others.
    form.minText = randomMinText(area);
    form.maxText = randomMaxText(area);
    // The input form shows unsigned bounds as what they are.
    if (boundsOf(form.type) == RandomBounds::Unsigned) {
        form.minText = QString::number(area.unsignedMin);
        form.maxText = QString::number(area.unsignedMax);
    }
    return form;
}

void RandomAreaForm::chooseType(int newType)
{
    // Numbers outside 0..13 are clamped first, so the default branch is reached only by the two
    // double types.
    type = std::clamp(newType, 0, kRandomTypeCount - 1);
    switch (type) {
    case RandomChar:
        minText = QStringLiteral("-128"), maxText = QStringLiteral("127");
        break;
    case RandomShortLe:
    case RandomShortBe:
        minText = QStringLiteral("-32768"), maxText = QStringLiteral("32767");
        break;
    case RandomLongLe:
    case RandomLongBe:
        minText = QStringLiteral("-2147483648"), maxText = QStringLiteral("2147483647");
        break;
    case RandomByte:
        minText = QStringLiteral("0"), maxText = QStringLiteral("255");
        break;
    case RandomWordLe:
    case RandomWordBe:
        minText = QStringLiteral("0"), maxText = QStringLiteral("65535");
        break;
    case RandomUlongLe:
    case RandomUlongBe:
        minText = QStringLiteral("0"), maxText = QStringLiteral("4294967295");
        break;
    case RandomFloatLe:
    case RandomFloatBe:
        minText = floatText(-FLT_MAX), maxText = floatText(FLT_MAX);
        break;
    default:
        minText = floatText(-DBL_MAX), maxText = floatText(DBL_MAX);
        break;
    }
}

RandomAreaForm::Error RandomAreaForm::store(RandomArea& area) const
{
    RandomArea result;
    result.start = parseAddress(startText);
    result.end = parseAddress(endText);
    // An equal start and end is accepted and gives a one-byte area.
    if (result.end < result.start) return Error::Address;
    result.type = type;
    // The length limit is the typing limit of the boxes; the full ranges they are filled
    // with are longer and are read whole.
    const QString& minBound = minText;
    const QString& maxBound = maxText;
    switch (boundsOf(type)) {
    case RandomBounds::Signed: {
        // Read as the C library's 32-bit long would hold it.
        std::int32_t low = saturated(parseSigned(minBound));
        std::int32_t high = saturated(parseSigned(maxBound));
        // char and short bounds are narrowed to their type's range after saturation, so a char min
        // of "-1000" becomes -128. The long types keep the full 32-bit range.
        if (type == RandomChar)
            low = std::max(low, -128), high = std::min(high, 127);
        else if (type == RandomShortLe || type == RandomShortBe)
            low = std::max(low, -32768), high = std::min(high, 32767);
        // Equal bounds are refused as well as reversed ones. A bound narrowed past the other also
        // fails here: a char min of "200" against max 127.
        if (!(low < high)) return Error::Range;
        result.signedMin = low;
        result.signedMax = high;
        break;
    }
    case RandomBounds::Unsigned: {
        std::uint32_t low = unsignedOf(parseSigned(minBound));
        std::uint32_t high = unsignedOf(parseSigned(maxBound));
        // Only the upper bound is narrowed. A negative min wraps, so "-1" becomes 4294967295 and
        // then fails the check below.
        if (type == RandomByte)
            high = std::min<std::uint32_t>(high, 255);
        else if (type == RandomWordLe || type == RandomWordBe)
            high = std::min<std::uint32_t>(high, 65535);
        if (!(low < high)) return Error::Range;
        result.unsignedMin = low;
        result.unsignedMax = high;
        break;
    }
    case RandomBounds::Float: {
        const float low = float(parseFloating(minBound));
        const float high = float(parseFloating(maxBound));
        // A text read as NaN fails this test because every comparison with NaN is false.
        if (!(low < high)) return Error::Range;
        result.floatMin = low;
        result.floatMax = high;
        break;
    }
    case RandomBounds::Double: {
        const double low = parseFloating(minBound);
        const double high = parseFloating(maxBound);
        if (!(low < high)) return Error::Range;
        result.doubleMin = low;
        result.doubleMax = high;
        break;
    }
    }
    // area is written only after every check has passed, so an error leaves the caller's area as
    // it was.
    area = result;
    return Error::None;
}

} // namespace quellmar
