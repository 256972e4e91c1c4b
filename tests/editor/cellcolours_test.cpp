#include "editor/cellcolours.h"

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

constexpr ColorRef kText = 0x000000;
constexpr ColorRef kBack = 0xFFFFFF;
constexpr ColorRef kHighlight = 0x8888FF;
constexpr ColorRef kMarkText = 0x0000FF;
constexpr ColorRef kMarkBack = 0xCCCCEE;

const CellDesign kDesign{kText, kBack, kHighlight};

} // namespace

// One fixture for every case: markers on bytes 4-7 and 12-13, a search hit on 6-9, a selection
// of 2-6.
TEST(CellColours, HighlightWinsThenMarkerThenTheSelectionSwapsTheColours)
{
    CHexEdit edit;
    edit.SetData(ByteBuffer(32, 'a'));
    edit.setVisible(4, 80);
    edit.AddMarker(4, 4, kMarkText, kMarkBack, {});
    edit.AddMarker(12, 2, kMarkText, kMarkBack, {});
    edit.SetHighlight(6, 4);
    edit.pressKey(HexKey::Right, false, false);
    edit.pressKey(HexKey::Right, false, false);
    for (int i = 0; i < 5; ++i)
        edit.pressKey(HexKey::Right, true, false);
    ASSERT_EQ(edit.selection(), (Selection{2, 6}));

    const struct
    {
        qsizetype position;
        ColorRef text;
        ColorRef back;
    } cases[] = {
        {0, kText, kBack},          // plain
        {2, kBack, kText},          // selected: swapped
        {4, kMarkBack, kMarkText},  // marked and selected: the marker's colours swapped
        {6, kText, kHighlight},     // hit, marked and selected: the hit alone
        {7, kText, kHighlight},     // hit and marked: the hit
        {8, kText, kHighlight},     // hit
        {12, kMarkText, kMarkBack}, // marked
        {31, kText, kBack},         // the last byte
        {32, kText, kBack},         // past the end: plain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const CellColours colours = cellColours(edit, c.position, kDesign, false);
        EXPECT_EQ(colours.text, c.text);
        EXPECT_EQ(colours.back, c.back);
        EXPECT_EQ(colours.shadow, ShadowCaret::None);
    }
    // The top byte of a colour is no part of it.
    const CellColours top = cellColours(edit, 0, CellDesign{0xFF000010, 0xAA123456, 0}, false);
    EXPECT_EQ(top.text, 0x000010u);
    EXPECT_EQ(top.back, 0x123456u);
    EXPECT_TRUE(top.sameColours(cellColours(edit, 1, CellDesign{0x10, 0x123456, 0}, false)));
}

TEST(CellColours, TheShadowCaretMarksTheCaretByteInTheOtherColumnWhileFocused)
{
    const struct
    {
        const char* name;
        bool charArea; // the caret in the character column
        bool focused;
        bool showAscii;
        ShadowCaret expected;
    } cases[] = {
        {"hex caret", false, true, true, ShadowCaret::UnderChar},
        {"character caret", true, true, true, ShadowCaret::UnderHex},
        {"no focus", false, false, true, ShadowCaret::None},
        {"no character column", false, true, false, ShadowCaret::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHexEdit edit;
        edit.SetData(ByteBuffer(32, 'a'));
        edit.setLayout(HexLayout::of(hexLayoutSettings(c.showAscii, true, 8, 1, true), 32));
        edit.setVisible(4, 80);
        const int column = c.charArea ? edit.layout().charColumn(3) : edit.layout().hexColumn(3);
        edit.mousePress(column, 1, false);
        edit.mouseRelease(column, 1);
        ASSERT_EQ(edit.Caret(), 3);
        ASSERT_EQ(edit.inHexArea(), !c.charArea);
        const CellColours caret =
            cellColours(edit, 3, CellDesign{kText, 0x00FF8000, kHighlight}, c.focused);
        EXPECT_EQ(caret.shadow, c.expected);
        if (c.expected != ShadowCaret::None) {
            EXPECT_EQ(caret.shadowColour, 0x00007FFFu);
        }
        // The caret's shadow leaves the byte's own colours alone; other bytes have none.
        EXPECT_EQ(caret.text, kText);
        EXPECT_EQ(caret.back, 0x00FF8000u);
        EXPECT_EQ(cellColours(edit, 4, kDesign, c.focused).shadow, ShadowCaret::None);
    }
}
