#pragma once
// Random data areas: byte ranges of the send data that a port fills with random numbers of a
// numeric type before sending. The areas travel in the communication set as 56-byte records;
// each port has one generator that rewrites a copy of the send data.

#include "platform/types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace quellmar {

// The type of a random area, in the order of the type combo box.
enum RandomType : std::int32_t {
    RandomChar = 0,
    RandomByte = 1,
    RandomShortLe = 2,
    RandomShortBe = 3,
    RandomWordLe = 4,
    RandomWordBe = 5,
    RandomLongLe = 6,
    RandomLongBe = 7,
    RandomUlongLe = 8,
    RandomUlongBe = 9,
    RandomFloatLe = 10,
    RandomFloatBe = 11,
    RandomDoubleLe = 12,
    RandomDoubleBe = 13,
};
constexpr int kRandomTypeCount = 14;

// Which pair of bounds of a record a type uses.
enum class RandomBounds { Signed, Unsigned, Float, Double };

struct RandomTypeInfo
{
    const char* name; // "char", "BYTE", "short(LE)", ...
    int valueSize;    // bytes per value: 1, 2, 4 or 8
    bool bigEndian;
    RandomBounds bounds;
};

// The facts of `type`, or nullopt for a number outside 0..13.
std::optional<RandomTypeInfo> randomTypeInfo(std::int32_t type);

// One random area as the communication set stores it (56 bytes, little-endian). Only the pair
// of bounds that belongs to the type is used.
struct RandomArea
{
    static constexpr qsizetype kRecordSize = 56;

    std::uint32_t start = 0; // first byte index of the area
    std::uint32_t end = 0;   // last byte index, inclusive
    std::int32_t type = RandomChar;
    std::int32_t signedMin = 0;
    std::int32_t signedMax = 0;
    std::uint32_t unsignedMin = 0;
    std::uint32_t unsignedMax = 0;
    float floatMin = 0;
    float floatMax = 0;
    double doubleMin = 0;
    double doubleMax = 0;

    friend bool operator==(const RandomArea&, const RandomArea&) = default;
};

// The records of `buffer` in order; a trailing partial record is ignored.
std::vector<RandomArea> decodeRandomAreas(const ByteBuffer& buffer);
// The records back to back (the reserved word of each record is zero).
ByteBuffer encodeRandomAreas(const std::vector<RandomArea>& areas);

// The pseudo-random numbers 0..32767 that the areas are made of. One process-wide source is
// shared by both ports; tests give a generator a seeded source of their own. Thread-safe.
class RandomSource
{
public:
    explicit RandomSource(std::uint32_t seed) : m_engine(seed) {}

    // The source of the running program, seeded with the time at its first use.
    static RandomSource& shared();

    void seed(std::uint32_t seed);
    std::uint32_t next(); // 0..32767

private:
    std::mutex m_mutex;
    std::mt19937 m_engine;
};

// One port's generator. Apply may be called from the user-interface thread and from the port's
// worker at the same time: one lock covers regeneration and copying.
class RandomAreaGenerator
{
public:
    using Clock = std::function<std::chrono::seconds()>; // whole seconds of the system clock

    explicit RandomAreaGenerator(RandomSource& source = RandomSource::shared(),
                                 Clock clock = systemSeconds);

    // Takes the whole records of `areas` and the regeneration period (0 = every Apply); the
    // next Apply regenerates.
    void Prepare(const ByteBuffer& areas, std::chrono::seconds period);

    // A copy of `data` with every area written. The copy never grows: an area past the end of
    // the data is cut there.
    ByteBuffer Apply(const ByteBuffer& data);

    static std::chrono::seconds systemSeconds();

private:
    struct AreaState
    {
        RandomArea area;
        std::int64_t length = 0; // end - start + 1, or 0 when end < start
        ByteBuffer generated;    // the area's bytes made so far, from its first byte
    };

    void regenerate(std::chrono::seconds now);
    void generateUpTo(AreaState& state, std::int64_t bytes);
    void appendValue(const RandomArea& area, ByteBuffer& out, std::int64_t room);

    RandomSource& m_source;
    Clock m_clock;
    std::mutex m_lock;
    std::vector<AreaState> m_areas;
    std::chrono::seconds m_period{0};
    std::chrono::seconds m_lastTime{0};
    bool m_generated = false;
};

} // namespace quellmar
