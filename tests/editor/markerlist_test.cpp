/*
 * Tests MarkerList, the editable list of an editor's markers: which buttons are enabled for a
 * given row count and selection, how moves, edits and removals change the rows, the selection and
 * the modified flag, and when applyTo hands the list back to a CHexEdit. It also checks that
 * markerFilePath is one shared value that can be assigned and starts as default.mrk.
 */
#include "editor/markerlist.h"

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

Marker marker(std::int32_t start, ColorRef text, const char* comment)
{
    // Every test marker is two bytes long with a background of 0x00FFFFFF; only the start, the
    // text colour and the comment vary.
    return Marker{start, 2, text, 0x00FFFFFF, ByteBuffer(comment)};
}

std::vector<std::int32_t> starts(const MarkerList& list)
{
    std::vector<std::int32_t> out;
    for (const Marker& m : list.markers())
        out.push_back(m.start);
    return out;
}

} // namespace

TEST(MarkerList, ButtonsFollowTheRowsAndTheSelectedRow)
{
    using B = MarkerButton;
    const std::vector<B> all = {B::Edit, B::Delete, B::Up, B::Down, B::DeleteAll, B::Save, B::Load};
    struct Case
    {
        int rows;
        int selected;
        std::vector<B> enabled;
    };
    const Case cases[] = {
        {0, -1, {B::Load}},
        {2, -1, {B::DeleteAll, B::Save, B::Load}},
        {3, 0, {B::Edit, B::Delete, B::Down, B::DeleteAll, B::Save, B::Load}},
        {3, 1, all},
        {3, 2, {B::Edit, B::Delete, B::Up, B::DeleteAll, B::Save, B::Load}},
        {1, 0, {B::Edit, B::Delete, B::DeleteAll, B::Save, B::Load}},
    };
    for (const Case& c : cases) {
        std::vector<Marker> markers;
        for (int i = 0; i < c.rows; ++i)
            markers.push_back(marker(i, 0, "x"));
        MarkerList list(markers);
        list.select(c.selected);
        for (B b : all) {
            const bool expected =
                std::find(c.enabled.begin(), c.enabled.end(), b) != c.enabled.end();
            EXPECT_EQ(list.enabled(b), expected)
                << "rows " << c.rows << " selected " << c.selected << " button " << int(b);
        }
    }
}

TEST(MarkerList, EditingMovesAndRemovalsMarkTheListModified)
{
    MarkerList list({marker(0, 1, "a"), marker(10, 2, "b"), marker(20, 3, "c")});
    EXPECT_FALSE(list.modified());
    list.moveUp(); // no row selected: nothing happens
    EXPECT_FALSE(list.modified());

    list.select(0);
    list.moveDown();
    EXPECT_EQ(starts(list), (std::vector<std::int32_t>{10, 0, 20}));
    EXPECT_EQ(list.selected(), 1);
    EXPECT_TRUE(list.modified());

    // edit applies to the selected row, which is row 1 after the move, and sets its comment and
    // text colour.
    list.edit(ByteBuffer("new"), 7, 8);
    EXPECT_EQ(list.markers()[1].comment, ByteBuffer("new"));
    EXPECT_EQ(list.markers()[1].textColor, 7u);

    // Removing the last row selects the new last row; another row keeps its place.
    list.select(2);
    // Starts are now 10, 0, 20 with row 2 selected; removing it leaves 10, 0 and moves the
    // selection to row 1.
    list.remove();
    EXPECT_EQ(list.selected(), 1);
    list.select(0);
    list.remove();
    EXPECT_EQ(list.selected(), 0);
    EXPECT_EQ(starts(list), (std::vector<std::int32_t>{0}));
    // Removing the only remaining row leaves nothing to select, so the selection becomes -1.
    list.remove();
    EXPECT_EQ(list.selected(), -1);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(MarkerList, TheEditorTakesTheListOnlyWhenItChanged)
{
    CHexEdit editor;
    editor.SetData(ByteBuffer(32, '\0'));
    editor.AddMarker(0, 4, 1, 2, ByteBuffer("first"));
    editor.AddMarker(2, 4, 3, 4, ByteBuffer("second"));

    MarkerList unchanged(editor.markers());
    editor.AddMarker(30, 1, 5, 6, ByteBuffer("added meanwhile"));
    // This list was never changed, so applyTo returns false and the marker added in the meantime
    // stays in the editor.
    EXPECT_FALSE(unchanged.applyTo(editor));
    EXPECT_EQ(editor.markers().size(), 3u);

    // Moving the first row down: the first marker now wins where the two overlap, and its
    // colours are the ones offered next.
    MarkerList moved({editor.markers()[0], editor.markers()[1]});
    moved.select(0);
    moved.moveDown();
    EXPECT_TRUE(moved.applyTo(editor));
    ASSERT_EQ(editor.markers().size(), 2u);
    // After the move the list order is second, first. Byte 3 lies in both ranges (0-3 and 2-5),
    // and the entry earlier in the list answers for it. The colours of the last entry, 1 and 2,
    // are the ones offered next.
    EXPECT_EQ(editor.markerAt(3)->comment, ByteBuffer("second"));
    EXPECT_EQ(editor.lastMarkerText(), 1u);
    EXPECT_EQ(editor.lastMarkerBack(), 2u);

    // A failed load empties the list and still counts as a change: OK removes every marker.
    MarkerList failed(editor.markers());
    failed.loaded({});
    EXPECT_TRUE(failed.applyTo(editor));
    EXPECT_TRUE(editor.markers().empty());
}

TEST(MarkerList, TheMarkerFilePathStartsAsDefaultAndIsShared)
{
    // The path is stored in one shared place: an assignment through the returned reference is seen
    // by the next call, which is why the test restores the default for tests that run after it.
    EXPECT_EQ(markerFilePath(), QStringLiteral("default.mrk"));
    markerFilePath() = QStringLiteral("/tmp/x.mrk");
    EXPECT_EQ(markerFilePath(), QStringLiteral("/tmp/x.mrk"));
    markerFilePath() = QStringLiteral("default.mrk");
}
