/*
 * Keeps the editor's document as a vector of byte lines with a parallel vector of per-byte
 * colours, which always has the same length, and tracks the longest line's length for horizontal
 * scrolling. Each editing command runs between beginCommand and endCommand and changes lines only
 * through insertLine, replaceLine and deleteLine. Each of those records its inverse in
 * m_undoGroup, and endCommand pushes the group onto the undo stack. Undo and redo replay a group
 * backwards through the same three primitives, so the inverses they record form the group for the
 * opposite stack. Caret motion and deletion step over two-byte characters by scanning each line
 * from its start.
 */
#include "script/coloredit.h"

#include <utility>

namespace quellmar {

namespace {

// The bytes that stop selectWordAt on either side. Callers test only single-byte characters
// against them, so a byte inside a two-byte character never ends a word.
bool isWordDelimiter(char c)
{
    return c == ' ' || c == '"' || c == '\'' || c == '(' || c == ')' || c == '{' || c == '}';
}

// Cuts at the first zero byte and returns text without one whole: "a\0b" gives "a".
std::string_view upToZero(std::string_view text)
{
    const auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

} // namespace

// The tab width is at least 1 so the modulo in tab expansion never divides by zero. Starting with
// one empty line and one empty colour array sets up the rule, kept by every method, that the
// document is never without a line.
ColorEditModel::ColorEditModel(int tabWidth) : m_tabWidth(std::max(1, tabWidth))
{
    m_lines.emplace_back();
    m_colors.emplace_back();
}

// --- Document ---

void ColorEditModel::setText(std::string_view text)
{
    text = upToZero(text);
    m_lines.clear();
    std::string current;
    for (const char c : text) {
        // A CR is dropped, so CR LF and LF give the same lines, and a lone CR disappears.
        if (c == '\r') continue;
        if (c == '\n') {
            m_lines.push_back(std::move(current));
            current.clear();
        } else if (c == '\t') {
            // Pads to the next multiple of the tab width: with width 4, "ab" gets 2 spaces and
            // "abcd" gets a full 4.
            const std::size_t n =
                std::size_t(m_tabWidth) - current.size() % std::size_t(m_tabWidth);
            current.append(n, ' ');
        } else {
            current.push_back(c);
        }
    }
    // A trailing LF ends the last line without opening another, so "a\nb\n" gives two lines and
    // text() returns "a\r\nb\r\n". Empty text still gives one empty line.
    if (!current.empty() || m_lines.empty()) m_lines.push_back(std::move(current));

    m_longest = 0;
    for (const auto& l : m_lines)
        m_longest = std::max(m_longest, int(l.size()));
    // One empty colour array per line must exist before recolouring, because colorLine indexes
    // m_colors.
    m_colors.assign(m_lines.size(), {});
    recolorAll();
    m_caret = m_anchor = {};
    m_firstLine = m_firstColumn = 0;
    // The old history refers to line indices of the replaced text, so it is dropped.
    m_undoGroup.clear();
    m_undoStack.clear();
    m_redoStack.clear();
    notifyChanged();
}

std::string ColorEditModel::text() const
{
    // A single line comes back without a break. Otherwise every line, the last one included, gets
    // CR LF: lines "a" and "b" reserve 6 bytes and give "a\r\nb\r\n".
    if (m_lines.size() == 1) return m_lines.front();
    std::size_t size = 0;
    for (const auto& l : m_lines)
        size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : m_lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void ColorEditModel::clear()
{
    m_lines.assign(1, std::string());
    m_colors.assign(1, {});
    m_longest = 0;
    m_caret = m_anchor = {};
    m_firstLine = m_firstColumn = 0;
    resetHistory();
    notifyChanged();
}

void ColorEditModel::resetHistory()
{
    m_undoGroup.clear();
    m_undoStack.clear();
    m_redoStack.clear();
}

void ColorEditModel::setColorizer(std::shared_ptr<const KeywordColorizer> colorizer)
{
    m_colorizer = std::move(colorizer);
    recolorAll();
}

void ColorEditModel::recolorAll()
{
    for (int i = 0; i < lineCount(); ++i)
        colorLine(i);
}

// Without a colouriser, every byte of the line gets kColorBlack.
void ColorEditModel::colorLine(int index)
{
    auto& colors = m_colors[std::size_t(index)];
    if (m_colorizer)
        m_colorizer->colorLine(m_lines[std::size_t(index)], colors);
    else
        colors.assign(m_lines[std::size_t(index)].size(), kColorBlack);
}

void ColorEditModel::notifyChanged()
{
    if (m_textChanged) m_textChanged();
}

// --- Editing primitives: each records how to take it back ---

void ColorEditModel::record(UndoEntry::Kind kind, int line, std::string text)
{
    // Saves the caret and anchor as they stand before the primitive changes anything. replay
    // restores them, so undo puts the caret back where the command found it.
    m_undoGroup.push_back(UndoEntry{kind, line, std::move(text), m_caret, m_anchor});
}

void ColorEditModel::insertLine(int index, std::string text)
{
    // An insertion is undone by deleting the line at the index, so no text is kept.
    record(UndoEntry::Inserted, index, {});
    m_longest = std::max(m_longest, int(text.size()));
    m_lines.insert(m_lines.begin() + index, std::move(text));
    // The colour array goes in at the same index before colorLine fills it, keeping m_colors
    // parallel to m_lines.
    m_colors.insert(m_colors.begin() + index, std::vector<ColorRef>());
    colorLine(index);
}

void ColorEditModel::replaceLine(int index, std::string text)
{
    auto& slot = m_lines[std::size_t(index)];
    // The length is read before the old text is moved into the undo entry.
    const std::size_t oldLength = slot.size();
    record(UndoEntry::Replaced, index, std::move(slot));
    slot = std::move(text);
    colorLine(index);
    // A line that is now at least as long as the longest becomes the longest. A shorter line
    // forces a rescan only if the old text held the maximum.
    if (int(slot.size()) >= m_longest)
        m_longest = int(slot.size());
    else
        updateLongestAfterShrink(oldLength);
}

void ColorEditModel::deleteLine(int index)
{
    const std::size_t oldLength = m_lines[std::size_t(index)].size();
    record(UndoEntry::Deleted, index, std::move(m_lines[std::size_t(index)]));
    m_lines.erase(m_lines.begin() + index);
    m_colors.erase(m_colors.begin() + index);
    updateLongestAfterShrink(oldLength);
}

void ColorEditModel::updateLongestAfterShrink(std::size_t oldLength)
{
    // Only a line that had the longest length can lower the maximum. With a longest of 10,
    // shrinking a 6-byte line does nothing, while shrinking a 10-byte line rescans every line.
    if (int(oldLength) < m_longest) return;
    m_longest = 0;
    for (const auto& l : m_lines)
        m_longest = std::max(m_longest, int(l.size()));
}

// --- Editing commands ---

void ColorEditModel::beginCommand()
{
    m_undoGroup.clear();
    // Any new command makes the redo history unreachable.
    m_redoStack.clear();
}

void ColorEditModel::endCommand()
{
    // A command that changed nothing, such as backspace at the document's start, pushes no group,
    // so undo never takes an empty step. The view is still scrolled and the handler is still
    // notified.
    if (!m_undoGroup.empty()) m_undoStack.push_back(std::move(m_undoGroup));
    m_undoGroup.clear();
    ensureCaretVisible();
    notifyChanged();
}

void ColorEditModel::deleteSelection()
{
    if (!hasSelection()) return;
    const TextPosition s = selectionStart();
    const TextPosition e = selectionEnd();
    const std::string& first = line(s.line);
    std::string joined = first.substr(0, std::size_t(s.column));
    joined += std::string_view(line(e.line)).substr(std::size_t(e.column));
    replaceLine(s.line, std::move(joined));
    // From the end, so that each deletion moves only the lines after the selection.
    for (int l = e.line; l > s.line; --l)
        deleteLine(l);
    // The selection collapses to its start.
    m_caret = m_anchor = s;
}

void ColorEditModel::insertAtCaret(std::string_view text, bool typing)
{
    text = upToZero(text);
    const int row = m_caret.line;
    const std::string& current = line(row);
    const std::string tail = current.substr(std::size_t(m_caret.column));
    std::vector<std::string> pieces(1, current.substr(0, std::size_t(m_caret.column)));
    for (const char c : text) {
        std::string& piece = pieces.back();
        // Pasted text drops CR so that CR LF yields one break. Typed text treats CR like LF, which
        // newLine relies on.
        if (c == '\r' && !typing) continue;
        if (c == '\n' || c == '\r') {
            pieces.emplace_back();
        } else if (c == '\t') {
            // Tab stops count from the start of the piece: the first piece includes the text
            // before the caret, and later pieces start at column 0.
            const std::size_t n = std::size_t(m_tabWidth) - piece.size() % std::size_t(m_tabWidth);
            piece.append(n, ' ');
        } else {
            piece.push_back(c);
        }
    }
    // The caret end is taken before the tail is appended, so it lands after the inserted text.
    // With the caret at (3,2) in "abcd", inserting "x\ny" gives the pieces "abx" and "ycd", and
    // the caret goes to (4,1).
    const TextPosition end{row + int(pieces.size()) - 1, int(pieces.back().size())};
    pieces.back() += tail;
    replaceLine(row, std::move(pieces.front()));
    // The remaining pieces go in below the first, in order, each recorded as its own insertion.
    for (std::size_t k = 1; k < pieces.size(); ++k)
        insertLine(row + int(k), std::move(pieces[k]));
    m_caret = m_anchor = end;
}

void ColorEditModel::typeText(std::string_view bytes)
{
    if (m_readOnly) return;
    beginCommand();
    deleteSelection();
    insertAtCaret(bytes, true);
    endCommand();
}

void ColorEditModel::newLine()
{
    if (m_readOnly) return;
    beginCommand();
    deleteSelection();
    const std::string& current = line(m_caret.line);
    std::size_t indent = 0;
    // The indent stops at the first non-space or at the caret: with the caret at column 2 in "
    // x", the indent is 2.
    while (indent < current.size() && indent < std::size_t(m_caret.column) &&
           current[indent] == ' ')
        ++indent;
    // This builds CR followed by the indent spaces and inserts it as typed, so the CR splits the
    // line. An indent of 2 gives "\r  ", leaving the caret after the two spaces.
    std::string text(indent + 1, ' ');
    text.front() = '\r';
    insertAtCaret(text, true);
    endCommand();
}

void ColorEditModel::paste(std::string_view text)
{
    if (m_readOnly) return;
    beginCommand();
    deleteSelection();
    insertAtCaret(text, false);
    endCommand();
}

std::string ColorEditModel::cut()
{
    std::string text = selectedText();
    // A read-only model still returns the selected text but deletes nothing. An empty selection
    // starts no command.
    if (m_readOnly || text.empty()) return text;
    beginCommand();
    deleteSelection();
    endCommand();
    return text;
}

void ColorEditModel::backspace()
{
    if (m_readOnly) return;
    beginCommand();
    if (hasSelection()) {
        deleteSelection();
    } else if (m_caret.column > 0) {
        // Removes one whole character, two bytes when the caret follows a two-byte character.
        const int from = previousBoundary(m_caret.line, m_caret.column);
        std::string l = line(m_caret.line);
        l.erase(std::size_t(from), std::size_t(m_caret.column - from));
        replaceLine(m_caret.line, std::move(l));
        m_caret.column = from;
    } else if (m_caret.line > 0) {
        const int row = m_caret.line;
        const int joinColumn = int(line(row - 1).size());
        replaceLine(row - 1, line(row - 1) + line(row));
        deleteLine(row);
        // If the previous line ended in a lone lead byte, joining can pair it with the next line's
        // first byte. clampColumn then moves the caret back to the start of that pair.
        m_caret = {row - 1, clampColumn(row - 1, joinColumn, false)};
    }
    // Whatever branch ran, the selection collapses onto the caret.
    m_anchor = m_caret;
    endCommand();
}

void ColorEditModel::deleteForward()
{
    if (m_readOnly) return;
    beginCommand();
    if (hasSelection()) {
        deleteSelection();
    } else if (m_caret.column < int(line(m_caret.line).size())) {
        // Removes the whole character at the caret; at the line's end, the next line is joined
        // onto this one instead.
        const int to = nextBoundary(m_caret.line, m_caret.column);
        std::string l = line(m_caret.line);
        l.erase(std::size_t(m_caret.column), std::size_t(to - m_caret.column));
        replaceLine(m_caret.line, std::move(l));
    } else if (m_caret.line + 1 < lineCount()) {
        const int row = m_caret.line;
        replaceLine(row, line(row) + line(row + 1));
        deleteLine(row + 1);
        // The caret column is re-clamped because joining can turn the line's last byte into the
        // lead of a pair.
        m_caret.column = clampColumn(row, m_caret.column, false);
    }
    m_anchor = m_caret;
    endCommand();
}

void ColorEditModel::undo()
{
    if (m_readOnly || m_undoStack.empty()) return;
    replay(m_undoStack, m_redoStack);
}

void ColorEditModel::redo()
{
    if (m_readOnly || m_redoStack.empty()) return;
    replay(m_redoStack, m_undoStack);
}

void ColorEditModel::replay(std::vector<UndoGroup>& from, std::vector<UndoGroup>& to)
{
    // Entries are undone newest first. Each primitive here records its own inverse into
    // m_undoGroup, which becomes the group on the opposite stack. A group holding Replaced then
    // Deleted is replayed as an insert and then a replace, recording Inserted then Replaced.
    UndoGroup group = std::move(from.back());
    from.pop_back();
    m_undoGroup.clear();
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        switch (it->kind) {
        case UndoEntry::Inserted:
            deleteLine(it->line);
            break;
        case UndoEntry::Deleted:
            insertLine(it->line, std::move(it->text));
            break;
        case UndoEntry::Replaced:
            replaceLine(it->line, std::move(it->text));
            break;
        }
        // The last entry processed is the first one recorded, so the caret ends where it stood
        // before the command.
        m_caret = it->caret;
        m_anchor = it->anchor;
    }
    to.push_back(std::move(m_undoGroup));
    m_undoGroup.clear();
    ensureCaretVisible();
    notifyChanged();
}

// --- Caret and selection ---

bool ColorEditModel::isInsideDoubleByte(int row, int column) const
{
    const std::string& l = line(row);
    const int size = int(l.size());
    // Whether a byte is a lead or a trail can only be told by scanning from the line's start. A
    // lead byte that ends the line counts as a single character.
    for (int i = 0; i < column && i < size;) {
        if (isLeadByte(l[std::size_t(i)]) && i + 1 < size) {
            if (i + 1 == column) return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

int ColorEditModel::previousBoundary(int row, int column) const
{
    const std::string& l = line(row);
    const int size = int(l.size());
    int last = 0;
    // Returns the start of the character just before the column. If the byte at 1 is a lead byte,
    // column 3 gives 1.
    for (int i = 0; i < column;) {
        last = i;
        i += (isLeadByte(l[std::size_t(i)]) && i + 1 < size) ? 2 : 1;
    }
    return last;
}

int ColorEditModel::nextBoundary(int row, int column) const
{
    const std::string& l = line(row);
    const int size = int(l.size());
    // A column at or past the end returns the line's length.
    if (column >= size) return size;
    return column + ((isLeadByte(l[std::size_t(column)]) && column + 1 < size) ? 2 : 1);
}

int ColorEditModel::clampColumn(int row, int column, bool forward) const
{
    // The column is limited to [0, length] first, then moved off the middle of a pair.
    column = std::clamp(column, 0, int(line(row).size()));
    if (isInsideDoubleByte(row, column)) column += forward ? 1 : -1;
    return column;
}

void ColorEditModel::setCaret(TextPosition position, bool extend, bool forward)
{
    position.line = std::clamp(position.line, 0, lineCount() - 1);
    position.column = clampColumn(position.line, position.column, forward);
    m_caret = position;
    if (!extend) m_anchor = m_caret;
}

bool ColorEditModel::isSelected(int row, int column) const
{
    const TextPosition p{row, column};
    // The range is half-open, so the byte at selectionEnd is not selected.
    return selectionStart() <= p && p < selectionEnd();
}

std::string ColorEditModel::selectedText() const
{
    if (!hasSelection()) return {};
    const TextPosition s = selectionStart();
    const TextPosition e = selectionEnd();
    if (s.line == e.line)
        return line(s.line).substr(std::size_t(s.column), std::size_t(e.column - s.column));
    // Lines of a multi-line selection are joined with CR LF, matching text().
    std::string out = line(s.line).substr(std::size_t(s.column));
    for (int l = s.line + 1; l < e.line; ++l) {
        out += "\r\n";
        out += line(l);
    }
    out += "\r\n";
    out += std::string_view(line(e.line)).substr(0, std::size_t(e.column));
    return out;
}

void ColorEditModel::selectAll()
{
    m_anchor = {};
    // The anchor goes to the document's start and the caret to the end of its last line.
    m_caret = {lineCount() - 1, int(m_lines.back().size())};
}

void ColorEditModel::selectWordAt(TextPosition position)
{
    // Extend is false and forward is false, so the caret drops any selection and never sits inside
    // a pair.
    setCaret(position, false);
    const std::string& l = line(m_caret.line);
    const int size = int(l.size());
    int start = m_caret.column;
    while (start > 0) {
        const int p = previousBoundary(m_caret.line, start);
        // Only a single-byte character can stop the scan, so two-byte characters always belong to
        // the word.
        if (start - p == 1 && isWordDelimiter(l[std::size_t(p)])) break;
        start = p;
    }
    int end = m_caret.column;
    while (end < size) {
        const int n = nextBoundary(m_caret.line, end);
        if (n - end == 1 && isWordDelimiter(l[std::size_t(end)])) break;
        end = n;
    }
    m_caret.column = start;
    m_anchor = {m_caret.line, end};
}

TextPosition ColorEditModel::wordLeft(TextPosition p) const
{
    // At column 0, the caret moves to the end of the previous line, or stays put on the first
    // line.
    if (p.column == 0)
        return p.line > 0 ? TextPosition{p.line - 1, int(line(p.line - 1).size())} : p;
    const std::string& l = line(p.line);
    const auto singleBefore = [&](int column, auto test) {
        if (column == 0) return false;
        const int prev = previousBoundary(p.line, column);
        return column - prev == 1 && test(l[std::size_t(prev)]);
    };
    const auto isSpace = [](char c) { return c == ' '; };
    const auto isWord = [](char c) { return isWordByte(c); };
    // When the character before the caret is neither a space nor a word byte, the caret moves back
    // one character. Otherwise it skips spaces, then word bytes: "ab  " from column 4 goes to 0.
    if (!singleBefore(p.column, isSpace) && !singleBefore(p.column, isWord))
        return {p.line, previousBoundary(p.line, p.column)};
    int column = p.column;
    while (singleBefore(column, isSpace))
        --column;
    while (singleBefore(column, isWord))
        --column;
    return {p.line, column};
}

TextPosition ColorEditModel::wordRight(TextPosition p) const
{
    const std::string& l = line(p.line);
    const int size = int(l.size());
    // At the line's end, the caret moves to the start of the next line, or stays put on the last
    // line.
    if (p.column >= size) return p.line + 1 < lineCount() ? TextPosition{p.line + 1, 0} : p;
    const auto singleAt = [&](int column, auto test) {
        if (column >= size) return false;
        return nextBoundary(p.line, column) - column == 1 && test(l[std::size_t(column)]);
    };
    const auto isSpace = [](char c) { return c == ' '; };
    const auto isWord = [](char c) { return isWordByte(c); };
    // Mirrors wordLeft: one character for other bytes, otherwise spaces first, then word bytes. "
    // ab" from column 0 goes to 4.
    if (!singleAt(p.column, isSpace) && !singleAt(p.column, isWord))
        return {p.line, nextBoundary(p.line, p.column)};
    int column = p.column;
    while (singleAt(column, isSpace))
        ++column;
    while (singleAt(column, isWord))
        ++column;
    return {p.line, column};
}

void ColorEditModel::moveCaret(CaretMove move, bool ctrl, bool extend)
{
    TextPosition p = m_caret;
    const int last = lineCount() - 1;
    switch (move) {
    case CaretMove::Left:
        if (ctrl)
            p = wordLeft(p);
        else if (p.column > 0)
            p.column = previousBoundary(p.line, p.column);
        else if (p.line > 0)
            p = {p.line - 1, int(line(p.line - 1).size())};
        break;
    case CaretMove::Right:
        if (ctrl)
            p = wordRight(p);
        else if (p.column < int(line(p.line).size()))
            p.column = nextBoundary(p.line, p.column);
        else if (p.line < last)
            p = {p.line + 1, 0};
        break;
    case CaretMove::Up:
        // Up and Down keep the column, cut to the target line and pulled back off the middle of a
        // pair.
        if (p.line > 0) p = {p.line - 1, clampColumn(p.line - 1, p.column, false)};
        break;
    case CaretMove::Down:
        if (p.line < last) p = {p.line + 1, clampColumn(p.line + 1, p.column, false)};
        break;
    case CaretMove::Home:
        p = ctrl ? TextPosition{} : TextPosition{p.line, 0};
        break;
    case CaretMove::End:
        p = ctrl ? TextPosition{last, int(line(last).size())}
                 : TextPosition{p.line, int(line(p.line).size())};
        break;
    case CaretMove::PageUp:
    case CaretMove::PageDown: {
        // Moves by one view height and scrolls so that the target row is on top when
        // setFirstLine's limit allows. ensureCaretVisible then has nothing to change vertically.
        const int row = move == CaretMove::PageUp ? std::max(0, p.line - m_visibleLines)
                                                  : std::min(last, p.line + m_visibleLines);
        p = {row, clampColumn(row, p.column, false)};
        setFirstLine(row);
        break;
    }
    }
    m_caret = p;
    if (!extend) m_anchor = m_caret;
    ensureCaretVisible();
}

// --- Scrolling ---

void ColorEditModel::setViewSize(int visibleLines, int visibleColumns)
{
    // At least 1 each, so the view arithmetic in ensureCaretVisible and the paging step stay
    // positive.
    m_visibleLines = std::max(1, visibleLines);
    m_visibleColumns = std::max(1, visibleColumns);
}

void ColorEditModel::setFirstLine(int row)
{
    m_firstLine = std::clamp(row, 0, maxFirstLine());
}

void ColorEditModel::setFirstColumn(int column)
{
    m_firstColumn = std::clamp(column, 0, maxFirstColumn());
}

void ColorEditModel::ensureCaretVisible()
{
    // Vertical scrolling happens only when the document is longer than the view. A caret below the
    // view becomes its bottom line, and one above becomes its top line.
    if (lineCount() > m_visibleLines) {
        if (m_caret.line > m_firstLine + m_visibleLines - 1)
            m_firstLine = m_caret.line - m_visibleLines + 1;
        else if (m_caret.line < m_firstLine)
            m_firstLine = m_caret.line;
    }
    // A caret past either edge scrolls so it sits a quarter view inside it. With 41 visible
    // columns, v is 40, and a caret at column 45 sets the first column to 45 + 10 − 40 = 15,
    // placing the caret 10 columns from the right edge.
    const int v = m_visibleColumns - 1;
    if (m_caret.column > m_firstColumn + v)
        m_firstColumn = std::max(0, m_caret.column + v / 4 - v);
    else if (m_caret.column < m_firstColumn)
        m_firstColumn = std::max(0, m_caret.column - v / 4);
    m_firstLine = std::clamp(m_firstLine, 0, maxFirstLine());
}

bool ColorEditModel::wheel(int angleDelta, bool ctrlOrShift)
{
    // Partial notches round toward zero, so 119 does nothing. Any larger rotation scrolls exactly
    // 5 lines whatever its size, and only its sign is used.
    const int notches = angleDelta / 120;
    if (ctrlOrShift || notches == 0) return false;
    const int before = m_firstLine;
    // This limit is smaller than maxFirstLine, so the wheel stops once the last line reaches the
    // bottom of the view. It returns false when the view is already there.
    const int limit = std::max(0, lineCount() - m_visibleLines);
    m_firstLine = std::clamp(m_firstLine + (notches > 0 ? -5 : 5), 0, limit);
    return m_firstLine != before;
}

} // namespace quellmar
