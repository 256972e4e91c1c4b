#pragma once
// The marker information dialog's list: a copy of an editor's markers that the user edits,
// reorders, empties, loads and saves; the editor takes it back only when something changed.

#include "editor/hexedit.h"
#include "editor/markers.h"

#include <QString>

#include <vector>

namespace quellmar {

// The initial file name of the marker file dialogs: one for the program run, replaced by every
// path chosen in them.
QString& markerFilePath();

enum class MarkerButton { Edit, Delete, Up, Down, DeleteAll, Save, Load };

class MarkerList
{
public:
    explicit MarkerList(std::vector<Marker> markers = {}) : m_markers(std::move(markers)) {}

    const std::vector<Marker>& markers() const { return m_markers; }
    int rowCount() const { return int(m_markers.size()); }
    int selected() const { return m_selected; } // -1: no row
    void select(int row) { m_selected = row >= 0 && row < rowCount() ? row : -1; }
    bool modified() const { return m_modified; }
    bool enabled(MarkerButton button) const;

    // Each works on the selected row (nothing without one) and sets modified.
    void edit(const ByteBuffer& comment, ColorRef textColor, ColorRef backColor);
    void remove(); // the row now at the same place, or the new last row, becomes selected
    void moveUp();
    void moveDown();
    void clear();
    // A marker file was read (`markers` holds what was read, nothing after a failure).
    void loaded(std::vector<Marker> markers);

    // OK: when modified, the editor's markers become the list (added in order, so the last
    // row's colours are offered next). True when the editor was changed.
    bool applyTo(CHexEdit& editor) const;

private:
    void swap(int a, int b);

    std::vector<Marker> m_markers;
    int m_selected = -1;
    bool m_modified = false;
};

} // namespace quellmar
