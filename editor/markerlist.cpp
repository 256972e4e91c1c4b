/*
 * Implements the marker dialog's list, where each editing call works on the selected row, keeps
 * the selection inside the list and sets the modified flag. applyTo rebuilds the editor's markers
 * only when that flag is set. moveUp and moveDown check enabled first, so a swap never indexes
 * outside the vector.
 */
#include "editor/markerlist.h"

#include <utility>

namespace quellmar {

QString& markerFilePath()
{
    static QString path = QStringLiteral("default.mrk");
    return path;
}

bool MarkerList::enabled(MarkerButton button) const
{
    const bool rows = !m_markers.empty();
    const bool row = m_selected >= 0;
    switch (button) {
    case MarkerButton::Edit:
    case MarkerButton::Delete:
        return row;
    case MarkerButton::Up:
        return row && m_selected > 0;
    case MarkerButton::Down:
        return row && m_selected < rowCount() - 1;
    case MarkerButton::DeleteAll:
    case MarkerButton::Save:
        return rows;
    case MarkerButton::Load:
        return true;
    }
    return false;
}

void MarkerList::edit(const ByteBuffer& comment, ColorRef textColor, ColorRef backColor)
{
    if (m_selected < 0) return;
    Marker& m = m_markers[std::size_t(m_selected)];
    m.comment = comment;
    m.textColor = textColor;
    m.backColor = backColor;
    m_modified = true;
}

void MarkerList::remove()
{
    if (m_selected < 0) return;
    m_markers.erase(m_markers.begin() + m_selected);
    // Removing the last row selects the new last row: with 3 rows and row 2 selected, row 1
    // becomes selected; removing the only row leaves -1.
    if (m_selected >= rowCount()) m_selected = rowCount() - 1;
    m_modified = true;
}

void MarkerList::swap(int a, int b)
{
    std::swap(m_markers[std::size_t(a)], m_markers[std::size_t(b)]);
    // The selection follows the moved marker to its new row.
    m_selected = b;
    m_modified = true;
}

void MarkerList::moveUp()
{
    if (enabled(MarkerButton::Up)) swap(m_selected, m_selected - 1);
}

void MarkerList::moveDown()
{
    if (enabled(MarkerButton::Down)) swap(m_selected, m_selected + 1);
}

void MarkerList::clear()
{
    m_markers.clear();
    m_selected = -1;
    m_modified = true;
}

void MarkerList::loaded(std::vector<Marker> markers)
{
    m_markers = std::move(markers);
    m_selected = -1;
    m_modified = true;
}

bool MarkerList::applyTo(CHexEdit& editor) const
{
    if (!m_modified) return false;
    // Clearing before re-adding in list order makes removals and reordering reach the editor, not
    // only new or edited markers.
    editor.ClearMarkers();
    for (const Marker& m : m_markers)
        editor.AddMarker(m.start, m.length, m.textColor, m.backColor, m.comment);
    return true;
}

} // namespace quellmar
