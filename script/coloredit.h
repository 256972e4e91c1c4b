#pragma once
// The line store and editing rules of the script editor, without a window: lines of Shift-JIS
// bytes with a colour per byte, caret and selection, scrolling in cells, grouped undo and redo.
// The view turns keys, mouse and paint requests into calls of this class.

#include "script/colorizer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar {

// A place in the document: a line and a byte column in it.
struct TextPosition
{
    int line = 0;
    int column = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
    friend auto operator<=>(const TextPosition& a, const TextPosition& b)
    {
        return a.line != b.line ? a.line <=> b.line : a.column <=> b.column;
    }
};

enum class CaretMove { Left, Right, Up, Down, Home, End, PageUp, PageDown };

class ColorEditModel
{
public:
    struct UndoEntry
    {
        enum Kind { Inserted = 0, Deleted = 1, Replaced = 2 };
        Kind kind = Inserted;
        int line = 0;
        std::string text; // the deleted or previous text; empty for an insertion
        TextPosition caret;
        TextPosition anchor;
    };
    using UndoGroup = std::vector<UndoEntry>;

    explicit ColorEditModel(int tabWidth = 4);

    // --- Document ---
    // Clears, then builds the lines from `text` up to its first zero byte: CR dropped, LF ends a
    // line, TAB becomes spaces up to the next tab stop. Caret, anchor and scroll go to the start.
    void setText(std::string_view text);
    // The lines, each followed by CR LF when there is more than one; one line without a break.
    std::string text() const;
    // One empty line, caret and scroll at the start, no history; notifies a change.
    void clear();
    void resetHistory();

    int lineCount() const { return int(m_lines.size()); }
    const std::string& line(int index) const { return m_lines[std::size_t(index)]; }
    const std::vector<ColorRef>& lineColors(int index) const
    {
        return m_colors[std::size_t(index)];
    }
    int longest() const { return m_longest; }
    int tabWidth() const { return m_tabWidth; }

    // The colouriser stays owned by the caller's shared pointer; all lines are recoloured.
    void setColorizer(std::shared_ptr<const KeywordColorizer> colorizer);
    void recolorAll();

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Called after every finished editing command, undo, redo and clear.
    void setTextChangedHandler(std::function<void()> handler)
    {
        m_textChanged = std::move(handler);
    }

    // --- Caret and selection ---
    TextPosition caret() const { return m_caret; }
    TextPosition anchor() const { return m_anchor; }
    bool hasSelection() const { return m_caret != m_anchor; }
    TextPosition selectionStart() const { return std::min(m_caret, m_anchor); }
    TextPosition selectionEnd() const { return std::max(m_caret, m_anchor); }
    bool isSelected(int line, int column) const;
    std::string selectedText() const;
    // Puts the caret at `position` cut to the document; a column inside a double-byte character
    // goes to its start, or past it when `forward`. `extend` keeps the anchor.
    void setCaret(TextPosition position, bool extend, bool forward = false);
    void selectAll();
    // Selects the word around `position`: up to a space, quote, parenthesis or brace on either
    // side. The caret goes to the word's start, the anchor to its end.
    void selectWordAt(TextPosition position);
    void moveCaret(CaretMove move, bool ctrl, bool extend);
    // True when `column` of `line` lies between the two bytes of a double-byte character.
    bool isInsideDoubleByte(int line, int column) const;

    // --- Editing commands (ignored while read-only) ---
    // Typed bytes: TAB inserts spaces to the next tab stop, CR splits the line, others are
    // inserted; the selection is deleted first. One call is one undo step.
    void typeText(std::string_view bytes);
    void typeChar(char byte) { typeText(std::string_view(&byte, 1)); }
    // Enter: splits the line at the caret and starts the new line with the indent (the leading
    // spaces) of the line before, up to the caret's column. One undo step.
    void newLine();
    void backspace();
    void deleteForward();
    // The selected text; the selection is deleted as one command.
    std::string cut();
    // Inserts `text` (up to a zero byte) at the caret: CR dropped, LF splits, TAB expanded.
    void paste(std::string_view text);
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    void undo();
    void redo();
    const std::vector<UndoGroup>& undoStack() const { return m_undoStack; }

    // --- Scrolling, in cells ---
    // Fully visible lines and whole columns of the view (at least 1 each).
    void setViewSize(int visibleLines, int visibleColumns);
    int visibleLines() const { return m_visibleLines; }
    int visibleColumns() const { return m_visibleColumns; }
    int firstLine() const { return m_firstLine; }
    int firstColumn() const { return m_firstColumn; }
    void setFirstLine(int line);
    void setFirstColumn(int column);
    // The last line may come to the top once the document is longer than the view.
    int maxFirstLine() const { return lineCount() > m_visibleLines ? lineCount() - 1 : 0; }
    int maxFirstColumn() const { return std::max(0, m_longest - 1); }
    void ensureCaretVisible();
    // A wheel rotation: 5 lines up for forward notches, 5 down for backward ones; nothing with
    // Ctrl or Shift held or below one notch. True when the view scrolled.
    bool wheel(int angleDelta, bool ctrlOrShift);

private:
    void beginCommand();
    void endCommand();
    void insertLine(int index, std::string text);
    void replaceLine(int index, std::string text);
    void deleteLine(int index);
    void record(UndoEntry::Kind kind, int line, std::string text);
    void colorLine(int index);
    void updateLongestAfterShrink(std::size_t oldLength);
    void deleteSelection();
    void insertAtCaret(std::string_view text, bool typing);
    void replay(std::vector<UndoGroup>& from, std::vector<UndoGroup>& to);
    void notifyChanged();
    int clampColumn(int line, int column, bool forward) const;
    int previousBoundary(int line, int column) const;
    int nextBoundary(int line, int column) const;
    TextPosition wordLeft(TextPosition p) const;
    TextPosition wordRight(TextPosition p) const;

    std::vector<std::string> m_lines;
    std::vector<std::vector<ColorRef>> m_colors;
    int m_longest = 0;
    std::shared_ptr<const KeywordColorizer> m_colorizer;

    TextPosition m_caret;
    TextPosition m_anchor;
    int m_firstLine = 0;
    int m_firstColumn = 0;
    int m_visibleLines = 1;
    int m_visibleColumns = 1;
    int m_tabWidth = 4;
    bool m_readOnly = false;

    UndoGroup m_undoGroup;
    std::vector<UndoGroup> m_undoStack;
    std::vector<UndoGroup> m_redoStack;
    bool m_replaying = false;
    std::function<void()> m_textChanged;
};

} // namespace quellmar
