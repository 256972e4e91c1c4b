/*
 * Implements the editor model's operations on a shared byte buffer. Edits go through SharedBytes
 * edit/read callbacks, record undo entries, bump the revision through changed(), and then fix up
 * caret, nibble, selection, layout and scroll. Keys, typed digits and characters, input-method
 * characters, pastes and mouse positions all reduce to a few primitives (prepareTypedUnit,
 * insertRun, deleteSelection, zeroSelection), which follow insert versus overwrite mode. Undo and
 * redo share one replay routine that applies a record and pushes its inverse onto the other stack.
 * Selections are inclusive byte ranges, and the caret may sit at size(), one past the last byte;
 * keepCaretVisible clamps it there and scrolls.
 */
#include "editor/hexedit.h"

#include <algorithm>
#include <cstring>

namespace quellmar {

namespace {

ByteBuffer twoBytes(std::uint8_t first, std::uint8_t second)
{
    const char bytes[2] = {char(first), char(second)};
    return ByteBuffer(bytes, 2);
}

// Value of a hex digit in either case, or -1 for anything else, which typeHexDigit treats as a
// refusal.
int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    return -1;
}

} // namespace

// Builds both clipboard forms from the same bytes: the binary block is 4 + n bytes with the count
// in its first four, and the text block is n + 1 bytes ending in a zero. The cast cuts the count
// to 32 bits.
ClipboardBlocks clipboardBlocksOf(const ByteBuffer& bytes)
{
    ClipboardBlocks blocks;
    ByteBuffer binary(4 + bytes.size(), '\0');
    writeLe32(binary.data(), std::uint32_t(bytes.size()));
    std::memcpy(binary.data() + 4, bytes.constData(), std::size_t(bytes.size()));
    blocks.binaryData = std::move(binary);
    ByteBuffer text = bytes;
    text.append('\0');
    blocks.text = std::move(text);
    return blocks;
}

std::optional<ByteBuffer> bytesOfClipboard(const ClipboardBlocks& blocks)
{
    if (blocks.binaryData && blocks.binaryData->size() >= 4) {
        const ByteBuffer& block = *blocks.binaryData;
        // Example: a 10-byte block whose count says 100 holds 6 bytes, so 6 are returned; a count
        // of 3 returns only the first 3 of them.
        const qsizetype held = block.size() - 4;
        const auto count = qsizetype(readLe32(block.constData()));
        return block.mid(4, std::min(count, held));
    }
    if (blocks.text) {
        // The block's own zero ends it; text from other programs may come without one.
        const ByteBuffer& text = *blocks.text;
        return text.endsWith('\0') ? text.first(text.size() - 1) : text;
    }
    return std::nullopt;
}

// A null buffer is replaced by an empty one, so m_buffer is not null afterwards; the layout starts
// as that of empty data with default settings.
CHexEdit::CHexEdit(std::shared_ptr<SharedBytes> buffer) : m_buffer(std::move(buffer))
{
    if (!m_buffer) m_buffer = std::make_shared<SharedBytes>();
    m_layout = HexLayout::of(HexLayoutSettings{}, 0);
}

// --- history ---

void CHexEdit::push(std::deque<UndoRecord>& stack, UndoRecord record)
{
    // Bounded history: past kUndoLimit records, the oldest at the front are dropped and can no
    // longer be undone.
    stack.push_back(std::move(record));
    while (stack.size() > kUndoLimit)
        stack.pop_front();
}

// Captures the bytes at [position, position + length) for Overwrite and Delete records, so for
// those kinds it must run before the buffer changes. An Insert record needs only its span, because
// replaying it just removes that span. A new action clears the redo stack.
void CHexEdit::record(std::int32_t kind, qsizetype position, qsizetype length, bool newAction)
{
    UndoRecord r{std::int32_t(position), kind, std::int32_t(length), {}};
    if (kind != UndoInsert)
        r.bytes = m_buffer->read([&](const ByteBuffer& b) { return b.mid(position, length); });
    push(m_undo, std::move(r));
    if (newAction) m_redo.clear();
}

// Undo and Redo in one: pops the newest record of `from`, applies it, and pushes onto `to` the
// record that reverses what was just done. Insert records remove their span and become Delete
// records holding the removed bytes. Overwrite records swap old and current bytes. Delete records
// reinsert their bytes and become Insert records.
bool CHexEdit::replay(std::deque<UndoRecord>& from, std::deque<UndoRecord>& to)
{
    if (!m_editable || from.empty()) return false;
    UndoRecord r = std::move(from.back());
    from.pop_back();
    const qsizetype pos = r.position;
    const qsizetype len = r.length;
    // Each case checks that the record's span still lies inside the data; if it does not, nothing
    // is pushed to `to`.
    const bool fits = m_buffer->edit([&](ByteBuffer& b) {
        UndoRecord inverse{r.position, r.kind, r.length, {}};
        switch (r.kind) {
        case UndoInsert:
            if (pos < 0 || len < 0 || pos + len > b.size()) return false;
            inverse.kind = UndoDelete;
            inverse.bytes = b.mid(pos, len);
            b.remove(pos, len);
            break;
        case UndoOverwrite:
            if (pos < 0 || pos + r.bytes.size() > b.size()) return false;
            inverse.bytes = b.mid(pos, r.bytes.size());
            b.replace(pos, r.bytes.size(), r.bytes);
            break;
        case UndoDelete:
            if (pos < 0 || pos > b.size()) return false;
            inverse.kind = UndoInsert;
            b.insert(pos, r.bytes);
            break;
        default:
            return false;
        }
        push(to, std::move(inverse));
        return true;
    });
    if (!fits) return false; // a record that no longer fits the data is dropped
    changed();
    // The caret goes to the start of the replayed span, with the selection cleared.
    m_caret = pos;
    m_nibble = 0;
    m_selection = {};
    keepCaretVisible();
    return true;
}

bool CHexEdit::Undo()
{
    return replay(m_undo, m_redo);
}

bool CHexEdit::Redo()
{
    return replay(m_redo, m_undo);
}

// Stored as two records: a Delete holding the old bytes, read before the buffer is replaced, then
// an Insert of the new length. Undo pops the Insert first (removing the new bytes) and then the
// Delete (restoring the old ones), so a full revert takes two Undo calls. Empty old or new data
// skips its record.
void CHexEdit::SetData(const ByteBuffer& bytes)
{
    const qsizetype old = size();
    if (old > 0) record(UndoDelete, 0, old, true);
    if (!bytes.isEmpty()) push(m_undo, UndoRecord{0, UndoInsert, std::int32_t(bytes.size()), {}});
    m_redo.clear();
    m_buffer->edit([&](ByteBuffer& b) { b = bytes; });
    changed();
    m_caret = 0;
    m_nibble = 0;
    m_topByte = 0;
    m_selection = {};
    // The layout is rebuilt because HexLayout::of widens the address column for large data.
    m_layout = HexLayout::of(m_layout.settings, size());
}

// Makes the same record pair as SetData. The buffer already holds `now`, so the old bytes come
// from `before` instead of being read, and the buffer itself is not touched here.
void CHexEdit::takeReplacement(const ByteBuffer& before, const ByteBuffer& now)
{
    if (!before.isEmpty())
        push(m_undo, UndoRecord{0, UndoDelete, std::int32_t(before.size()), before});
    if (!now.isEmpty()) push(m_undo, UndoRecord{0, UndoInsert, std::int32_t(now.size()), {}});
    m_redo.clear();
    changed();
    m_caret = 0;
    m_nibble = 0;
    m_topByte = 0;
    m_selection = {};
    m_layout = HexLayout::of(m_layout.settings, size());
}

// --- selection and clipboard ---

void CHexEdit::SelectAll()
{
    // Empty data leaves the selection unchanged. Otherwise everything is selected inclusively and
    // the caret goes to the start, not after the selection.
    const qsizetype n = size();
    if (n == 0) return;
    m_selection = {0, n - 1};
    m_caret = 0;
}

bool CHexEdit::Copy()
{
    if (!HasSelection() || !m_clipboard) return false;
    // Selection ends are inclusive, so {2,5} copies 4 bytes.
    const ByteBuffer bytes = m_buffer->read([&](const ByteBuffer& b) {
        return b.mid(m_selection.start, m_selection.end - m_selection.start + 1);
    });
    return m_clipboard->put(clipboardBlocksOf(bytes));
}

bool CHexEdit::Cut()
{
    if (!m_editable || !HasSelection()) return false;
    // The selection goes only once its bytes are safely on the clipboard.
    if (!Copy()) return false;
    // Overwrite mode cannot shrink the data, so a cut there zeroes the selected bytes instead of
    // removing them.
    if (m_insertMode)
        deleteSelection();
    else
        zeroSelection();
    return true;
}

bool CHexEdit::Paste()
{
    if (!m_editable || !m_clipboard) return false;
    const auto bytes = bytesOfClipboard(m_clipboard->get());
    if (!bytes || bytes->isEmpty()) return false;
    // insertRun replaces any selection, and the caret stays at the start of the pasted run.
    insertRun(*bytes);
    return true;
}

bool CHexEdit::CanPaste() const
{
    return m_clipboard && m_clipboard->hasData();
}

// --- markers and highlight ---

void CHexEdit::AddMarker(std::int32_t start, std::int32_t length, ColorRef textColor,
                         ColorRef backColor, const ByteBuffer& comment)
{
    // Markers are appended with no merging or overlap check; the colours are also kept as the last
    // ones used.
    m_markers.push_back(Marker{start, length, textColor, backColor, comment});
    m_lastMarkerText = textColor;
    m_lastMarkerBack = backColor;
}

namespace {

// The marker covers the inclusive span [s, e] and the query the range [a, b]. They overlap when
// either query end lies in the marker or the marker lies inside the query. Example: start 10,
// length 5 covers 10..14; the range 12..20 matches through a, and 0..9 matches nothing. 64-bit
// sums keep start + length from overflowing.
bool overlaps(const Marker& m, qint64 a, qint64 b)
{
    const qint64 s = m.start;
    const qint64 e = qint64(m.start) + m.length - 1;
    return (s <= a && a <= e) || (s <= b && b <= e) || (a <= s && e <= b);
}

} // namespace

int CHexEdit::CountMarkersInRange(std::int32_t start, std::int32_t length) const
{
    // Inclusive end of the queried range, computed in 64 bits.
    const qint64 b = qint64(start) + length - 1;
    return int(std::count_if(m_markers.begin(), m_markers.end(),
                             [&](const Marker& m) { return overlaps(m, start, b); }));
}

int CHexEdit::DeleteMarkersInRange(std::int32_t start, std::int32_t length)
{
    const qint64 b = qint64(start) + length - 1;
    const auto removed =
        std::erase_if(m_markers, [&](const Marker& m) { return overlaps(m, start, b); });
    return int(removed);
}

void CHexEdit::LoadMarkers(const ByteBuffer& array)
{
    // Replaces the whole marker list with the decoded one; markers added earlier are dropped.
    m_markers = decodeMarkerArray(array).markers;
}

const Marker* CHexEdit::markerAt(qsizetype position) const
{
    for (const Marker& m : m_markers) {
        // Markers with a negative start or length never match.
        if (m.start < 0 || m.length < 0) continue;
        // Half-open span: start 10 with length 5 covers 10 through 14.
        if (position >= m.start && position < qint64(m.start) + m.length) return &m;
    }
    return nullptr;
}

void CHexEdit::SetHighlight(qsizetype start, qsizetype length)
{
    m_highlightStart = start;
    m_highlightLength = length;
}

bool CHexEdit::isHighlighted(qsizetype position) const
{
    // A cleared highlight has start -1 and matches nothing; otherwise the span is half-open.
    return m_highlightStart >= 0 && position >= m_highlightStart &&
           position < m_highlightStart + m_highlightLength;
}

// --- editing ---

CHexEdit::Prepared CHexEdit::prepareTypedUnit()
{
    // Makes room for one typed byte at the caret and reports how. Refused: overwrite mode has no
    // byte to overwrite at the end of the data. Inserted: a zero placeholder byte went in at the
    // caret. InPlace: the byte at the caret is to be changed.
    const qsizetype n = size();
    auto insertZero = [&] {
        m_buffer->edit([&](ByteBuffer& b) { b.insert(m_caret, '\0'); });
        changed();
    };
    if (!HasSelection()) {
        if (m_caret >= n) {
            if (!m_insertMode) return Prepared::Refused;
            m_caret = n;
            insertZero();
            return Prepared::Inserted;
        }
        // At nibble 0 a new byte starts. At nibble 1 the high digit of this byte was just typed,
        // so the low digit edits the same byte instead of inserting another.
        if (m_insertMode && m_nibble == 0) {
            insertZero();
            return Prepared::Inserted;
        }
        return Prepared::InPlace;
    }
    // A selection is always replaced. In insert mode it is removed and a placeholder inserted; in
    // overwrite mode it is zeroed. Both leave the caret at the selection's start.
    m_nibble = 0;
    if (m_insertMode) {
        deleteSelection();
        insertZero();
        return Prepared::Inserted;
    }
    zeroSelection();
    return Prepared::InPlace;
}

bool CHexEdit::typeHexDigit(char32_t digit)
{
    const int value = hexValue(digit);
    // Digits are refused outside the hex area and during a mouse drag.
    if (!m_editable || m_dragging || value < 0 || !m_inHexArea) return false;
    const Prepared prepared = prepareTypedUnit();
    if (prepared == Prepared::Refused) return false;
    // An Inserted record stores only a span, so the placeholder already being there does no harm;
    // an InPlace record captures the byte before it changes. In insert mode, one byte typed as two
    // digits leaves an Insert and then an Overwrite record, undone in two steps.
    if (prepared == Prepared::Inserted)
        record(UndoInsert, m_caret, 1, true);
    else
        record(UndoOverwrite, m_caret, 1, true);
    m_buffer->edit([&](ByteBuffer& b) {
        auto byte = std::uint8_t(b[m_caret]);
        // Example: byte 0x00 and digit A at nibble 0 give 0xA0; then digit 5 at nibble 1 gives
        // 0xA5, and the caret moves to the next byte.
        byte = m_nibble == 0 ? std::uint8_t((byte & 0x0F) | (value << 4))
                             : std::uint8_t((byte & 0xF0) | value);
        b[m_caret] = char(byte);
    });
    changed();
    if (++m_nibble == 2) {
        ++m_caret;
        m_nibble = 0;
    }
    keepCaretVisible();
    return true;
}

bool CHexEdit::typeCharacter(char32_t character)
{
    // Only codes 32 to 255 fit in one byte here. Control characters and wider code points are
    // refused, as is typing while in the hex area.
    if (!m_editable || m_dragging || m_inHexArea || character < 32 || character > 0xFF)
        return false;
    const Prepared prepared = prepareTypedUnit();
    if (prepared == Prepared::Refused) return false;
    if (prepared == Prepared::Inserted)
        record(UndoInsert, m_caret, 1, true);
    else
        record(UndoOverwrite, m_caret, 1, true);
    m_buffer->edit([&](ByteBuffer& b) { b[m_caret] = char(character); });
    changed();
    ++m_caret;
    m_nibble = 0;
    keepCaretVisible();
    return true;
}

bool CHexEdit::typeInputMethodChar(std::uint16_t sjis)
{
    if (!m_editable || m_dragging) return false;
    // A zero high byte marks a single-byte Shift-JIS character.
    const auto high = std::uint8_t(sjis >> 8);
    const auto low = std::uint8_t(sjis & 0xFF);
    ByteBuffer bytes;
    const bool doubleByte = high != 0;
    switch (m_charCode) {
    // JIS output exists only for double-byte characters; single-byte ones are refused.
    case CharJis:
        if (!doubleByte) return false;
        {
            const BytePair p = sjisToJis({high, low});
            bytes = twoBytes(p.first, p.second);
        }
        break;
    case CharEuc:
        if (doubleByte) {
            const BytePair p = sjisToEuc({high, low});
            bytes = twoBytes(p.first, p.second);
        } else if (isHalfWidthKana(low)) {
            bytes = twoBytes(kEucSingleShift, low);
        } else {
            bytes = ByteBuffer(1, char(low));
        }
        break;
    case CharUtf8:
        // Double-byte characters and half-width kana are converted from Shift-JIS to UTF-8, and a
        // failed conversion refuses the character without any change. Other single bytes are
        // written as they are.
        if (doubleByte || isHalfWidthKana(low)) {
            const ByteBuffer sjisBytes =
                doubleByte ? twoBytes(high, low) : ByteBuffer(1, char(low));
            const auto utf8 = sjisToUtf8(std::string_view(sjisBytes.constData(), sjisBytes.size()));
            if (!utf8) return false;
            bytes = *utf8;
        } else {
            bytes = ByteBuffer(1, char(low));
        }
        break;
    default:
        // Any other code writes the Shift-JIS bytes unchanged.
        bytes = doubleByte ? twoBytes(high, low) : ByteBuffer(1, char(low));
        break;
    }
    // The caret moves over what was written (overwrite mode may write less than it got).
    m_caret += insertRun(bytes);
    m_nibble = 0;
    keepCaretVisible();
    return true;
}

// Writes a run at the caret according to the mode and returns how many bytes were written. The
// caret is left at the start of the run for callers to move.
qsizetype CHexEdit::insertRun(const ByteBuffer& bytes)
{
    qsizetype len = bytes.size();
    if (len == 0) return 0;
    if (m_insertMode) {
        // A selection is removed first, which moves the caret to its start, so the run takes its
        // place.
        if (HasSelection()) deleteSelection();
        m_buffer->edit([&](ByteBuffer& b) { b.insert(m_caret, bytes); });
        record(UndoInsert, m_caret, len, true);
    } else {
        // In overwrite mode the run starts at the selection and is cut to its length. It is then
        // cut to the bytes left before the end: with 10 bytes and the caret at 8, a 5-byte run
        // writes only its first 2.
        if (HasSelection()) {
            m_caret = m_selection.start;
            len = std::min(len, m_selection.end - m_selection.start + 1);
            m_selection = {};
        }
        len = std::min(len, size() - m_caret);
        // At the end of the data nothing can be overwritten, so 0 is returned and no record is
        // made.
        if (len <= 0) return 0;
        // Recorded before the replace, so the record holds the overwritten bytes.
        record(UndoOverwrite, m_caret, len, true);
        m_buffer->edit([&](ByteBuffer& b) { b.replace(m_caret, len, bytes.first(len)); });
    }
    changed();
    m_nibble = 0;
    m_layout = HexLayout::of(m_layout.settings, size());
    return len;
}

void CHexEdit::deleteSelection()
{
    if (!HasSelection()) return;
    // Inclusive selection: {4,7} removes 4 bytes from offset 4 and leaves the caret at 4.
    const qsizetype s = m_selection.start;
    const qsizetype len = m_selection.end - s + 1;
    m_caret = s;
    // Recorded before removal, so the Delete record holds the removed bytes.
    record(UndoDelete, s, len, true);
    m_buffer->edit([&](ByteBuffer& b) { b.remove(s, len); });
    changed();
    m_selection = {};
    m_layout = HexLayout::of(m_layout.settings, size());
    keepCaretVisible();
}

void CHexEdit::zeroSelection()
{
    if (!HasSelection()) return;
    const qsizetype s = m_selection.start;
    const qsizetype len = m_selection.end - s + 1;
    m_caret = s;
    // Zeroing keeps the size, so unlike deleteSelection the layout is not rebuilt.
    record(UndoOverwrite, s, len, true);
    m_buffer->edit([&](ByteBuffer& b) { std::memset(b.data() + s, 0, std::size_t(len)); });
    changed();
    m_selection = {};
    m_nibble = 0;
}

void CHexEdit::deleteKey()
{
    // In overwrite mode Delete only zeroes a selection; without one it does nothing.
    if (!m_insertMode) {
        zeroSelection();
        return;
    }
    if (HasSelection()) {
        deleteSelection();
        return;
    }
    // In insert mode Delete removes the byte under the caret and the caret stays put. At the end
    // of the data there is no byte to remove.
    if (m_caret >= size()) return;
    record(UndoDelete, m_caret, 1, true);
    m_buffer->edit([&](ByteBuffer& b) { b.remove(m_caret, 1); });
    changed();
    m_nibble = 0;
    m_layout = HexLayout::of(m_layout.settings, size());
}

void CHexEdit::backspaceKey()
{
    // Backspace does nothing in overwrite mode. In insert mode it removes a selection or the byte
    // before the caret, and nothing at offset 0.
    if (!m_insertMode) return;
    if (HasSelection()) {
        deleteSelection();
        return;
    }
    if (m_caret <= 0) return;
    --m_caret;
    record(UndoDelete, m_caret, 1, true);
    m_buffer->edit([&](ByteBuffer& b) { b.remove(m_caret, 1); });
    changed();
    m_nibble = 0;
    m_layout = HexLayout::of(m_layout.settings, size());
    keepCaretVisible();
}

// --- keys ---

bool CHexEdit::pressKey(HexKey key, bool shift, bool ctrl)
{
    // Keys are ignored during a mouse drag and when Shift and Ctrl are held together.
    if (m_dragging || (shift && ctrl)) return false;
    switch (key) {
    case HexKey::Left:
    case HexKey::Right:
    case HexKey::Up:
    case HexKey::Down:
    case HexKey::PageUp:
    case HexKey::PageDown:
    case HexKey::Home:
    case HexKey::End:
        return moveKey(key, shift, ctrl);
    case HexKey::Insert:
        // Ctrl+Insert copies, Shift+Insert pastes, and plain Insert toggles insert mode and clears
        // the selection.
        if (ctrl) return m_editable && Copy();
        if (shift) return Paste();
        if (!m_editable) return false;
        m_insertMode = !m_insertMode;
        m_selection = {};
        return true;
    case HexKey::Delete:
        if (ctrl || !m_editable) return false;
        // Shift+Delete cuts; Ctrl+Delete is refused.
        if (shift) return Cut();
        deleteKey();
        keepCaretVisible();
        return true;
    case HexKey::Backspace:
        if (ctrl || shift || !m_editable) return false;
        backspaceKey();
        return true;
    default:
        break;
    }
    if (!ctrl) return false; // plain letters arrive as typed characters
    switch (key) {
    case HexKey::A:
        SelectAll();
        return true;
    case HexKey::C:
        return Copy();
    case HexKey::V:
        return Paste();
    case HexKey::X:
        return Cut();
    case HexKey::Y:
        return Redo();
    case HexKey::Z:
        return Undo();
    default:
        return false;
    }
}

bool CHexEdit::moveKey(HexKey key, bool shift, bool ctrl)
{
    // `old` is kept so that a Shift move can extend the selection from where the caret was.
    const qsizetype old = m_caret;
    const qsizetype column = m_caret % kBytesPerLine;
    if (ctrl) {
        // With Ctrl only Home and End act. They jump to offset 0 or to size(), the position after
        // the last byte.
        if (key != HexKey::Home && key != HexKey::End) return false;
        m_caret = key == HexKey::Home ? 0 : size();
        m_selection = {};
        move(0, 0);
        return true;
    }
    switch (key) {
    case HexKey::Left:
        // Moves may leave the data's range (Left at 0 gives -1); keepCaretVisible inside move
        // clamps the caret back to 0..size().
        move(-1, 0);
        break;
    case HexKey::Right:
        move(1, 0);
        break;
    case HexKey::Up:
        move(0, -1);
        break;
    case HexKey::Down:
        move(0, 1);
        break;
    case HexKey::PageUp:
        move(0, -m_visibleRows);
        break;
    case HexKey::PageDown:
        move(0, m_visibleRows);
        break;
    case HexKey::Home:
        // Home in the hex area also scrolls fully left.
        if (m_inHexArea) m_scrollColumn = 0;
        move(-column, 0);
        break;
    case HexKey::End:
        // With Shift, End goes one past the line's last byte: a selection ends one before the
        // caret, so it still takes in that byte. Without Shift the caret lands on the line's last
        // byte.
        move(shift ? kBytesPerLine - column : kBytesPerLine - 1 - column, 0);
        break;
    default:
        return false;
    }
    if (shift)
        extendSelection(old, m_caret);
    else
        m_selection = {};
    return true;
}

// Grows or shrinks the selection from the caret's old to its new position. When the caret sat
// right after the end (old == end + 1) the end side moves; otherwise the start side moves.
// Example: from caret 5, Shift+Right gives {5,5} with caret 6, and again {5,6}. Shift+Left then
// gives {5,5}, and once more end 4 falls before start 5, which clears the selection.
void CHexEdit::extendSelection(qsizetype old, qsizetype now)
{
    Selection& sel = m_selection;
    if (sel.empty()) {
        if (now < old)
            sel = {now, old - 1};
        else if (now > old)
            sel = {old, now - 1};
    } else if (old == sel.end + 1) {
        if (now < sel.start)
            sel = {now, sel.start - 1};
        else
            sel.end = now - 1;
    } else {
        // Moving past the far end from the start side flips the selection: {3,4} with the caret
        // going from 3 to 10 becomes {5,9}.
        if (sel.end < now - 1)
            sel = {sel.end + 1, now - 1};
        else
            sel.start = now;
    }
    if (!sel.empty() && sel.start > sel.end) sel = {};
}

// --- scrolling ---

void CHexEdit::setVisible(int rows, int columns)
{
    // Negative sizes are clamped to 0.
    m_visibleRows = std::max(rows, 0);
    m_visibleColumns = std::max(columns, 0);
}

void CHexEdit::move(qsizetype dx, qsizetype dy)
{
    // Every move starts again at the high digit; dy counts whole lines.
    m_nibble = 0;
    m_caret += dx + kBytesPerLine * dy;
    keepCaretVisible();
}

// Clamps the caret to 0..size(), with size() the append position. It then scrolls vertically and
// horizontally so the caret's cell is shown, and returns whether either scroll changed.
bool CHexEdit::keepCaretVisible()
{
    const qsizetype n = size();
    const qsizetype oldTop = m_topByte;
    const int oldColumn = m_scrollColumn;
    if (m_caret < 0) m_caret = 0;
    if (m_caret >= n) {
        // At size() there is no byte whose low digit could be edited, so the nibble goes back to
        // 0.
        if (m_caret > n || m_nibble != 0) m_nibble = 0;
        m_caret = n;
    }
    const qsizetype rows = m_visibleRows;
    if (m_caret < m_topByte)
        m_topByte = m_caret / kBytesPerLine * kBytesPerLine;
    else if (m_caret >= m_topByte + kBytesPerLine * rows)
        m_topByte = kBytesPerLine * (m_caret / kBytesPerLine - rows + 1);
    // The top may not go past the point where the line holding size() sits on the last visible
    // row, and it never drops below 0.
    const qsizetype lastTop = n - kBytesPerLine * (rows - 1);
    if (lastTop >= 0 && m_topByte > lastTop)
        m_topByte = kBytesPerLine * (n / kBytesPerLine - rows + 1);
    m_topByte = std::max<qsizetype>(m_topByte, 0);

    const int j = int(m_caret % kBytesPerLine);
    // Horizontal cells of the caret: three columns per byte from hexStart in the hex area,
    // covering two digits, and one per byte from asciiStart in the character area.
    const int left = m_inHexArea ? m_layout.hexStart + 3 * j : m_layout.asciiStart + j;
    const int right = left + (m_inHexArea ? 2 : 1);
    // The view scrolls so that left and right both fit. Left 20, right 22 and 10 visible columns,
    // from scroll 0, give a scroll of 12.
    if (left < m_scrollColumn)
        m_scrollColumn = left;
    else if (right - m_scrollColumn >= m_visibleColumns)
        m_scrollColumn = std::max(right - m_visibleColumns, 0);
    return oldTop != m_topByte || oldColumn != m_scrollColumn;
}

void CHexEdit::scrollToLine(qsizetype line)
{
    // The top is the line times the bytes per line. It is capped so the last line (size() /
    // kBytesPerLine, the one holding the append position) sits on the last visible row, and it is
    // 0 when there are fewer lines than rows.
    qsizetype top = std::max<qsizetype>(line, 0) * kBytesPerLine;
    const qsizetype last = kBytesPerLine * (size() / kBytesPerLine + 1 - m_visibleRows);
    if (last >= 0 && top > last) top = last;
    if (last < 0) top = 0;
    m_topByte = top;
}

void CHexEdit::scrollToColumn(int column)
{
    // Clamped so the view never scrolls past the right edge of totalColumns, and to 0 when
    // everything fits.
    m_scrollColumn = std::clamp(column, 0, std::max(m_layout.totalColumns - m_visibleColumns, 0));
}

// --- mouse ---

std::optional<CHexEdit::Hit> CHexEdit::hitTest(int column, int row) const
{
    // The header row hits nothing; rows below it count from the first data row.
    if (m_layout.settings.showHeader) {
        if (row == 0) return std::nullopt;
        --row;
    }
    const HexLayout& l = m_layout;
    Hit hit;
    const qsizetype lineStart = m_topByte + qsizetype(kBytesPerLine) * row;
    // During a drag selection the hit stays in the area where the drag began, whatever column the
    // pointer is in. Otherwise, columns from asciiStart on are the character area when it is
    // shown.
    const bool charArea =
        m_dragSelecting ? !m_inHexArea : (l.settings.showAscii && column >= l.asciiStart);
    if (charArea) {
        // Columns past either side of the character area clamp to the line's first or last byte.
        column = std::clamp(column, l.asciiStart, l.asciiStart + kBytesPerLine - 1);
        hit.byte = lineStart + (column - l.asciiStart);
        hit.hexArea = false;
        return hit;
    }
    column = std::min(column, l.asciiStart - 1) - l.hexStart;
    column = std::clamp(column, 0, l.hexCells() - 2);
    // Each group takes two digit cells per byte plus one separator cell. With two bytes per group
    // that is 5 cells: column 7 is group 1, offset 2, so digit 6, the high nibble of byte 3 in the
    // line. Column 9, the separator, gives digit 8, the next group's first byte.
    const int groupCells = 2 * l.settings.bytesPerGroup + 1;
    const int digits = column / groupCells * 2 * l.settings.bytesPerGroup +
                       std::min(column % groupCells, groupCells - 1);
    hit.byte = lineStart + digits / 2;
    hit.nibble = digits % 2;
    return hit;
}

void CHexEdit::setHit(const Hit& hit)
{
    // Going through keepCaretVisible clamps a hit beyond the data to size().
    m_caret = hit.byte;
    m_nibble = hit.nibble;
    m_inHexArea = hit.hexArea;
    keepCaretVisible();
}

void CHexEdit::mousePress(int column, int row, bool shift)
{
    // A press on the header row is ignored. The anchor is the byte a drag selects from; at the
    // append position it is the last byte, since there is no byte at size().
    if (m_layout.settings.showHeader && row == 0) return;
    m_dragging = true;
    m_selection = {};
    const qsizetype n = size();
    m_anchor = (m_caret == n && n > 0) ? m_caret - 1 : m_caret;
    // Shift+click selects from the caret's current position to the clicked byte. A plain click
    // moves the caret first and anchors there.
    if (shift) {
        extendSelectionTo(column, row);
        m_dragSelecting = true;
        return;
    }
    if (const auto hit = hitTest(column, row)) setHit(*hit);
    m_anchor = (m_caret == n && n > 0) ? m_caret - 1 : m_caret;
}

void CHexEdit::mouseMove(int column, int row, bool samePointAsPress)
{
    if (!m_dragging) return;
    // Only movement away from the press point turns on drag selection, which locks hitTest to the
    // area the drag began in.
    if (!samePointAsPress) m_dragSelecting = true;
    extendSelectionTo(column, row);
}

void CHexEdit::extendSelectionTo(int column, int row)
{
    // Nothing is selected in empty data or outside a drag.
    if (size() == 0 || !m_dragging) return;
    const auto hit = hitTest(column, row);
    if (!hit) return;
    setHit(*hit);
    qsizetype c = m_caret;
    // The selection runs inclusively from the anchor to the hit byte in either direction. Dragging
    // forward onto size() ends it at the last byte.
    if (m_anchor < c) {
        if (c == size()) --c;
        m_selection = {m_anchor, c};
    } else {
        m_selection = {c, m_anchor};
    }
    m_nibble = 0;
}

void CHexEdit::mouseRelease(int column, int row)
{
    if (!m_dragging) return;
    if (m_dragSelecting) extendSelectionTo(column, row);
    m_dragging = false;
    m_dragSelecting = false;
    // After a forward drag the caret moves after the last selected byte, where the keyboard also
    // leaves it, so Shift moves continue from the selection's end.
    if (HasSelection() && m_caret == m_selection.end) m_caret = m_selection.end + 1;
    m_nibble = 0;
}

void CHexEdit::mouseDoubleClick(int column, int row)
{
    const auto hit = hitTest(column, row);
    m_dragging = false;
    m_dragSelecting = false;
    if (!hit) return;
    setHit(*hit);
    // A double-click selects the single byte hit and puts the caret after it; at size() only the
    // caret moves.
    if (m_caret < size()) {
        m_selection = {m_caret, m_caret};
        ++m_caret;
        m_nibble = 0;
    }
}

// When the caret follows a selection, the cell is worked out for the last selected byte moved one
// byte right (after = 1). So a caret at a line's start, after a selection ending on the previous
// line, is drawn at the end of that previous line.
std::pair<int, qsizetype> CHexEdit::caretCell() const
{
    const HexLayout& l = m_layout;
    const int header = l.settings.showHeader ? 1 : 0;
    qsizetype byte = m_caret;
    int after = 0;
    if (HasSelection() && m_caret == m_selection.end + 1) {
        byte = m_selection.end;
        after = 1;
    }
    const int j = int(byte % kBytesPerLine);
    // Hex column: two cells per byte, one separator per earlier group, plus one for the low
    // nibble. With one byte per group, byte 3 at nibble 1 lands at hexStart + 6 + 3 + 1 = hexStart
    // + 10.
    const int column = m_inHexArea
                           ? l.hexStart + 2 * (j + after) + j / l.settings.bytesPerGroup + m_nibble
                           : l.asciiStart + j + after;
    // A byte above the top of the view gives row -1, to which the header row is added.
    const qsizetype row = byte < m_topByte ? -1 : (byte - m_topByte) / kBytesPerLine;
    return {column, row + header};
}

} // namespace quellmar
