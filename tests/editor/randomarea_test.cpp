/*
 * Tests how random areas are stored and applied. Areas are encoded as fixed 56-byte little-endian
 * records and decoded back. A generator then overwrites byte ranges of a send buffer with random
 * values of a chosen type, byte order and bounds. A Fixture pairs a seeded RandomSource with a
 * clock the test sets, so results repeat and the regeneration period can be stepped. Each run
 * calls Prepare with encoded areas and a period before Apply. Helpers read the written bytes back
 * as numbers to check bounds, layout, cutting at the data end, overwrite order, timing, seeding
 * and concurrent use.
 */
#include "editor/randomarea.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

using namespace quellmar;
using namespace std::chrono_literals;

namespace {

// Sets only the address range and type; every bound field keeps the value a default-constructed
// RandomArea gives it.
RandomArea area(std::uint32_t start, std::uint32_t end, std::int32_t type)
{
    RandomArea a;
    a.start = start;
    a.end = end;
    a.type = type;
    return a;
}

// Sets only the signed bound pair, the one the signed types (char, short, long) are tested with.
RandomArea signedArea(std::uint32_t start, std::uint32_t end, std::int32_t type, std::int32_t min,
                      std::int32_t max)
{
    RandomArea a = area(start, end, type);
    a.signedMin = min;
    a.signedMax = max;
    return a;
}

// Sets only the unsigned bound pair, the one BYTE, WORD and ULONG are tested with.
RandomArea unsignedArea(std::uint32_t start, std::uint32_t end, std::int32_t type,
                        std::uint32_t min, std::uint32_t max)
{
    RandomArea a = area(start, end, type);
    a.unsignedMin = min;
    a.unsignedMax = max;
    return a;
}

// A send buffer of `size` NUL bytes; the tests read Apply's output at the same offsets, so the
// output must keep this size.
ByteBuffer zeros(qsizetype size)
{
    return ByteBuffer(size, '\0');
}

// A generator with its own seeded source and a clock the test sets.
struct Fixture
{
    // A fixed seed makes two Fixtures give equal bytes, which TheSameSeedGivesTheSameBytes checks.
    RandomSource source{12345};
    // Tests add to `now` to move past or stay within the regeneration period.
    std::chrono::seconds now{1'000'000};
    // The lambda holds `this`, so the generator reads this Fixture's `now` each time it asks for
    // the time.
    RandomAreaGenerator generator{source, [this] { return now; }};

    // Encodes the areas, then prepares and applies in one step. The default period of 0s makes new
    // bytes at every Apply, as ThePeriodDecidesWhenNewBytesAreMade shows.
    ByteBuffer apply(const std::vector<RandomArea>& areas, const ByteBuffer& data,
                     std::chrono::seconds period = 0s)
    {
        generator.Prepare(encodeRandomAreas(areas), period);
        return generator.Apply(data);
    }
};

// Reads the value of `size` bytes at `p` in the given byte order.
std::uint64_t readValue(const char* p, int size, bool bigEndian)
{
    // Byte i of the result is p[i] in little-endian order and p[size - 1 - i] in big-endian order.
    // For example, bytes 12 34 with size 2 read as 0x3412 LE and 0x1234 BE.
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= std::uint64_t(std::uint8_t(p[bigEndian ? size - 1 - i : i])) << (8 * i);
    return v;
}

// The value at `p` as a number of the type: signed types sign-extended, floats widened.
long double decode(const char* p, const RandomTypeInfo& info)
{
    // Narrow signed values are sign-extended by casting to a signed type of their width. For
    // example, size 2 with raw 0xFFFE gives int16_t -2.
    const std::uint64_t v = readValue(p, info.valueSize, info.bigEndian);
    switch (info.bounds) {
    case RandomBounds::Signed:
        if (info.valueSize == 1) return std::int8_t(v);
        if (info.valueSize == 2) return std::int16_t(v);
        return std::int32_t(v);
    case RandomBounds::Unsigned:
        return v;
    case RandomBounds::Float:
        // A float takes only the low 32 bits as its bit pattern.
        return std::bit_cast<float>(std::uint32_t(v));
    case RandomBounds::Double:
        return std::bit_cast<double>(v);
    }
    // Reached only for a bounds value outside the four cases.
    return 0;
}

} // namespace

TEST(RandomArea, RecordLayoutIsFiftySixLittleEndianBytes)
{
    RandomArea a = area(0x11223344, 0x55667788, RandomDoubleBe);
    a.signedMin = -2;
    a.signedMax = 0x01020304;
    a.unsignedMin = 0xA0B0C0D0;
    a.unsignedMax = 7;
    a.floatMin = 1.0f;
    a.floatMax = -2.0f;
    a.doubleMin = 1.0;
    a.doubleMax = -2.0;
    // Fields in order are start, end, type, signedMin, signedMax, unsignedMin, unsignedMax,
    // floatMin and floatMax. Four zero bytes follow, then doubleMin at offset 40 and doubleMax at
    // 48, each little-endian. The type code 13 shows as 0d000000.
    const ByteBuffer expected = ByteBuffer::fromHex("44332211"
                                                    "88776655"
                                                    "0d000000"
                                                    "feffffff"
                                                    "04030201"
                                                    "d0c0b0a0"
                                                    "07000000"
                                                    "0000803f"
                                                    "000000c0"
                                                    "00000000"
                                                    "000000000000f03f"
                                                    "00000000000000c0");
    // A second record checks that records follow each other directly, 56 bytes apiece.
    const ByteBuffer encoded = encodeRandomAreas({a, area(1, 2, RandomChar)});
    ASSERT_EQ(encoded.size(), 2 * RandomArea::kRecordSize);
    EXPECT_EQ(encoded.left(56).toHex(), expected.toHex());

    EXPECT_EQ(decodeRandomAreas(encoded), (std::vector<RandomArea>{a, area(1, 2, RandomChar)}));
    // A trailing partial record is ignored.
    EXPECT_EQ(decodeRandomAreas(encoded + ByteBuffer(55, '\x01')).size(), 2u);
    // Fifty-five bytes are less than one record, so nothing decodes.
    EXPECT_TRUE(decodeRandomAreas(encoded.left(55)).empty());
}

TEST(RandomArea, TypeTableNamesSizesAndOrders)
{
    // Indexed by type code; code 13 is the last entry.
    const char* names[] = {"char",      "BYTE",      "short(LE)",  "short(BE)", "WORD(LE)",
                           "WORD(BE)",  "long(LE)",  "long(BE)",   "ULONG(LE)", "ULONG(BE)",
                           "float(LE)", "float(BE)", "double(LE)", "double(BE)"};
    const int sizes[] = {1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 8, 8};
    for (int t = 0; t < kRandomTypeCount; ++t) {
        const auto info = randomTypeInfo(t);
        ASSERT_TRUE(info) << t;
        EXPECT_STREQ(info->name, names[t]);
        EXPECT_EQ(info->valueSize, sizes[t]) << t;
        // char and BYTE are single bytes; from code 2 on, odd codes are big-endian.
        EXPECT_EQ(info->bigEndian, t >= 2 && t % 2 == 1) << t;
    }
    // 14 is the first code past the table, and -1 lies below it.
    EXPECT_FALSE(randomTypeInfo(14));
    EXPECT_FALSE(randomTypeInfo(-1));
}

// Every value of every type lies within its bounds when read back in the type's byte order;
// the bounds are chosen so that the wrong byte order reads as a value outside them. Narrow
// integer ranges must show both ends.
TEST(RandomArea, EveryTypeStaysInRangeInItsByteOrder)
{
    struct Case
    {
        RandomArea area;
        long double min, max;
        bool bothEnds;
    };
    // Bounds are chosen so the reversed byte order falls outside them. For example, 0x1234 read in
    // the wrong order is 0x3412, far above 0x1236.
    const Case cases[] = {
        {signedArea(0, 0, RandomChar, -3, 3), -3, 3, true},
        {unsignedArea(0, 0, RandomByte, 250, 255), 250, 255, true},
        {signedArea(0, 0, RandomShortLe, 0x1234, 0x1236), 0x1234, 0x1236, true},
        {signedArea(0, 0, RandomShortBe, -0x1236, -0x1234), -0x1236, -0x1234, true},
        {unsignedArea(0, 0, RandomWordLe, 0xFF00, 0xFF02), 0xFF00, 0xFF02, true},
        {unsignedArea(0, 0, RandomWordBe, 0x0100, 0x0101), 0x0100, 0x0101, true},
        {signedArea(0, 0, RandomLongLe, 0, 100), 0, 100, false},
        {signedArea(0, 0, RandomLongBe, -0x12345678, -0x12345670), -0x12345678, -0x12345670, true},
        {unsignedArea(0, 0, RandomUlongLe, 0xFFFFFF00, 0xFFFFFF03), 0xFFFFFF00, 0xFFFFFF03, true},
        {unsignedArea(0, 0, RandomUlongBe, 0x01000000, 0x01000002), 0x01000000, 0x01000002, true},
    };
    for (const Case& c : cases) {
        const auto info = *randomTypeInfo(c.area.type);
        Fixture f;
        RandomArea a = c.area;
        // An area of 8000 bytes is a whole number of values for sizes 1, 2 and 4, so no value is
        // cut at the end.
        a.end = 8 * 1000 - 1;
        const ByteBuffer out = f.apply({a}, zeros(8 * 1000));
        bool sawMin = false, sawMax = false;
        // Steps one whole value at a time, matching how values are laid out from the area start.
        for (qsizetype i = 0; i < out.size(); i += info.valueSize) {
            const long double v = decode(out.constData() + i, info);
            ASSERT_GE(v, c.min) << info.name << " at " << i;
            ASSERT_LE(v, c.max) << info.name << " at " << i;
            sawMin |= v == c.min;
            sawMax |= v == c.max;
        }
        if (c.bothEnds) {
            EXPECT_TRUE(sawMin) << info.name;
            EXPECT_TRUE(sawMax) << info.name;
        }
    }
}

TEST(RandomArea, FloatAndDoubleStayInRangeInTheirByteOrder)
{
    for (const std::int32_t type : {RandomFloatLe, RandomFloatBe, RandomDoubleLe, RandomDoubleBe}) {
        const auto info = *randomTypeInfo(type);
        // 4000 bytes hold 1000 floats or 500 doubles with none cut.
        RandomArea a = area(0, 8 * 500 - 1, type);
        a.floatMin = 1.0f;
        a.floatMax = 2.0f;
        a.doubleMin = 1.0;
        a.doubleMax = 2.0;
        Fixture f;
        const ByteBuffer out = f.apply({a}, zeros(8 * 500));
        // The start values lie outside [1, 2], so any value read replaces them.
        long double lowest = 3, highest = 0;
        for (qsizetype i = 0; i < out.size(); i += info.valueSize) {
            const long double v = decode(out.constData() + i, info);
            ASSERT_TRUE(v >= 1.0L && v <= 2.0L) << info.name << " at " << i << ": " << double(v);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        // The extremes must come near both bounds, so values spread over the range rather than sit
        // at one end.
        EXPECT_LT(lowest, 1.1L) << info.name;
        EXPECT_GT(highest, 1.9L) << info.name;
    }
}

// A range of all 2^32 values gives any 32-bit value; the full float and double ranges give
// finite values spread over both signs.
TEST(RandomArea, FullRangesProduceSpreadValuesWithoutOverflow)
{
    RandomArea longArea = signedArea(0, 3999, RandomLongLe, INT_MIN, INT_MAX);
    RandomArea ulongArea = unsignedArea(0, 3999, RandomUlongBe, 0, UINT_MAX);
    RandomArea floatArea = area(0, 3999, RandomFloatLe);
    floatArea.floatMin = -FLT_MAX;
    floatArea.floatMax = FLT_MAX;
    RandomArea doubleArea = area(0, 3999, RandomDoubleBe);
    doubleArea.doubleMin = -DBL_MAX;
    doubleArea.doubleMax = DBL_MAX;
    // Even with bounds up to UINT_MAX, BYTE values are one byte each. The high-bit count checks
    // that the byte's top bit is still reached.
    RandomArea byteArea = unsignedArea(0, 3999, RandomByte, 0, UINT_MAX);

    for (const RandomArea& a : {longArea, ulongArea, floatArea, doubleArea, byteArea}) {
        const auto info = *randomTypeInfo(a.type);
        Fixture f;
        const ByteBuffer out = f.apply({a}, zeros(4000));
        int negative = 0, positive = 0, highBit = 0;
        for (qsizetype i = 0; i < out.size(); i += info.valueSize) {
            const long double v = decode(out.constData() + i, info);
            ASSERT_TRUE(std::isfinite(v)) << info.name << " at " << i;
            negative += v < 0;
            positive += v > 0;
            // Counts values whose top raw bit is set. A uniform spread sets it in about half of
            // them, well above the one-tenth threshold.
            highBit += (readValue(out.constData() + i, info.valueSize, info.bigEndian) >>
                        (8 * info.valueSize - 1)) != 0;
        }
        // The number of whole values in the 4000-byte area, e.g. 1000 for long and 500 for double.
        const int values = int(out.size() / info.valueSize);
        EXPECT_GT(highBit, values / 10) << info.name;
        // Unsigned values are never negative, so only the other bounds kinds must show both signs.
        if (info.bounds != RandomBounds::Unsigned) {
            EXPECT_GT(negative, values / 10) << info.name;
            EXPECT_GT(positive, values / 10) << info.name;
        }
    }
}

// Bounds given the wrong way round (possible in a damaged set) are taken between the two,
// including the pair whose 32-bit span max - min + 1 is 0.
TEST(RandomArea, MinAboveMaxTakesValuesBetweenTheTwo)
{
    struct Case
    {
        RandomArea area;
        long double low, high;
    };
    const Case cases[] = {
        {signedArea(0, 999, RandomChar, 5, -5), -5, 5},
        {signedArea(0, 999, RandomShortBe, 0, -1), -1, 0},
        {signedArea(0, 999, RandomLongLe, 1, 0), 0, 1},
        {unsignedArea(0, 999, RandomUlongLe, 10, 9), 9, 10},
        {unsignedArea(0, 999, RandomWordBe, 300, 200), 200, 300},
    };
    for (const Case& c : cases) {
        const auto info = *randomTypeInfo(c.area.type);
        Fixture f;
        RandomArea a = c.area;
        // Rounds the area down to whole values. For example, short size 2 gives end 997 (998
        // bytes, 499 values), and long size 4 gives end 995.
        a.end = 999 / info.valueSize * info.valueSize - 1;
        const ByteBuffer out = f.apply({a}, zeros(a.end + 1));
        for (qsizetype i = 0; i < out.size(); i += info.valueSize) {
            const long double v = decode(out.constData() + i, info);
            ASSERT_TRUE(v >= c.low && v <= c.high) << info.name << " at " << i;
        }
    }
    RandomArea reversed = area(0, 99, RandomFloatBe);
    reversed.floatMin = 2.0f;
    reversed.floatMax = 1.0f;
    Fixture f;
    const ByteBuffer out = f.apply({reversed}, zeros(100));
    for (qsizetype i = 0; i < out.size(); i += 4) {
        const long double v = decode(out.constData() + i, *randomTypeInfo(RandomFloatBe));
        ASSERT_TRUE(v >= 1.0L && v <= 2.0L) << i;
    }
}

// Equal bounds make the values known, which shows how values are laid out and cut.
TEST(RandomArea, ValuesFillTheAreaAndTheLastOneIsCutAtItsEnd)
{
    struct Case
    {
        RandomArea area;
        qsizetype dataSize;
        const char* expectedHex;
    };
    // Worked example for the first case: 0x11223344 LE fills bytes 0..3 with 44332211. Byte 4, the
    // last in the area, gets the cut value's first byte 44. Byte 5 lies outside the area and stays
    // 00.
    const Case cases[] = {
        {signedArea(0, 4, RandomLongLe, 0x11223344, 0x11223344), 6, "443322114400"},
        {signedArea(0, 4, RandomLongBe, 0x11223344, 0x11223344), 6, "112233441100"},
        {signedArea(1, 3, RandomShortBe, 0x0102, 0x0102), 5, "0001020100"},
        {unsignedArea(1, 3, RandomWordLe, 0xA1B2, 0xA1B2), 5, "00b2a1b200"},
        {signedArea(0, 2, RandomChar, -1, -1), 4, "ffffff00"},
        {[] {
             RandomArea a = area(0, 5, RandomDoubleBe);
             a.doubleMin = a.doubleMax = 1.0;
             return a;
         }(),
         6, "3ff000000000"},
        {[] {
             RandomArea a = area(2, 5, RandomFloatLe);
             a.floatMin = a.floatMax = -2.0f;
             return a;
         }(),
         6, "0000000000c0"},
        {area(1, 2, 14), 4, "00ffff00"}, // unknown type: 0xFF
        {area(1, 2, -7), 4, "00ffff00"}, // unknown type: 0xFF
    };
    for (const Case& c : cases) {
        if (!*c.expectedHex) continue;
        Fixture f;
        // toHex gives lower-case hex text, so the expected strings are written in lower case.
        EXPECT_EQ(f.apply({c.area}, zeros(c.dataSize)).toHex(), ByteBuffer(c.expectedHex))
            << "type " << c.area.type;
    }
}

TEST(RandomArea, AreasPastTheEndOfTheDataAreCutAndTheDataNeverGrows)
{
    const ByteBuffer data = ByteBuffer::fromHex("000102030405060708090a0b");
    struct Case
    {
        RandomArea area;
        const char* expectedHex;
    };
    // The data is 12 bytes (0..11), and writing stops at its last byte whatever the area's end.
    const Case cases[] = {
        {unsignedArea(10, 20, RandomByte, 0xAA, 0xAA), "00010203040506070809aaaa"},
        {unsignedArea(11, 11, RandomByte, 0xAA, 0xAA), "000102030405060708090aaa"},
        {unsignedArea(12, 20, RandomByte, 0xAA, 0xAA), "000102030405060708090a0b"},
        {unsignedArea(0xFFFFFFF0, 0xFFFFFFFF, RandomByte, 0xAA, 0xAA), "000102030405060708090a0b"},
        {signedArea(10, 13, RandomLongBe, 0x11223344, 0x11223344), "000102030405060708091122"},
        // The largest possible area covers all of the data.
        {unsignedArea(0, 0xFFFFFFFF, RandomByte, 0x55, 0x55), "555555555555555555555555"},
        // An area whose end lies before its start writes nothing.
        {unsignedArea(5, 4, RandomByte, 0xAA, 0xAA), "000102030405060708090a0b"},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.apply({c.area}, data).toHex(), ByteBuffer(c.expectedHex))
            << c.area.start << ".." << c.area.end;
    }
    Fixture f;
    // Empty data stays empty; the area does not make it grow.
    EXPECT_TRUE(f.apply({unsignedArea(0, 3, RandomByte, 1, 2)}, ByteBuffer()).isEmpty());
}

TEST(RandomArea, EmptyOrPartialDefinitionsLeaveTheDataAsItIs)
{
    const ByteBuffer data("send data");
    Fixture f;
    // An empty definition holds no areas.
    f.generator.Prepare(ByteBuffer(), 0s);
    EXPECT_EQ(f.generator.Apply(data), data);
    f.generator.Prepare(ByteBuffer(55, '\0'), 0s); // less than one record
    EXPECT_EQ(f.generator.Apply(data), data);
    // A generator built without a clock and never prepared returns the data as it is.
    RandomAreaGenerator unprepared(f.source);
    EXPECT_EQ(unprepared.Apply(data), data);
}

TEST(RandomArea, LaterAreasOverwriteEarlierOnes)
{
    Fixture f;
    const ByteBuffer out = f.apply(
        {unsignedArea(0, 3, RandomByte, 0x11, 0x11), unsignedArea(2, 5, RandomByte, 0x22, 0x22)},
        zeros(6));
    // Bytes 2 and 3 lie in both areas and take 0x22 from the second.
    EXPECT_EQ(out.toHex(), ByteBuffer("111122222222"));
}

TEST(RandomArea, ThePeriodDecidesWhenNewBytesAreMade)
{
    const std::vector<RandomArea> areas = {unsignedArea(0, 63, RandomByte, 0, 255)};
    const ByteBuffer data = zeros(64);
    Fixture f;
    f.generator.Prepare(encodeRandomAreas(areas), 5s);
    // The first Apply after Prepare makes bytes, stamped with the current time.
    const ByteBuffer first = f.generator.Apply(data);
    f.now += 1s;
    EXPECT_EQ(f.generator.Apply(data), first);
    // Now equals lastTime + 5s, which is not past the 5s period, so the bytes are kept.
    f.now += 4s; // lastTime + period is not yet below the time
    EXPECT_EQ(f.generator.Apply(data), first);
    // One second later the period has passed and new bytes are made.
    f.now += 1s;
    const ByteBuffer second = f.generator.Apply(data);
    EXPECT_NE(second, first);
    // Bytes made for a shorter send are kept for a longer one within the period.
    EXPECT_EQ(f.generator.Apply(zeros(10)), second.left(10));
    // Bytes 64..79 are outside the area, so only the first 64 are compared.
    EXPECT_EQ(f.generator.Apply(zeros(80)).left(64), second);
    // Prepare starts over: the next Apply makes new bytes.
    f.generator.Prepare(encodeRandomAreas(areas), 5s);
    EXPECT_NE(f.generator.Apply(data), second);

    // Period 0 makes new bytes at every Apply.
    f.generator.Prepare(encodeRandomAreas(areas), 0s);
    const ByteBuffer a = f.generator.Apply(data);
    EXPECT_NE(f.generator.Apply(data), a);
}

TEST(RandomArea, TheSameSeedGivesTheSameBytes)
{
    const std::vector<RandomArea> areas = {signedArea(0, 99, RandomShortLe, -1000, 1000)};
    Fixture one, two;
    EXPECT_EQ(one.apply(areas, zeros(100)), two.apply(areas, zeros(100)));
    // `one` continues from its own source state, while `two` restarts from seed 99, so their next
    // bytes differ.
    two.source.seed(99);
    EXPECT_NE(one.apply(areas, zeros(100)), two.apply(areas, zeros(100)));
}

// Two threads sending through one generator within one period see the same bytes: the lock
// covers regeneration and copying together.
TEST(RandomArea, ConcurrentAppliesWithinAPeriodSeeOneGeneration)
{
    Fixture f;
    // The clock never moves and the period is 60s, so every Apply in both threads falls in one
    // period.
    f.generator.Prepare(encodeRandomAreas({unsignedArea(0, 255, RandomByte, 0, 255)}), 60s);
    const ByteBuffer data = zeros(256);
    // Each thread writes only its own vector, so the pushes need no lock.
    std::vector<ByteBuffer> results[2];
    auto run = [&](int k) {
        for (int i = 0; i < 200; ++i)
            results[k].push_back(f.generator.Apply(data));
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    // All 400 results must match the first one from thread 0.
    const ByteBuffer reference = results[0].front();
    for (const auto& list : results)
        for (const ByteBuffer& r : list)
            ASSERT_EQ(r, reference);
}
