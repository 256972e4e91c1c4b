#pragma once
// The hex edit model: the bytes of one editor with its caret, nibble, selection, insert and
// overwrite mode, undo and redo history, markers and highlight, and the rules that turn keys,
// typed characters, mouse positions and clipboard blocks into changes. The window that shows it
// (gui/hexedit) only converts pixels and key events and paints what this model says.

#include "editor/hexlayout.h"
#include "editor/markers.h"
#include "editor/sharedbytes.h"
#include "editor/textcodec.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace quellmar {

enum UndoKind : std::int32_t {
    UndoInsert = 1,    // bytes were inserted
    UndoOverwrite = 2, // bytes were overwritten; `bytes` holds them as they were
    UndoDelete = 3,    // bytes were removed; `bytes` holds them
};

struct UndoRecord
{
    std::int32_t position = 0; // where the change happened and where the caret goes on replay
    std::int32_t kind = UndoInsert;
    std::int32_t length = 0;
    ByteBuffer bytes;
    friend bool operator==(const UndoRecord&, const UndoRecord&) = default;
};

// Each history keeps at most this many records; the oldest goes first.
constexpr std::size_t kUndoLimit = 999;

// The two clipboard blocks of a copy: the program's own "BinaryData" (a 32-bit little-endian
// count, then the bytes) and plain text (the same raw bytes and a zero byte).
struct ClipboardBlocks
{
    std::optional<ByteBuffer> binaryData;
    std::optional<ByteBuffer> text;
};
inline constexpr char kBinaryDataMimeType[] = "application/x-quellmar-binarydata";

ClipboardBlocks clipboardBlocksOf(const ByteBuffer& bytes);
// The bytes a paste inserts: "BinaryData" first (a count beyond the block is cut to the bytes
// the block holds), else the text without its terminating zero. nullopt: neither block.
std::optional<ByteBuffer> bytesOfClipboard(const ClipboardBlocks& blocks);

// Where copies go and pastes come from; the window gives the desktop's clipboard.
class HexClipboard
{
public:
    virtual ~HexClipboard() = default;
    virtual bool put(const ClipboardBlocks& blocks) = 0; // false: the clipboard is not available
    virtual ClipboardBlocks get() const = 0;
    virtual bool hasData() const = 0;
};

enum class HexKey {
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Insert,
    Delete,
    Backspace,
    A,
    C,
    V,
    X,
    Y,
    Z
};

struct Selection
{
    qsizetype start = -1; // inclusive; both -1 when there is none
    qsizetype end = -1;
    bool empty() const { return start == -1; }
    friend bool operator==(const Selection&, const Selection&) = default;
};

class CHexEdit
{
public:
    explicit CHexEdit(std::shared_ptr<SharedBytes> buffer = std::make_shared<SharedBytes>());

    // --- the owner's operations ---
    void SetData(const ByteBuffer& bytes); // one undoable change; caret, scroll to 0
    ByteBuffer GetData() const { return m_buffer->data(); }
    qsizetype size() const { return m_buffer->size(); }
    const std::shared_ptr<SharedBytes>& buffer() const { return m_buffer; }
    // Another thread replaced the buffer (SharedBytes::setData): the change enters the history
    // as SetData's would, and caret, selection and scroll start again at 0.
    void takeReplacement(const ByteBuffer& before, const ByteBuffer& now);
    void SetEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }

    bool Undo();
    bool Redo();
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    void ClearUndoHistory() { m_undo.clear(); }
    const std::deque<UndoRecord>& undoStack() const { return m_undo; }
    const std::deque<UndoRecord>& redoStack() const { return m_redo; }

    bool HasSelection() const { return !m_selection.empty(); }
    Selection selection() const { return m_selection; }
    void SelectAll();

    void setClipboard(HexClipboard* clipboard) { m_clipboard = clipboard; }
    bool Copy();
    bool Cut();
    bool Paste();
    bool CanPaste() const;

    void AddMarker(std::int32_t start, std::int32_t length, ColorRef textColor, ColorRef backColor,
                   const ByteBuffer& comment);
    void ClearMarkers() { m_markers.clear(); }
    int CountMarkersInRange(std::int32_t start, std::int32_t length) const;
    int DeleteMarkersInRange(std::int32_t start, std::int32_t length);
    void LoadMarkers(const ByteBuffer& array);
    const std::vector<Marker>& markers() const { return m_markers; }
    ColorRef lastMarkerText() const { return m_lastMarkerText; }
    ColorRef lastMarkerBack() const { return m_lastMarkerBack; }
    // The first marker in list order that covers `position`, or null.
    const Marker* markerAt(qsizetype position) const;

    void SetHighlight(qsizetype start, qsizetype length);
    void ClearHighlight() { m_highlightStart = m_highlightLength = -1; }
    bool isHighlighted(qsizetype position) const;

    qsizetype Caret() const { return m_caret; }
    int nibble() const { return m_nibble; }
    bool inHexArea() const { return m_inHexArea; }
    bool insertMode() const { return m_insertMode; }
    int charCode() const { return m_charCode; }
    void setCharCode(int code) { m_charCode = code; }

    // --- typing ---
    bool typeHexDigit(char32_t digit);            // hex area only
    bool typeCharacter(char32_t character);       // character area only, code 32..255
    bool typeInputMethodChar(std::uint16_t sjis); // a Shift-JIS character, high byte first
    // A key of the key table; false when it does nothing.
    bool pressKey(HexKey key, bool shift, bool ctrl);

    // --- the view's geometry and scrolling ---
    void setLayout(const HexLayout& layout) { m_layout = layout; }
    const HexLayout& layout() const { return m_layout; }
    void setVisible(int rows, int columns);
    int visibleRows() const { return m_visibleRows; }
    int visibleColumns() const { return m_visibleColumns; }
    qsizetype topByte() const { return m_topByte; }
    int scrollColumn() const { return m_scrollColumn; }
    qsizetype totalLines() const { return size() / kBytesPerLine + 1; }
    // Clamps and aligns; the vertical scroll bar's range.
    void scrollToLine(qsizetype line);
    void scrollToColumn(int column);
    bool keepCaretVisible();
    void move(qsizetype dx, qsizetype dy);

    // --- the mouse, in text cells: `row` counts from the top of the view (the header
    // included) ---
    struct Hit
    {
        qsizetype byte = 0;
        int nibble = 0;
        bool hexArea = true;
    };
    std::optional<Hit> hitTest(int column, int row) const;
    void mousePress(int column, int row, bool shift);
    void mouseMove(int column, int row, bool samePointAsPress);
    void mouseRelease(int column, int row);
    void mouseDoubleClick(int column, int row);
    bool dragging() const { return m_dragging; }
    bool dragSelecting() const { return m_dragSelecting; }
    void extendSelectionTo(int column, int row);
    // The caret's cell (column, row from the top of the view with the header counted), as
    // drawn: right after the last selected byte when the caret follows a selection.
    std::pair<int, qsizetype> caretCell() const;

    // Counts every change of the bytes; views cache what they derive from them.
    std::uint64_t revision() const { return m_revision; }

private:
    enum class Prepared { Refused, Inserted, InPlace };

    void record(std::int32_t kind, qsizetype position, qsizetype length, bool newAction);
    void push(std::deque<UndoRecord>& stack, UndoRecord record);
    bool replay(std::deque<UndoRecord>& from, std::deque<UndoRecord>& to);
    Prepared prepareTypedUnit();
    bool storeTypedUnit(std::uint8_t byte, bool highNibbleOnly, bool lowNibble);
    qsizetype insertRun(const ByteBuffer& bytes); // the bytes written
    void deleteSelection();
    void zeroSelection();
    void deleteKey();
    void backspaceKey();
    bool moveKey(HexKey key, bool shift, bool ctrl);
    void extendSelection(qsizetype before, qsizetype after);
    void setHit(const Hit& hit);
    void changed() { ++m_revision; }

    std::shared_ptr<SharedBytes> m_buffer;
    HexClipboard* m_clipboard = nullptr;
    qsizetype m_caret = 0;
    int m_nibble = 0;
    Selection m_selection;
    bool m_inHexArea = true;
    bool m_insertMode = true;
    bool m_editable = true;
    std::deque<UndoRecord> m_undo;
    std::deque<UndoRecord> m_redo;
    std::vector<Marker> m_markers;
    ColorRef m_lastMarkerText = 0x000000FF;
    ColorRef m_lastMarkerBack = 0x00CCCCEE;
    qsizetype m_highlightStart = -1;
    qsizetype m_highlightLength = -1;
    int m_charCode = CharShiftJis;

    HexLayout m_layout;
    int m_visibleRows = 1;
    int m_visibleColumns = 80;
    qsizetype m_topByte = 0;
    int m_scrollColumn = 0;

    bool m_dragging = false;
    bool m_dragSelecting = false;
    qsizetype m_anchor = 0;
    std::uint64_t m_revision = 0;
};

} // namespace quellmar
