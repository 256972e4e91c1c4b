// The script editor's line store and editing rules, without a display.

#include "script/coloredit.h"
#include "script/scripttemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmar {
namespace {

// Reads every line through lineCount and line in order, so one vector comparison checks the whole
// line store.
std::vector<std::string> linesOf(const ColorEditModel& model)
{
    std::vector<std::string> lines;
    for (int i = 0; i < model.lineCount(); ++i)
        lines.push_back(model.line(i));
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ColorEditModel, SetTextBuildsLinesAndGetTextJoinsThemWithCrLf)
{
    // Each case gives the input, the lines it must split into and what text() must return. LF and
    // CR LF both end a line, a lone CR is dropped and a final line break adds no empty line.
    // text() puts CR LF after every line when there are two or more, but returns a single line
    // bare, as "abc" against "a\nb" shows. Tabs: in "ab\tc" the tab starts at column 2, so two
    // spaces reach column 4; in "abcd\t|" it starts on a multiple of 4 and still takes four.
    const struct
    {
        std::string text;
        Lines lines;
        std::string got;
    } cases[] = {
        {"a\nb", {"a", "b"}, "a\r\nb\r\n"},
        {"", {""}, ""},
        {"abc", {"abc"}, "abc"},
        {"\n", {""}, ""},
        {"a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
        {"a\n\nb\n", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"a\rb", {"ab"}, "ab"},
        // A tab becomes spaces up to the next multiple of 4 columns, at least one.
        {"\tx\nab\tc\nabcd\t|\nabc\t|",
         {"    x", "ab  c", "abcd    |", "abc |"},
         "    x\r\nab  c\r\nabcd    |\r\nabc |\r\n"},
        // The text ends at its first zero byte.
        {std::string("a\nb\0c\nd", 7), {"a", "b"}, "a\r\nb\r\n"},
    };
    for (const auto& c : cases) {
        ColorEditModel model;
        model.setText(c.text);
        EXPECT_EQ(linesOf(model), c.lines) << c.text;
        EXPECT_EQ(model.text(), c.got) << c.text;
    }
}

TEST(ColorEditModel, AScriptItDidNotEditComesBackByteForByte)
{
    // Shift-JIS with a backslash and a brace as second bytes, half-width katakana and a lone
    // lead byte at a line end.
    const std::string script = "-- \x95\x5C\x8E\xA6 \xB1\xB2\r\n"
                               "s = '\x83\x7B\x83\x5C' -- \x81\r\n"
                               "\r\n"
                               "end\r\n";
    ColorEditModel model;
    model.setColorizer(std::make_shared<LuaColorizer>());
    model.setText(script);
    EXPECT_EQ(model.text(), script);

    // The template uses LF only, so the expected text swaps each LF for the CR LF that text()
    // writes after every line.
    std::string withCrLf;
    for (const char c : scriptTemplate())
        withCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    model.setText(scriptTemplate());
    // 37 lines: the template's 32 listed lines plus the separator before each of its 5 comment
    // lines; its final LF adds no empty line.
    EXPECT_EQ(model.lineCount(), 37);
    EXPECT_EQ(model.text(), withCrLf);
}

TEST(ColorEditModel, ColoursEveryLineAndFollowsEdits)
{
    auto colorizer = std::make_shared<LuaColorizer>();
    addScriptKeywords(*colorizer, {});
    ColorEditModel model;
    model.setText("x -- c\nend");
    // Before a colouriser is set, the three bytes of "end" are all black; setting one recolours
    // the lines already loaded.
    EXPECT_EQ(model.lineColors(1), std::vector<ColorRef>(3, kColorBlack));
    model.setColorizer(colorizer);
    EXPECT_EQ(model.lineColors(0)[2], kCommentColor);
    EXPECT_EQ(model.lineColors(1), std::vector<ColorRef>(3, kKeywordGroup1Color));
    model.setCaret({1, 3}, false);
    // Typing x after "end" makes "endx", no keyword, so all four bytes turn black; undo brings the
    // keyword colour back, so colours follow undo as well as edits.
    model.typeChar('x');
    EXPECT_EQ(model.lineColors(1), std::vector<ColorRef>(4, kColorBlack));
    model.undo();
    EXPECT_EQ(model.lineColors(1), std::vector<ColorRef>(3, kKeywordGroup1Color));
}

TEST(ColorEditModel, TheCaretNeverStopsInsideADoubleByteCharacter)
{
    // a, a double-byte character, b; then two double-byte characters whose bytes are all lead
    // bytes; then a lead byte paired with the next lead byte's pair start.
    ColorEditModel model;
    model.setText("a\x82\xA0"
                  "b\n\x81\x81\x81\x81\n\x81\x83\x41\nab");
    const struct
    {
        TextPosition from;
        CaretMove move;
        bool ctrl;
        TextPosition to;
    } cases[] = {
        {{0, 1}, CaretMove::Right, false, {0, 3}}, {{0, 3}, CaretMove::Left, false, {0, 1}},
        {{0, 4}, CaretMove::Left, false, {0, 3}},  {{1, 4}, CaretMove::Left, false, {1, 2}},
        {{2, 3}, CaretMove::Left, false, {2, 2}},  {{2, 2}, CaretMove::Left, false, {2, 0}},
        {{1, 4}, CaretMove::Up, false, {0, 4}},    {{3, 2}, CaretMove::Up, false, {2, 2}},
        {{1, 2}, CaretMove::Up, false, {0, 1}},    {{3, 1}, CaretMove::Up, false, {2, 0}},
        {{0, 3}, CaretMove::Down, false, {1, 2}},  {{1, 0}, CaretMove::Right, true, {1, 2}},
        {{0, 3}, CaretMove::Left, true, {0, 1}},   {{0, 0}, CaretMove::Left, false, {0, 0}},
        {{3, 2}, CaretMove::Right, false, {3, 2}}, {{0, 4}, CaretMove::Right, false, {1, 0}},
        {{1, 0}, CaretMove::Left, false, {0, 4}},
    };
    for (const auto& c : cases) {
        model.setCaret(c.from, false);
        model.moveCaret(c.move, c.ctrl, false);
        EXPECT_EQ(model.caret(), c.to) << c.from.line << ":" << c.from.column << " move "
                                       << int(c.move) << (c.ctrl ? " ctrl" : "");
    }
    // A click inside a character lands before it, or after it while dragging forwards.
    model.setCaret({0, 2}, false);
    EXPECT_EQ(model.caret(), (TextPosition{0, 1}));
    // The third argument marks a forward drag: the caret goes past the character to 3, while the
    // anchor stays at 1, where the previous setCaret left the caret.
    model.setCaret({0, 2}, true, true);
    EXPECT_EQ(model.caret(), (TextPosition{0, 3}));
    EXPECT_EQ(model.anchor(), (TextPosition{0, 1}));
    // A position past the document clamps to the end of the last line.
    model.setCaret({9, 99}, false);
    EXPECT_EQ(model.caret(), (TextPosition{3, 2}));
}

TEST(ColorEditModel, WordMovesSkipSpacesThenAWord)
{
    ColorEditModel model;
    model.setText("local  and_x(y)\nz");
    // Columns of "local  and_x(y)": local 0-4, spaces 5-6, and 7-9, underscore 10, x 11,
    // parentheses 12 and 14, length 15.
    const struct
    {
        int from;
        CaretMove move;
        TextPosition to;
    } cases[] = {
        {11, CaretMove::Left, {0, 10}}, // underscore: one byte
        {10, CaretMove::Left, {0, 7}},  // and
        {7, CaretMove::Left, {0, 0}},   // two spaces, then local
        {0, CaretMove::Left, {0, 0}},    {0, CaretMove::Right, {0, 5}},
        {5, CaretMove::Right, {0, 10}},  // spaces, then and
        {12, CaretMove::Right, {0, 13}}, // parenthesis: one byte
        {15, CaretMove::Right, {1, 0}},
    };
    for (const auto& c : cases) {
        model.setCaret({0, c.from}, false);
        model.moveCaret(c.move, true, false);
        EXPECT_EQ(model.caret(), c.to) << c.from << " " << int(c.move);
    }
    model.setCaret({1, 0}, false);
    model.moveCaret(CaretMove::Left, true, true);
    EXPECT_EQ(model.caret(), (TextPosition{0, 15}));
    EXPECT_EQ(model.selectedText(), "\r\n");
}

TEST(ColorEditModel, EnterKeepsTheIndentOfTheLineBefore)
{
    // In the third case the caret sits at column 3 of a six-space indent. The first line keeps
    // three spaces, and the new line gets a three-space indent before the remaining "   end", six
    // spaces in all.
    const struct
    {
        const char* text;
        TextPosition caret;
        Lines lines;
        TextPosition after;
    } cases[] = {
        {"    if a then", {0, 13}, {"    if a then", "    "}, {1, 4}},
        {"  x = 1", {0, 4}, {"  x ", "  = 1"}, {1, 2}},      // split inside the text
        {"      end", {0, 3}, {"   ", "      end"}, {1, 3}}, // inside the indent: up to the caret
        {"end", {0, 3}, {"end", ""}, {1, 0}},
        {"", {0, 0}, {"", ""}, {1, 0}},
    };
    for (const auto& c : cases) {
        ColorEditModel model;
        model.setText(c.text);
        model.setCaret(c.caret, false);
        model.newLine();
        EXPECT_EQ(linesOf(model), c.lines) << c.text;
        EXPECT_EQ(model.caret(), c.after) << c.text;
        // The split and the indent undo together, back to the single original line.
        model.undo(); // one step
        EXPECT_EQ(linesOf(model), (Lines{c.text})) << c.text;
    }
    // A selection goes first; the indent is that of the line the caret is left on.
    ColorEditModel model;
    model.setText("  ab\n  cd");
    model.setCaret({0, 3}, false);
    model.setCaret({1, 3}, true);
    // Deleting the selection from {0,3} to {1,3} leaves "  ad" with the caret at column 3. The new
    // line then copies that line's two-space indent, giving "  a" and "  d".
    model.newLine();
    EXPECT_EQ(linesOf(model), (Lines{"  a", "  d"}));
}

TEST(ColorEditModel, TypingEnterTabBackspaceAndDelete)
{
    ColorEditModel model;
    model.setText("ab\ncd\n\x82\xA0\x82\xA2");
    const auto lines = [&] { return linesOf(model); };
    model.setCaret({0, 1}, false);
    // The tab typed at column 1 fills three spaces up to column 4, the same rule setText uses.
    model.typeChar('\t');
    EXPECT_EQ(lines(), (Lines{"a   b", "cd", "\x82\xA0\x82\xA2"}));
    EXPECT_EQ(model.caret(), (TextPosition{0, 4}));
    // A typed CR acts as Enter; the line has no leading spaces, so "b" starts at column 0.
    model.typeChar('\r');
    EXPECT_EQ(lines(), (Lines{"a   ", "b", "cd", "\x82\xA0\x82\xA2"}));
    EXPECT_EQ(model.caret(), (TextPosition{1, 0}));
    model.backspace(); // joins
    EXPECT_EQ(lines(), (Lines{"a   b", "cd", "\x82\xA0\x82\xA2"}));
    EXPECT_EQ(model.caret(), (TextPosition{0, 4}));
    model.moveCaret(CaretMove::End, false, false);
    model.deleteForward(); // joins
    EXPECT_EQ(lines(), (Lines{"a   bcd", "\x82\xA0\x82\xA2"}));
    model.setCaret({1, 2}, false);
    model.backspace(); // both bytes of a double-byte character
    EXPECT_EQ(lines(), (Lines{"a   bcd", "\x82\xA2"}));
    model.deleteForward();
    EXPECT_EQ(lines(), (Lines{"a   bcd", ""}));
    model.deleteForward(); // at the end of the document: nothing
    model.setCaret({0, 0}, false);
    model.backspace();
    EXPECT_EQ(lines(), (Lines{"a   bcd", ""}));
    model.setCaret({0, 1}, false);
    model.setCaret({1, 0}, true);
    model.typeText("\x82\xA4");
    EXPECT_EQ(lines(), (Lines{"a\x82\xA4"}));
    EXPECT_EQ(model.caret(), (TextPosition{0, 3}));
}

TEST(ColorEditModel, EachCharacterAndEachEnterIsOneUndoStep)
{
    ColorEditModel model;
    int changes = 0;
    // The handler runs once per change: three typed keys, three undos and three redos make the
    // nine counted below.
    model.setTextChangedHandler([&] { ++changes; });
    model.typeChar('a');
    model.typeChar('b');
    model.typeChar('\r');
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(model.undoStack().size(), 3u);
    // Undo steps back one typed key at a time, newest first.
    const Lines steps[] = {{"ab"}, {"a"}, {""}};
    for (const auto& expected : steps) {
        model.undo();
        EXPECT_EQ(linesOf(model), expected);
    }
    EXPECT_FALSE(model.canUndo());
    EXPECT_EQ(model.caret(), (TextPosition{0, 0}));
    model.redo();
    model.redo();
    EXPECT_EQ(linesOf(model), Lines{"ab"});
    EXPECT_EQ(model.caret(), (TextPosition{0, 2}));
    model.redo();
    EXPECT_EQ(linesOf(model), (Lines{"ab", ""}));
    EXPECT_EQ(model.caret(), (TextPosition{1, 0}));
    EXPECT_FALSE(model.canRedo());
    EXPECT_EQ(changes, 9);
    // A new command forgets what could be redone.
    model.undo();
    model.typeChar('c');
    EXPECT_FALSE(model.canRedo());
    EXPECT_EQ(linesOf(model), Lines{"abc"});
}

TEST(ColorEditModel, PastingLinesIntoALinePutsItsTailAfterTheLastOne)
{
    ColorEditModel model;
    model.setText("HEADTAIL\nnext");
    model.setCaret({0, 4}, false);
    // The first pasted line joins HEAD. The tab on the middle line expands from column 0 to four
    // spaces, and the last line "z" takes TAIL after it, leaving the caret after z.
    model.paste("x\r\n\ty\nz");
    EXPECT_EQ(linesOf(model), (Lines{"HEADx", "    y", "zTAIL", "next"}));
    EXPECT_EQ(model.caret(), (TextPosition{2, 1}));
    EXPECT_FALSE(model.hasSelection());
    // A tab on the first pasted line counts from the caret's column.
    model.paste("\t!");
    // The caret was at column 1, so the tab adds three spaces to reach column 4.
    EXPECT_EQ(model.line(2), "z   !TAIL");
    // Each paste is one undo step, so two undos restore both the text and the caret.
    model.undo();
    model.undo();
    EXPECT_EQ(linesOf(model), (Lines{"HEADTAIL", "next"}));
    EXPECT_EQ(model.caret(), (TextPosition{0, 4}));
}

TEST(ColorEditModel, SelectionCopyCutAndSelectAll)
{
    ColorEditModel model;
    model.setText("one\ntwo\nthree");
    model.setCaret({0, 1}, false);
    model.setCaret({2, 2}, true);
    // A selection over several lines comes back with CR LF between its lines.
    EXPECT_EQ(model.selectedText(), "ne\r\ntwo\r\nth");
    EXPECT_TRUE(model.isSelected(1, 0));
    EXPECT_FALSE(model.isSelected(2, 2));
    // Cut returns the selected text and removes it, joining "o" and "ree".
    EXPECT_EQ(model.cut(), "ne\r\ntwo\r\nth");
    EXPECT_EQ(linesOf(model), Lines{"oree"});
    // Undo brings back the selection as well as the text.
    model.undo();
    EXPECT_EQ(linesOf(model), (Lines{"one", "two", "three"}));
    EXPECT_EQ(model.selectedText(), "ne\r\ntwo\r\nth");
    model.selectAll();
    EXPECT_EQ(model.selectedText(), "one\r\ntwo\r\nthree");
    model.typeChar('x');
    EXPECT_EQ(linesOf(model), Lines{"x"});
    model.setText("f(a, \"b c\") {d}");
    const struct
    {
        int column;
        int start;
        int end;
    } words[] = {{0, 0, 1}, {3, 2, 4}, {6, 6, 7}, {13, 13, 14}, {1, 0, 1}, {4, 2, 4}};
    for (const auto& w : words) {
        model.selectWordAt({0, w.column});
        EXPECT_EQ(model.caret(), (TextPosition{0, w.start})) << w.column;
        EXPECT_EQ(model.anchor(), (TextPosition{0, w.end})) << w.column;
    }
}

TEST(ColorEditModel, ReadOnlyBlocksEveryChange)
{
    ColorEditModel model;
    model.setText("abc");
    // With read-only set, the edit calls below change nothing and add no undo step, though cut
    // still returns the selected text.
    model.setReadOnly(true);
    model.setCaret({0, 1}, false);
    model.typeChar('x');
    model.backspace();
    model.deleteForward();
    model.paste("y");
    model.selectAll();
    EXPECT_EQ(model.cut(), "abc");
    EXPECT_EQ(model.text(), "abc");
    EXPECT_FALSE(model.canUndo());
}

TEST(ColorEditModel, ScrollingKeepsTheCaretInViewAndTheWheelMovesFiveLines)
{
    ColorEditModel model;
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += std::string(std::size_t(i), 'x') + "\n";
    model.setText(text);
    model.setViewSize(10, 40);
    model.setCaret({20, 0}, false);
    model.ensureCaretVisible();
    EXPECT_EQ(model.firstLine(), 11);
    model.moveCaret(CaretMove::PageDown, false, false);
    EXPECT_EQ(model.caret().line, 30);
    EXPECT_EQ(model.firstLine(), 30);
    model.moveCaret(CaretMove::End, false, false); // column 30 of 40 columns
    EXPECT_EQ(model.firstColumn(), 0);
    model.setCaret({90, 90}, false);
    model.ensureCaretVisible();
    EXPECT_EQ(model.firstLine(), 81);
    // With integer division this is 90 + 9 - 39 = 60, which puts the caret at column 30 of the
    // 40-column view.
    EXPECT_EQ(model.firstColumn(), 90 + 39 / 4 - 39);
    model.setCaret({90, 0}, false);
    model.ensureCaretVisible();
    EXPECT_EQ(model.firstColumn(), 0);

    // One notch of 120 scrolls five lines, up for a positive delta; 360 still moves five, 119
    // moves none, and with Ctrl or Shift nothing scrolls. Results clamp to 0 through 90, the last
    // first line for 100 lines in a ten-line view, so 99 minus 5 still ends at 90.
    const struct
    {
        int first;
        int delta;
        bool ctrlOrShift;
        int after;
    } wheels[] = {{50, 120, false, 45}, {50, -120, false, 55}, {50, 360, false, 45},
                  {50, 119, false, 50}, {50, 120, true, 50},   {50, -120, true, 50},
                  {2, 120, false, 0},   {88, -120, false, 90}, {99, 120, false, 90}};
    for (const auto& w : wheels) {
        model.setFirstLine(w.first);
        model.wheel(w.delta, w.ctrlOrShift);
        EXPECT_EQ(model.firstLine(), w.after) << w.first << " " << w.delta;
    }
}

} // namespace
} // namespace quellmar
