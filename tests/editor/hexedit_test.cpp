#include "editor/hexedit.h"

#include <gtest/gtest.h>

#include <string_view>
#include <thread>

using namespace quellmar;

namespace {

// The clipboard of one test: what a copy put, what a paste gets.
class MemoryClipboard : public HexClipboard
{
public:
    bool put(const ClipboardBlocks& blocks) override
    {
        if (!available) return false;
        held = blocks;
        return true;
    }
    ClipboardBlocks get() const override { return held; }
    bool hasData() const override { return held.binaryData || held.text; }

    ClipboardBlocks held;
    bool available = true;
};

// A key sequence in a small language: hex digits and letters in quotes are typed, the rest are
// keys: "<" Left, ">" Right, "^" Up, "v" Down, "H" Home, "E" End, "I" Insert, "D" Delete,
// "B" Backspace, "S" shift for the next key, "C" ctrl for the next key ("Ca" = Ctrl+A),
// "u" Undo, "r" Redo (hex digits are typed in lower case), "'x" types the character x (character
// area), "#" to character area.
void play(CHexEdit& edit, std::string_view keys)
{
    bool shift = false, ctrl = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const char k = keys[i];
        auto key = [&](HexKey hk) {
            edit.pressKey(hk, shift, ctrl);
            shift = ctrl = false;
        };
        if (ctrl) {
            static constexpr std::pair<char, HexKey> letters[] = {
                {'a', HexKey::A}, {'c', HexKey::C}, {'v', HexKey::V},
                {'x', HexKey::X}, {'y', HexKey::Y}, {'z', HexKey::Z}};
            bool found = false;
            for (const auto& [c, hk] : letters)
                if (c == k) {
                    key(hk);
                    found = true;
                }
            if (found) continue;
        }
        switch (k) {
        case '<':
            key(HexKey::Left);
            break;
        case '>':
            key(HexKey::Right);
            break;
        case '^':
            key(HexKey::Up);
            break;
        case 'v':
            key(HexKey::Down);
            break;
        case 'H':
            key(HexKey::Home);
            break;
        case 'E':
            key(HexKey::End);
            break;
        case 'I':
            key(HexKey::Insert);
            break;
        case 'D':
            key(HexKey::Delete);
            break;
        case 'B':
            key(HexKey::Backspace);
            break;
        case 'S':
            shift = true;
            break;
        case 'C':
            ctrl = true;
            break;
        case 'u':
            edit.Undo();
            break;
        case 'r':
            edit.Redo();
            break;
        case '\'':
            edit.typeCharacter(char32_t(std::uint8_t(keys[++i])));
            break;
        case ' ':
            break;
        default:
            edit.typeHexDigit(char32_t(k));
            break;
        }
    }
}

ByteBuffer hex(const char* text)
{
    return ByteBuffer::fromHex(text);
}

std::vector<std::int32_t> kinds(const std::deque<UndoRecord>& stack)
{
    std::vector<std::int32_t> result;
    for (const auto& r : stack)
        result.push_back(r.kind);
    return result;
}

} // namespace

TEST(HexEditModel, KeySequencesGiveBytesCaretSelectionAndHistory)
{
    struct Case
    {
        const char* start; // data set with SetData, history then cleared
        qsizetype caret;
        bool overwrite;
        const char* keys;
        const char* bytes;
        qsizetype caretAfter;
        Selection selection;
        std::vector<std::int32_t> undo;
    };
    const Case cases[] = {
        // Typing in insert mode on an empty buffer: one byte, Insert then Overwrite.
        {"", 0, false, "ab", "ab", 1, {}, {UndoInsert, UndoOverwrite}},
        {"", 0, false, "41", "41", 1, {}, {UndoInsert, UndoOverwrite}},
        {"", 0, false, "abuu", "", 0, {}, {}},
        // Insert in the middle, the second digit completes the same byte.
        {"0102", 1, false, "ff", "01ff02", 2, {}, {UndoInsert, UndoOverwrite}},
        // Overwrite mode: digits replace, the end of the data refuses.
        {"0102",
         0,
         true,
         "abcd",
         "abcd",
         2,
         {},
         {UndoOverwrite, UndoOverwrite, UndoOverwrite, UndoOverwrite}},
        {"0102", 2, true, "ab'x", "0102", 2, {}, {}},
        {"0102", 2, true, "abuu", "0102", 2, {}, {}},
        // Overwrite mode, three bytes selected, "7": 70 00 00, length kept.
        {"1122334455", 1, true, "S>S>S>7", "1170000055", 1, {}, {UndoOverwrite, UndoOverwrite}},
        // Insert mode over a selection: the selection goes, one new byte.
        {"1122334455", 1, false, "S>S>S>7", "117055", 1, {}, {UndoDelete, UndoInsert}},
        // Delete and Backspace in both modes.
        {"112233", 1, false, "D", "1133", 1, {}, {UndoDelete}},
        {"112233", 1, false, "B", "2233", 0, {}, {UndoDelete}},
        {"112233", 0, false, "B", "112233", 0, {}, {}},
        {"112233", 3, false, "D", "112233", 3, {}, {}},
        {"112233", 1, true, "B", "112233", 1, {}, {}},
        {"112233", 1, true, "D", "112233", 1, {}, {}},
        {"112233", 0, true, "S>S>D", "000033", 0, {}, {UndoOverwrite}},
        {"112233", 0, false, "S>S>B", "33", 0, {}, {UndoDelete}},
        // Shift selection: Right three times from 5, then Left shrinks it.
        {"00000000000000000000", 5, false, "S>S>S>", "00000000000000000000", 8, {5, 7}, {}},
        {"00000000000000000000", 5, false, "S>S>S>S<", "00000000000000000000", 7, {5, 6}, {}},
        {"00000000000000000000", 5, false, "S<S<S>", "00000000000000000000", 4, {4, 4}, {}},
        {"00000000000000000000", 5, false, "S>S<", "00000000000000000000", 5, {}, {}},
        // Shift+End from byte 3 selects the rest of the line; End goes to its last byte.
        {"0000000000000000000000000000000000",
         3,
         false,
         "SE",
         "0000000000000000000000000000000000",
         16,
         {3, 15},
         {}},
        {"0000000000000000000000000000000000",
         3,
         false,
         "E",
         "0000000000000000000000000000000000",
         15,
         {},
         {}},
        {"0000000000000000000000000000000000",
         20,
         false,
         "H",
         "0000000000000000000000000000000000",
         16,
         {},
         {}},
        {"000000", 1, false, "CE", "000000", 3, {}, {}},
        {"000000", 2, false, "CH", "000000", 0, {}, {}},
        // Ctrl+A selects all with the caret at 0; typing replaces everything.
        {"112233", 2, false, "Caf", "f0", 0, {}, {UndoDelete, UndoInsert}},
        // Insert toggles overwrite mode.
        {"112233", 0, false, "I9", "912233", 0, {}, {UndoOverwrite}},
        // Undo puts the caret on the high digit: a new digit inserts a new byte, and the
        // new edit empties the redo stack.
        {"", 0, false, "12u3r", "3010", 0, {}, {UndoInsert, UndoInsert}},
        {"", 0, false, "12uur", "10", 0, {}, {UndoInsert}},
    };
    for (const Case& c : cases) {
        CHexEdit edit;
        edit.setVisible(10, 80);
        edit.SetData(hex(c.start));
        edit.ClearUndoHistory();
        if (c.overwrite) edit.pressKey(HexKey::Insert, false, false);
        edit.move(c.caret, 0);
        play(edit, c.keys);
        SCOPED_TRACE(std::string(c.start) + " / " + c.keys);
        EXPECT_EQ(edit.GetData().toHex(), ByteBuffer(c.bytes));
        EXPECT_EQ(edit.Caret(), c.caretAfter);
        EXPECT_EQ(edit.selection(), c.selection);
        EXPECT_EQ(kinds(edit.undoStack()), c.undo);
    }
}

TEST(HexEditModel, TypingInTheCharacterAreaAndInputMethodCharactersInEachCode)
{
    CHexEdit edit;
    edit.setVisible(4, 80);
    edit.mousePress(edit.layout().asciiStart, 1, false);
    edit.mouseRelease(edit.layout().asciiStart, 1);
    ASSERT_FALSE(edit.inHexArea());
    play(edit, "'A'b");
    edit.typeCharacter(0x07); // control characters are ignored
    EXPECT_EQ(edit.GetData(), ByteBuffer("Ab"));
    EXPECT_EQ(edit.Caret(), 2);

    // "あ" is 82 A0 in Shift-JIS, 24 22 in JIS, A4 A2 in EUC, E3 81 82 in UTF-8; half-width
    // "ｱ" is B1.
    const struct
    {
        int code;
        std::uint16_t character;
        const char* bytes;
    } cases[] = {
        {CharAscii, 0x82A0, "82a0"},  {CharShiftJis, 0x82A0, "82a0"}, {CharShiftJis, 0x00B1, "b1"},
        {CharJis, 0x82A0, "2422"},    {CharJis, 0x00B1, ""},          {CharEuc, 0x82A0, "a4a2"},
        {CharEuc, 0x00B1, "8eb1"},    {CharEuc, 0x0041, "41"},        {CharUtf8, 0x82A0, "e38182"},
        {CharUtf8, 0x00B1, "efbdb1"}, {CharUtf8, 0x0041, "41"},
    };
    for (const auto& c : cases) {
        CHexEdit ime;
        ime.setCharCode(c.code);
        ime.typeInputMethodChar(c.character);
        EXPECT_EQ(ime.GetData().toHex(), ByteBuffer(c.bytes)) << c.code << " " << c.character;
        EXPECT_EQ(ime.Caret(), ime.size());
    }
}

TEST(HexEditModel, UndoLimitAndSetDataAsAnUndoableChange)
{
    CHexEdit edit;
    for (int i = 0; i < 1000; ++i) {
        edit.typeHexDigit('A'); // upper and lower case: 2000 records
        edit.typeHexDigit('f');
    }
    EXPECT_EQ(edit.undoStack().size(), kUndoLimit);
    CHexEdit thousand;
    thousand.pressKey(HexKey::Insert, false, false);
    thousand.SetData(ByteBuffer(1, '\0'));
    thousand.ClearUndoHistory();
    for (int i = 0; i < 1000; ++i) {
        thousand.move(-1, 0);
        thousand.typeHexDigit('1');
    }
    int undos = 0;
    while (thousand.Undo())
        ++undos;
    EXPECT_EQ(undos, 999);
    EXPECT_EQ(thousand.redoStack().size(), kUndoLimit);

    CHexEdit set;
    set.SetData(hex("010203"));
    set.SetData(hex("0405"));
    EXPECT_EQ(kinds(set.undoStack()),
              (std::vector<std::int32_t>{UndoInsert, UndoDelete, UndoInsert}));
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(set.GetData(), ByteBuffer());
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(set.GetData(), hex("010203"));
    ASSERT_TRUE(set.Redo());
    ASSERT_TRUE(set.Redo());
    EXPECT_EQ(set.GetData(), hex("0405"));
    set.SetEditable(false);
    EXPECT_FALSE(set.Undo());
    play(set, "7");
    EXPECT_EQ(set.GetData(), hex("0405"));
}

TEST(HexEditModel, ClipboardBlocksAndPasteInBothModes)
{
    const ClipboardBlocks blocks = clipboardBlocksOf(hex("004142"));
    EXPECT_EQ(*blocks.binaryData, hex("03000000004142"));
    EXPECT_EQ(*blocks.text, hex("00414200"));
    EXPECT_EQ(bytesOfClipboard(blocks), hex("004142"));
    EXPECT_EQ(bytesOfClipboard({std::nullopt, hex("414200")}), hex("4142"));
    // Text of another program without the zero; a count beyond its block.
    EXPECT_EQ(bytesOfClipboard({std::nullopt, ByteBuffer("AB")}), ByteBuffer("AB"));
    EXPECT_EQ(bytesOfClipboard({hex("ffffff7f4142"), std::nullopt}), ByteBuffer("AB"));
    EXPECT_EQ(bytesOfClipboard({hex("01"), std::nullopt}), std::nullopt);

    MemoryClipboard clipboard;
    CHexEdit source;
    source.setClipboard(&clipboard);
    source.SetData(hex("aa004142bb"));
    source.move(1, 0);
    play(source, "S>S>S>Cc");
    EXPECT_EQ(*clipboard.held.binaryData, hex("03000000004142"));

    CHexEdit target;
    target.setClipboard(&clipboard);
    target.SetData(hex("1122"));
    target.move(1, 0);
    EXPECT_TRUE(target.Paste());
    EXPECT_EQ(target.GetData(), hex("1100414222"));
    EXPECT_EQ(target.Caret(), 1);

    // Overwrite mode writes only up to the end of the data.
    clipboard.held = clipboardBlocksOf(ByteBuffer(10, 'x'));
    CHexEdit over;
    over.setClipboard(&clipboard);
    over.SetData(ByteBuffer(6, '\0'));
    over.pressKey(HexKey::Insert, false, false);
    over.move(2, 0);
    over.Paste();
    EXPECT_EQ(over.GetData(), ByteBuffer("\0\0xxxx", 6));

    // Cut in overwrite mode zeroes; with no clipboard to take the bytes nothing is lost.
    CHexEdit cut;
    cut.setClipboard(&clipboard);
    cut.SetData(hex("11223344"));
    cut.pressKey(HexKey::Insert, false, false);
    play(cut, ">S>S>");
    clipboard.available = false;
    EXPECT_FALSE(cut.Cut());
    EXPECT_EQ(cut.GetData(), hex("11223344"));
    clipboard.available = true;
    EXPECT_TRUE(cut.Cut());
    EXPECT_EQ(cut.GetData(), hex("11000044"));
    EXPECT_EQ(*clipboard.held.text, hex("223300"));
}

TEST(HexEditModel, MarkersOverlapRuleOrderAndHighlight)
{
    CHexEdit edit;
    edit.AddMarker(5, 5, 1, 2, "A");
    edit.AddMarker(8, 5, 3, 4, "B");
    EXPECT_EQ(edit.lastMarkerText(), 3u);
    EXPECT_EQ(edit.CountMarkersInRange(9, 1), 2);
    EXPECT_EQ(edit.CountMarkersInRange(0, 20), 2);
    EXPECT_EQ(edit.CountMarkersInRange(13, 2), 0);
    EXPECT_EQ(edit.markerAt(9)->comment, ByteBuffer("A"));
    EXPECT_EQ(edit.markerAt(12)->comment, ByteBuffer("B"));
    EXPECT_EQ(edit.markerAt(13), nullptr);
    EXPECT_EQ(edit.DeleteMarkersInRange(0, 6), 1);
    ASSERT_EQ(edit.markers().size(), 1u);
    EXPECT_EQ(edit.markers()[0].comment, ByteBuffer("B"));
    edit.AddMarker(-1, 4, 0, 0, "none");
    EXPECT_EQ(edit.markerAt(0), nullptr);
    edit.LoadMarkers(encodeMarkerArray({Marker{1, 2, 3, 4, "x"}}));
    ASSERT_EQ(edit.markers().size(), 1u);
    EXPECT_EQ(edit.markers()[0].start, 1);

    edit.SetHighlight(4, 8);
    EXPECT_FALSE(edit.isHighlighted(3));
    EXPECT_TRUE(edit.isHighlighted(11));
    EXPECT_FALSE(edit.isHighlighted(12));
    edit.ClearHighlight();
    EXPECT_FALSE(edit.isHighlighted(4));
}

TEST(HexEditModel, MouseDragsShiftClicksAndDoubleClicks)
{
    CHexEdit edit;
    edit.setVisible(10, 80);
    edit.SetData(ByteBuffer(40, '\0'));
    const HexLayout& l = edit.layout(); // 8 digits, 2-byte groups by default settings? 1-byte
    auto hexColumnOf = [&](int j) { return l.hexColumn(j); };
    // Drag from byte 10 back to byte 4 (header row 0, data row 1).
    edit.mousePress(hexColumnOf(10), 1, false);
    edit.mouseMove(hexColumnOf(4), 1, false);
    edit.mouseRelease(hexColumnOf(4), 1);
    EXPECT_EQ(edit.selection(), (Selection{4, 10}));
    EXPECT_EQ(edit.Caret(), 4);
    // Forward drag leaves the caret after the selection.
    edit.mousePress(hexColumnOf(4), 1, false);
    edit.mouseMove(hexColumnOf(10), 1, false);
    edit.mouseRelease(hexColumnOf(10), 1);
    EXPECT_EQ(edit.selection(), (Selection{4, 10}));
    EXPECT_EQ(edit.Caret(), 11);
    // Shift-click at byte 20 with the caret on 8.
    edit.mousePress(hexColumnOf(8), 1, false);
    edit.mouseRelease(hexColumnOf(8), 1);
    EXPECT_EQ(edit.Caret(), 8);
    edit.mousePress(hexColumnOf(4), 2, true);
    edit.mouseRelease(hexColumnOf(4), 2);
    EXPECT_EQ(edit.selection(), (Selection{8, 20}));
    // Double-click on 7; a click on the header is ignored.
    edit.mouseDoubleClick(hexColumnOf(7) + 1, 1);
    EXPECT_EQ(edit.selection(), (Selection{7, 7}));
    EXPECT_EQ(edit.Caret(), 8);
    edit.mousePress(hexColumnOf(3), 0, false);
    EXPECT_FALSE(edit.dragging());
    // A drag that starts in the character column keeps to it over the hex area.
    edit.mousePress(l.charColumn(5), 1, false);
    edit.mouseMove(hexColumnOf(2), 1, false);
    EXPECT_FALSE(edit.inHexArea());
    EXPECT_EQ(edit.selection(), (Selection{0, 5}));
    edit.mouseRelease(hexColumnOf(2), 1);
    // The line after 32 bytes of data puts the caret at the append position.
    CHexEdit full;
    full.setVisible(10, 80);
    full.SetData(ByteBuffer(32, '\0'));
    full.mousePress(full.layout().hexColumn(3), 3, false);
    full.mouseRelease(full.layout().hexColumn(3), 3);
    EXPECT_EQ(full.Caret(), 32);
    // Hit test of the second digit and of a group separator.
    const auto second = full.hitTest(full.layout().hexColumn(2) + 1, 1);
    EXPECT_EQ(second->byte, 2);
    EXPECT_EQ(second->nibble, 1);
}

TEST(HexEditModel, WorkerReplacementsAreWholeAndEnterTheHistory)
{
    auto buffer = std::make_shared<SharedBytes>();
    CHexEdit edit(buffer);
    edit.SetData(ByteBuffer(1000, 'a'));
    std::vector<std::pair<ByteBuffer, ByteBuffer>> replaced;
    buffer->setReplaceObserver([&](const ByteBuffer& before, const ByteBuffer& now) {
        replaced.emplace_back(before, now);
    });
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            buffer->setData(ByteBuffer(1000 + i % 2, char('b' + i % 2)));
    });
    for (int i = 0; i < 200; ++i) {
        const ByteBuffer seen = buffer->data();
        ASSERT_TRUE(seen.size() == 1000 || seen.size() == 1001);
        ASSERT_EQ(seen.count(seen.front()), seen.size());
    }
    writer.join();
    ASSERT_EQ(replaced.size(), 200u);
    edit.ClearUndoHistory();
    edit.takeReplacement(replaced.back().first, replaced.back().second);
    EXPECT_TRUE(edit.Undo());
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(edit.GetData(), replaced.back().first);
}
