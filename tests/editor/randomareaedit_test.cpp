/*
 * Tests the editor model for random areas. RandomAreaList holds decoded areas with one selected
 * row, edits them by select, add, remove, move and replace, and stores them back as records.
 * rowTexts gives a row's column texts. RandomAreaForm holds one area as text fields; choosing a
 * type fills that type's full range, and store validates and clamps the texts before it writes any
 * field of the area.
 */
#include "editor/randomareaedit.h"

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

// Each area is two bytes long with signed bounds -1..1; rows are told apart by their start.
RandomArea areaAt(std::uint32_t start)
{
    RandomArea area;
    area.start = start;
    area.end = start + 1;
    area.signedMin = -1;
    area.signedMax = 1;
    return area;
}

} // namespace

TEST(RandomAreaList, LoadsWholeRecordsOnlyAndShowsTheRowTexts)
{
    RandomArea byteArea{
        .start = 2, .end = 0x1F, .type = RandomByte, .unsignedMin = 1, .unsignedMax = 4000000000u};
    RandomArea floatArea{.type = RandomFloatBe, .floatMin = 1.0f, .floatMax = 2.5f};
    const ByteBuffer buffer = encodeRandomAreas({byteArea, floatArea});
    EXPECT_EQ(RandomAreaList::load(buffer).areas().size(), 2u);
    // Unlike decodeRandomAreas, which drops a trailing partial record, load gives no areas at all
    // when the size is not a whole number of records.
    EXPECT_TRUE(RandomAreaList::load(buffer + ByteBuffer("x")).areas().empty());
    EXPECT_TRUE(RandomAreaList::load(ByteBuffer()).areas().empty());

    // Columns are the row number (index + 1), start and end as eight upper-case hex digits, the
    // type name, min and max.
    const auto row = RandomAreaList::rowTexts(0, byteArea);
    EXPECT_EQ(row[0], QStringLiteral("1"));
    EXPECT_EQ(row[1], QStringLiteral("00000002"));
    EXPECT_EQ(row[2], QStringLiteral("0000001F"));
    EXPECT_EQ(row[3], QStringLiteral("BYTE"));
    EXPECT_EQ(row[4], QStringLiteral("1"));
    // 4000000000 read as a 32-bit signed value is 4000000000 - 4294967296 = -294967296.
    EXPECT_EQ(row[5], QStringLiteral("-294967296")); // above 2147483647 shows negative
    const auto floats = RandomAreaList::rowTexts(1, floatArea);
    EXPECT_EQ(floats[3], QStringLiteral("float(BE)"));
    // Float bounds are shown with six decimals.
    EXPECT_EQ(floats[4], QStringLiteral("1.000000"));
    EXPECT_EQ(floats[5], QStringLiteral("2.500000"));
}

TEST(RandomAreaList, DeleteSelectsTheRowAtItsPlaceOrTheNewLastRow)
{
    RandomAreaList list;
    for (std::uint32_t s : {0u, 10u, 20u})
        list.add(areaAt(s));
    // Each add selects the new row, so three adds leave row 2 selected.
    EXPECT_EQ(list.selected(), 2);
    EXPECT_TRUE(list.removeSelected());
    EXPECT_EQ(list.selected(), 1) << "the last of three removed: the new last row";
    list.select(0);
    EXPECT_TRUE(list.removeSelected());
    EXPECT_EQ(list.selected(), 0);
    // Removing row 0 shifts the rows up, so the area starting at 10 is now first.
    EXPECT_EQ(list.areas()[0].start, 10u);
    EXPECT_TRUE(list.removeSelected());
    EXPECT_EQ(list.selected(), -1) << "the only row removed: nothing selected";
    EXPECT_FALSE(list.removeSelected());
    // Storing an empty list gives an empty buffer.
    EXPECT_TRUE(list.store().isEmpty());
}

TEST(RandomAreaList, UpAndDownMoveTheSelectionWithTheRow)
{
    RandomAreaList list;
    for (std::uint32_t s : {0u, 10u, 20u})
        list.add(areaAt(s));
    // The last row cannot move down.
    EXPECT_FALSE(list.moveSelectedDown());
    // Moving up swaps rows 1 and 2, and the selection follows the row to index 1.
    EXPECT_TRUE(list.moveSelectedUp());
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(list.areas()[1].start, 20u);
    list.select(0);
    EXPECT_FALSE(list.moveSelectedUp());
    // -1 means no row is selected; moving and replacing then fail.
    list.select(-1);
    EXPECT_FALSE(list.moveSelectedDown());
    EXPECT_FALSE(list.replaceSelected(areaAt(99)));
    list.select(2);
    EXPECT_TRUE(list.replaceSelected(areaAt(99)));
    // Store writes the rows in list order, so the replaced area is the third record.
    EXPECT_EQ(decodeRandomAreas(list.store())[2].start, 99u);
}

TEST(RandomAreaForm, ChoosingATypeFillsItsFullRange)
{
    const struct
    {
        int type;
        const char* min;
        const char* max;
    } cases[] = {{RandomChar, "-128", "127"},
                 {RandomByte, "0", "255"},
                 {RandomShortBe, "-32768", "32767"},
                 {RandomWordLe, "0", "65535"},
                 {RandomLongLe, "-2147483648", "2147483647"},
                 {RandomUlongBe, "0", "4294967295"}};
    // A new form starts with char and its full range.
    RandomAreaForm form = RandomAreaForm::forNew();
    EXPECT_EQ(form.type, RandomChar);
    EXPECT_EQ(form.minText, QStringLiteral("-128"));
    for (const auto& c : cases) {
        form.chooseType(c.type);
        EXPECT_EQ(form.minText, QString::fromLatin1(c.min));
        EXPECT_EQ(form.maxText, QString::fromLatin1(c.max));
    }
    form.chooseType(RandomFloatLe);
    // The float minimum text is -FLT_MAX written out in full.
    EXPECT_TRUE(form.minText.startsWith(QStringLiteral("-340282346")));
    // The full ranges are valid as they are shown, also the long float texts.
    for (int type = 0; type < kRandomTypeCount; ++type) {
        form.chooseType(type);
        RandomArea area;
        EXPECT_EQ(form.store(area), RandomAreaForm::Error::None) << type;
    }
}

TEST(RandomAreaForm, ValidationMessagesAndClamps)
{
    using Error = RandomAreaForm::Error;
    const struct
    {
        const char* start;
        const char* end;
        int type;
        const char* min;
        const char* max;
        Error error;
        std::int64_t storedMin, storedMax;
    } cases[] = {
        {"10", "0F", RandomChar, "0", "1", Error::Address, 0, 0},
        {"0", "0", RandomChar, "5", "5", Error::Range, 0, 0},
        {"0", "G", RandomChar, "0", "1", Error::None, 0, 1}, // "G" reads as 0
        {"0", "1", RandomByte, "0", "300", Error::None, 0, 255},
        {"0", "1", RandomChar, "-500", "500", Error::None, -128, 127},
        {"0", "1", RandomShortLe, "-99999", "99999", Error::None, -32768, 32767},
        {"0", "1", RandomWordBe, "1", "70000", Error::None, 1, 65535},
        {"0", "1", RandomLongLe, " -7xyz", "+9", Error::None, -7, 9},
        {"0", "1", RandomUlongLe, "0", "99999999999", Error::None, 0, 4294967295},
        {"0", "1", RandomByte, "300", "400", Error::Range, 0, 0}, // 300 < 255 fails after clamp
        {"0", "1", RandomChar, "abc", "", Error::Range, 0, 0},
    };
    for (const auto& c : cases) {
        RandomAreaForm form{c.start, c.end, c.type, c.min, c.max};
        RandomArea area;
        // A known start shows whether a refused store wrote anything.
        area.start = 77;
        const Error error = form.store(area);
        EXPECT_EQ(error, c.error) << c.start << " " << c.end << " " << c.min << " " << c.max;
        if (error != Error::None) {
            EXPECT_EQ(area.start, 77u) << "a refused input changes nothing";
            continue;
        }
        const bool isSigned = randomTypeInfo(c.type)->bounds == RandomBounds::Signed;
        EXPECT_EQ(isSigned ? std::int64_t(area.signedMin) : std::int64_t(area.unsignedMin),
                  c.storedMin);
        EXPECT_EQ(isSigned ? std::int64_t(area.signedMax) : std::int64_t(area.unsignedMax),
                  c.storedMax);
        // For the bounds kind the type does not use, the pair reads zero after store.
        EXPECT_EQ(isSigned ? area.unsignedMax : std::uint32_t(area.signedMax), 0u)
            << "the other pairs are zero";
    }

    RandomAreaForm floats{"2", "5", RandomFloatBe, "1.0", "2.0"};
    RandomArea area;
    ASSERT_EQ(floats.store(area), Error::None);
    EXPECT_EQ(area.floatMin, 1.0f);
    EXPECT_EQ(area.floatMax, 2.0f);
    EXPECT_EQ(area.start, 2u);
    EXPECT_EQ(area.end, 5u);
    // Loading shows the stored float with six decimals.
    EXPECT_EQ(RandomAreaForm::load(area).minText, QStringLiteral("1.000000"));
    floats.maxText = "1.0";
    // Equal float bounds are refused as well.
    EXPECT_EQ(floats.store(area), Error::Range);
}
