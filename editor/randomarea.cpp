#include "editor/randomarea.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>

namespace quellmar {

namespace {

constexpr std::array<RandomTypeInfo, kRandomTypeCount> kTypes = {{
    {"char", 1, false, RandomBounds::Signed},
    {"BYTE", 1, false, RandomBounds::Unsigned},
    {"short(LE)", 2, false, RandomBounds::Signed},
    {"short(BE)", 2, true, RandomBounds::Signed},
    {"WORD(LE)", 2, false, RandomBounds::Unsigned},
    {"WORD(BE)", 2, true, RandomBounds::Unsigned},
    {"long(LE)", 4, false, RandomBounds::Signed},
    {"long(BE)", 4, true, RandomBounds::Signed},
    {"ULONG(LE)", 4, false, RandomBounds::Unsigned},
    {"ULONG(BE)", 4, true, RandomBounds::Unsigned},
    {"float(LE)", 4, false, RandomBounds::Float},
    {"float(BE)", 4, true, RandomBounds::Float},
    {"double(LE)", 8, false, RandomBounds::Double},
    {"double(BE)", 8, true, RandomBounds::Double},
}};

std::uint64_t readLe64(const char* p)
{
    return std::uint64_t(readLe32(p)) | std::uint64_t(readLe32(p + 4)) << 32;
}

void appendLe64(ByteBuffer& out, std::uint64_t v)
{
    appendLe32(out, std::uint32_t(v));
    appendLe32(out, std::uint32_t(v >> 32));
}

// A number between the two bounds, whichever order they come in: lo + draw mod (hi - lo + 1).
// The span is taken in 64 bits, so a range of all 2^32 values is 2^32 and never 0.
std::int64_t pickBetween(std::int64_t lo, std::int64_t hi, std::uint64_t draw)
{
    if (lo > hi) std::swap(lo, hi);
    const auto span = std::uint64_t(hi - lo) + 1;
    return lo + std::int64_t(draw % span);
}

// The integer draw of one value: one number for 1-byte types, the product of two for 2-byte
// types and of four, modulo 2^32, for 4-byte types.
std::uint64_t integerDraw(RandomSource& source, int valueSize)
{
    if (valueSize == 1) return source.next();
    if (valueSize == 2) {
        const std::uint64_t r1 = source.next();
        return r1 * source.next();
    }
    std::uint32_t p = source.next();
    for (int i = 0; i < 3; ++i)
        p *= source.next();
    return p;
}

// r / 32767 of the way from lo to hi. The spread is taken in the bounds' own precision as
// usual; when it overflows (the full float or double range) the same point is computed as a
// weighted mean, which stays finite. The result never leaves the bounds.
template <typename Real> Real realBetween(Real lo, Real hi, std::uint32_t r)
{
    const long double t = r * (1.0L / 32767);
    const Real spread = hi - lo;
    long double v =
        std::isfinite(spread) ? t * spread + lo : (long double)lo * (1 - t) + (long double)hi * t;
    const Real low = std::min(lo, hi);
    const Real high = std::max(lo, hi);
    if (v < low) v = low;
    if (v > high) v = high;
    return Real(v);
}

// Writes the bytes of one value of `area`'s type, in the type's byte order, to `out`.
void valueBytes(const RandomArea& area, const RandomTypeInfo& info, RandomSource& source,
                char (&out)[8])
{
    std::uint64_t bits = 0;
    switch (info.bounds) {
    case RandomBounds::Signed:
        bits = std::uint64_t(
            pickBetween(area.signedMin, area.signedMax, integerDraw(source, info.valueSize)));
        break;
    case RandomBounds::Unsigned:
        bits = std::uint64_t(
            pickBetween(area.unsignedMin, area.unsignedMax, integerDraw(source, info.valueSize)));
        break;
    case RandomBounds::Float:
        bits =
            std::bit_cast<std::uint32_t>(realBetween(area.floatMin, area.floatMax, source.next()));
        break;
    case RandomBounds::Double:
        bits = std::bit_cast<std::uint64_t>(
            realBetween(area.doubleMin, area.doubleMax, source.next()));
        break;
    }
    for (int i = 0; i < info.valueSize; ++i) {
        const int shift = 8 * (info.bigEndian ? info.valueSize - 1 - i : i);
        out[i] = char((bits >> shift) & 0xFF);
    }
}

} // namespace

std::optional<RandomTypeInfo> randomTypeInfo(std::int32_t type)
{
    if (type < 0 || type >= kRandomTypeCount) return std::nullopt;
    return kTypes[std::size_t(type)];
}

std::vector<RandomArea> decodeRandomAreas(const ByteBuffer& buffer)
{
    std::vector<RandomArea> areas;
    const qsizetype count = buffer.size() / RandomArea::kRecordSize;
    areas.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const char* p = buffer.constData() + i * RandomArea::kRecordSize;
        RandomArea a;
        a.start = readLe32(p);
        a.end = readLe32(p + 4);
        a.type = std::int32_t(readLe32(p + 8));
        a.signedMin = std::int32_t(readLe32(p + 12));
        a.signedMax = std::int32_t(readLe32(p + 16));
        a.unsignedMin = readLe32(p + 20);
        a.unsignedMax = readLe32(p + 24);
        a.floatMin = std::bit_cast<float>(readLe32(p + 28));
        a.floatMax = std::bit_cast<float>(readLe32(p + 32));
        a.doubleMin = std::bit_cast<double>(readLe64(p + 40));
        a.doubleMax = std::bit_cast<double>(readLe64(p + 48));
        areas.push_back(a);
    }
    return areas;
}

ByteBuffer encodeRandomAreas(const std::vector<RandomArea>& areas)
{
    ByteBuffer out;
    out.reserve(qsizetype(areas.size()) * RandomArea::kRecordSize);
    for (const RandomArea& a : areas) {
        appendLe32(out, a.start);
        appendLe32(out, a.end);
        appendLe32(out, std::uint32_t(a.type));
        appendLe32(out, std::uint32_t(a.signedMin));
        appendLe32(out, std::uint32_t(a.signedMax));
        appendLe32(out, a.unsignedMin);
        appendLe32(out, a.unsignedMax);
        appendLe32(out, std::bit_cast<std::uint32_t>(a.floatMin));
        appendLe32(out, std::bit_cast<std::uint32_t>(a.floatMax));
        appendLe32(out, 0);
        appendLe64(out, std::bit_cast<std::uint64_t>(a.doubleMin));
        appendLe64(out, std::bit_cast<std::uint64_t>(a.doubleMax));
    }
    return out;
}

RandomSource& RandomSource::shared()
{
    static RandomSource source(std::uint32_t(std::time(nullptr)));
    return source;
}

void RandomSource::seed(std::uint32_t seed)
{
    std::lock_guard lock(m_mutex);
    m_engine.seed(seed);
}

std::uint32_t RandomSource::next()
{
    std::lock_guard lock(m_mutex);
    return m_engine() >> 17; // the top 15 bits
}

RandomAreaGenerator::RandomAreaGenerator(RandomSource& source, Clock clock)
    : m_source(source), m_clock(std::move(clock))
{}

std::chrono::seconds RandomAreaGenerator::systemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
}

void RandomAreaGenerator::Prepare(const ByteBuffer& areas, std::chrono::seconds period)
{
    std::lock_guard lock(m_lock);
    m_areas.clear();
    for (const RandomArea& area : decodeRandomAreas(areas)) {
        AreaState state;
        state.area = area;
        if (area.end >= area.start) state.length = std::int64_t(area.end) - area.start + 1;
        m_areas.push_back(std::move(state));
    }
    m_period = period;
    m_lastTime = std::chrono::seconds(0);
    m_generated = false;
}

ByteBuffer RandomAreaGenerator::Apply(const ByteBuffer& data)
{
    std::lock_guard lock(m_lock);
    const std::chrono::seconds now = m_clock();
    if (!m_generated || m_period.count() == 0 || m_lastTime + m_period < now) regenerate(now);

    ByteBuffer copy = data;
    const std::int64_t size = data.size();
    for (AreaState& state : m_areas) {
        const std::int64_t start = state.area.start;
        if (state.length == 0 || start >= size) continue;
        const std::int64_t count = std::min(state.length, size - start);
        generateUpTo(state, count);
        std::memcpy(copy.data() + start, state.generated.constData(), std::size_t(count));
    }
    return copy;
}

void RandomAreaGenerator::regenerate(std::chrono::seconds now)
{
    m_lastTime = now;
    m_generated = true;
    for (AreaState& state : m_areas)
        state.generated.clear();
}

// An area's bytes are made value by value only as far as some data has reached, so a huge
// area over a short send costs no more than the send itself. Bytes once made stay until the
// next regeneration.
void RandomAreaGenerator::generateUpTo(AreaState& state, std::int64_t bytes)
{
    if (state.generated.size() >= bytes) return;
    state.generated.reserve(qsizetype(bytes) + 8);
    while (state.generated.size() < bytes)
        appendValue(state.area, state.generated, state.length - state.generated.size());
}

// Appends one value of the area's type, cut to `room` bytes at the area's end.
void RandomAreaGenerator::appendValue(const RandomArea& area, ByteBuffer& out, std::int64_t room)
{
    const auto info = randomTypeInfo(area.type);
    if (!info) {
        out.append('\xFF');
        return;
    }
    char value[8];
    valueBytes(area, *info, m_source, value);
    out.append(value, qsizetype(std::min<std::int64_t>(info->valueSize, room)));
}

} // namespace quellmar
