/*
 * Drives the hex editor view through real window events, such as mouse clicks, keys, the wheel,
 * input-method events and tooltips, and checks the result in the view's model and in grabbed
 * viewport images. ShownView gives a shown, focused 800×400 view together with helpers to find
 * cells. sameCell and drawnAlone compare a cell with the text that QPainter draws alone in the
 * view's font, so the rendering checks allow for antialiasing. Row 0 of the view is the header
 * line unless the display turns it off, so the first data line is row 1.
 */
#include "gui/hexedit/hexeditview.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace quellmar;

namespace {

// White background and black text, which match drawnAlone's black-on-white reference so that cells
// can be compared pixel for pixel.
DisplayDesign design(int charCode = CharShiftJis, int groupSize = 0)
{
    DisplayDesign d;
    d.charCode = charCode;
    d.groupSize = groupSize;
    d.backColor = 0x00FFFFFF;
    d.textColor = 0x00000000;
    return d;
}

struct ShownView
{
    explicit ShownView(const DisplayDesign& d = design())
    {
        view.ApplyDisplay(d);
        view.resize(800, 400);
        view.show();
        view.setFocus();
        // Painting and grabbing need an exposed window; the tests that follow rely on this check
        // passing.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // The centre of a text cell in viewport coordinates.
    QPoint centre(int column, int row) const
    {
        return view.cellOrigin(column, row) + QPoint(view.cellWidth() / 2, view.cellHeight() / 2);
    }
    QImage cell(const QImage& shot, int column, int row) const
    {
        const QPoint o = view.cellOrigin(column, row);
        return shot.copy(o.x(), o.y(), view.cellWidth(), view.cellHeight());
    }
    QImage shot()
    {
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    HexEditView view;
};

// Two cells look the same: every pixel within a small step (a neighbour's glyph may reach one
// pixel into a cell).
bool sameCell(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A tolerance of 32 per channel absorbs antialiasing differences and a neighbouring
            // glyph reaching into the cell, yet a different glyph still fails.
            if (std::abs(qRed(p) - qRed(q)) > 32 || std::abs(qGreen(p) - qGreen(q)) > 32 ||
                std::abs(qBlue(p) - qBlue(q)) > 32)
                return false;
        }
    return true;
}

// `text` as QPainter draws it in the view's font, black on white, over `cells` cells.
QImage drawnAlone(const HexEditView& view, const QString& text, int cells)
{
    QImage image(cells * view.cellWidth(), view.cellHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // The font is built by hand with the same family, hints and pixel size so that the reference
    // matches the view's own glyph rendering.
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(view.fontHeight());
    p.setFont(font);
    p.setPen(Qt::black);
    // The baseline is placed at the ascent so the glyph's top lines up with the top of the cell,
    // as it does in the view.
    p.drawText(QPoint(0, QFontMetrics(font).ascent()), text);
    return image;
}

void wheel(HexEditView& view, QPoint at, int delta)
{
    // A delta of 120 is one wheel notch; a negative delta scrolls down.
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

} // namespace

TEST(HexEditView, LayoutNumbersForEachSetting)
{
    // Each row gives the display settings and the layout columns they must produce. Per the table,
    // the hex area spans 48 columns with no grouping, 40 with groupSize 1 and 36 with groupSize 2.
    // Hiding the ASCII column makes asciiStart equal to hexEnd, and hiding the address makes
    // hexStart 0.
    const struct
    {
        int addressDigits, groupSize, showAscii, showAddress;
        qsizetype size;
        int hexStart, hexEnd, asciiStart, totalColumns;
    } cases[] = {
        {1, 0, 1, 1, 20, 10, 58, 59, 75},      {0, 0, 1, 1, 20, 6, 54, 55, 71},
        {1, 1, 1, 1, 20, 10, 50, 51, 67},      {1, 2, 1, 1, 20, 10, 46, 47, 63},
        {1, 0, 0, 1, 20, 10, 58, 58, 57},      {1, 0, 1, 0, 20, 0, 48, 49, 65},
        {0, 0, 1, 1, 0x10001, 10, 58, 59, 75}, {0, 2, 0, 0, 20, 0, 36, 36, 35},
    };
    // One view is reused for every case, so each case sets its data before it applies the display.
    HexEditView view;
    for (const auto& c : cases) {
        DisplayDesign d;
        d.addressDigits = c.addressDigits;
        d.groupSize = c.groupSize;
        d.showAscii = c.showAscii;
        d.showAddress = c.showAddress;
        view.SetData(ByteBuffer(c.size, '\0'));
        view.ApplyDisplay(d);
        const HexLayout& l = view.model().layout();
        EXPECT_EQ(l.hexStart, c.hexStart) << c.addressDigits << c.groupSize << c.showAscii;
        EXPECT_EQ(l.hexEnd, c.hexEnd);
        EXPECT_EQ(l.asciiStart, c.asciiStart);
        EXPECT_EQ(l.totalColumns, c.totalColumns);
    }
}

TEST(HexEditView, ClicksTypingAndTheClipboardThroughTheWindow)
{
    ShownView s;
    HexEditView& view = s.view;
    view.SetData(ByteBuffer(32, '\0'));
    // Row 1 shows bytes 0–15 and row 2 shows bytes 16–31, so row 3 lies past the end of the 32
    // bytes.
    const HexLayout& l = view.model().layout();
    // The line after 32 bytes: the caret goes to the append position; typing appends.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, s.centre(l.hexColumn(3), 3));
    EXPECT_EQ(view.model().Caret(), 32);
    // The two hex digits make one byte, 0x41, which is appended as "A".
    QTest::keyClicks(&view, "41");
    EXPECT_EQ(view.GetData().right(1), ByteBuffer("A"));
    // The second digit of byte 2 on the first line.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, s.centre(l.hexColumn(2) + 1, 1));
    EXPECT_EQ(view.model().Caret(), 2);
    // Clicking on the low digit still leaves the nibble at 0 after the release.
    EXPECT_EQ(view.model().nibble(), 0); // releasing the button starts at the high digit
    // A click on the header does nothing; the character column takes characters.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, s.centre(l.hexColumn(9), 0));
    EXPECT_EQ(view.model().Caret(), 2);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, s.centre(l.charColumn(4), 1));
    QTest::keyClicks(&view, "xy");
    // In the character column each typed key writes one byte at the caret, here bytes 4 and 5.
    EXPECT_EQ(view.GetData().mid(4, 2), ByteBuffer("xy"));
    // Shift+Right three times, Ctrl+C; then Ctrl+V in a second view.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(kBinaryDataMimeType));
    EXPECT_EQ(mime->data(kBinaryDataMimeType), ByteBuffer::fromHex("020000000000"));
    HexEditView other;
    other.SetData(ByteBuffer("ab"));
    QTest::keyClick(&other, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(other.GetData(), ByteBuffer("\0\0ab", 4));
    // Plain text of another program pastes as its bytes.
    QApplication::clipboard()->setText(QStringLiteral("OK"));
    // The clipboard now holds only text without the binary format, so paste falls back to the
    // text's bytes.
    other.paste();
    EXPECT_EQ(other.GetData(), ByteBuffer("OK\0\0ab", 6));
    // Undo and redo through the keys.
    QTest::keyClick(&other, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(other.GetData(), ByteBuffer("\0\0ab", 4));
    QTest::keyClick(&other, Qt::Key_Y, Qt::ControlModifier);
    // The undo and redo shortcuts act on the paste as one step in each direction.
    EXPECT_EQ(other.GetData(), ByteBuffer("OK\0\0ab", 6));
}

TEST(HexEditView, DragOutsideScrollsAndTheWheelMovesThreeLines)
{
    ShownView s;
    HexEditView& view = s.view;
    view.SetData(ByteBuffer(16 * 200, '\0'));
    const HexLayout& l = view.model().layout();
    // With 16 bytes per line, one notch down moves topByte from 0 to 48, which is three lines.
    wheel(view, s.centre(l.hexColumn(0), 2), -120);
    EXPECT_EQ(view.model().topByte(), 48);
    wheel(view, s.centre(l.hexColumn(0), 2), 120);
    EXPECT_EQ(view.model().topByte(), 0);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, s.centre(l.hexColumn(1), 1));
    // Holding the button with the pointer 40 px below the viewport makes the view scroll on its
    // own; QTRY waits until at least one line has scrolled.
    QTest::mouseMove(view.viewport(),
                     QPoint(s.centre(l.hexColumn(5), 1).x(), view.viewport()->height() + 40));
    QTRY_VERIFY_WITH_TIMEOUT(view.model().topByte() > 16, 5000);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {},
                        QPoint(s.centre(l.hexColumn(5), 1).x(), view.viewport()->height() + 40));
    EXPECT_EQ(view.model().selection().start, 1);
    // The selection now reaches past the lines that were visible when the drag began, which proves
    // the drag followed the scrolling.
    EXPECT_GT(view.model().selection().end, 16 * view.model().visibleRows());
    // The scroll bar counts lines, so its value must equal topByte divided by the 16 bytes per
    // line.
    EXPECT_EQ(view.verticalScrollBar()->value(), view.model().topByte() / 16);
}

TEST(HexEditView, CharacterCellsAreDrawnAsHalvesOfTheirCharacterInEveryCode)
{
    // Each case puts a double-width character across a line end (bytes 15 and 16) and views
    // it from the top and scrolled so that its second byte is the first cell of the view.
    const struct
    {
        int code;
        const char* bytes; // from byte 15
        const char* text;  // the character, UTF-8
    } cases[] = {
        {CharShiftJis, "82a0", "あ"},
        {CharEuc, "a4a2", "あ"},
        {CharJis, "3021", "亜"},
        {CharUtf8, "e38182", "あ"},
    };
    for (const auto& c : cases) {
        ShownView s(design(c.code));
        HexEditView& view = s.view;
        ByteBuffer data(15, 'A');
        // In JIS, 12 "A"s and the escape ESC $ B fill bytes 0–14 and switch to two-byte mode, so
        // the pair at bytes 15 and 16 is read as one character.
        if (c.code == CharJis)
            data = ByteBuffer("AAAAAAAAAAAA\x1b$B", 15);
        else // the same character inside the first line, at bytes 3 and 4
            data.replace(3, int(std::strlen(c.bytes) / 2), ByteBuffer::fromHex(c.bytes));
        data += ByteBuffer::fromHex(c.bytes);
        // The 60 extra lines give the scroll bar room to move by one line.
        data += ByteBuffer(16 * 60, 'B');
        view.SetData(data);
        const HexLayout& l = view.model().layout();
        // The reference: the character drawn alone over two cells.
        const int cw = view.cellWidth();
        const int ch = view.cellHeight();
        const QImage reference = drawnAlone(view, QString::fromUtf8(c.text), 2);
        const QImage left = reference.copy(0, 0, cw, ch);
        const QImage right = reference.copy(cw, 0, cw, ch);
        SCOPED_TRACE(c.code);
        QImage shot = s.shot();
        // Byte 15 is the last cell of row 1 and byte 16 is the first cell of row 2; each must show
        // one half of the character drawn alone.
        EXPECT_TRUE(sameCell(s.cell(shot, l.charColumn(15), 1), left));
        EXPECT_TRUE(sameCell(s.cell(shot, l.charColumn(0), 2), right));
        // This guards against a blank glyph, which would make both halves match trivially.
        EXPECT_FALSE(sameCell(left, right));
        if (c.code != CharJis) {
            EXPECT_TRUE(sameCell(s.cell(shot, l.charColumn(3), 1), left));
            EXPECT_TRUE(sameCell(s.cell(shot, l.charColumn(4), 1), right));
        }
        // Clearing the focus keeps the caret from being drawn over the cells being compared.
        view.clearFocus();
        view.verticalScrollBar()->setValue(1); // byte 16 is the top line
        shot = s.shot();
        EXPECT_EQ(view.model().topByte(), 16);
        // Once scrolled, byte 16 is the first cell at the top; it must still draw the right half,
        // so the view looks back to the earlier byte to find the character.
        EXPECT_TRUE(sameCell(s.cell(shot, l.charColumn(0), 1), right));
    }
}

TEST(HexEditView, OtherCharacterCellsAreDrawnAsThePainterDrawsThemEveryTime)
{
    // Half-width kana and a symbol outside ASCII, each in a cell of its own, painted twice:
    // the second paint draws them from the glyphs kept by the first.
    ShownView s(design(CharShiftJis));
    HexEditView& view = s.view;
    // Byte 0 is "A", and bytes 1–3 are the three single-byte characters compared below against
    // U+FF71, U+FF9F and U+FF65.
    view.SetData(ByteBuffer::fromHex("41b1dfa5") + ByteBuffer(16 * 4, 'B'));
    const HexLayout& l = view.model().layout();
    const auto reference = [&](const QString& text) { return drawnAlone(view, text, 1); };
    const QString texts[] = {QStringLiteral("\uff71"), QStringLiteral("\uff9f"),
                             QStringLiteral("\uff65")};
    view.clearFocus();
    for (int paint = 0; paint < 2; ++paint) {
        SCOPED_TRACE(paint);
        // The update forces a new paint before each grab, so on the second pass the cached glyphs
        // are checked rather than the first rendering.
        view.viewport()->update();
        const QImage shot = s.shot();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(sameCell(s.cell(shot, l.charColumn(1 + i), 1), reference(texts[i])));
        // Two different references must differ; otherwise the cell comparison would prove nothing.
        EXPECT_FALSE(sameCell(reference(texts[0]), reference(texts[1])));
    }
}

TEST(HexEditView, ReplacementsFromAnotherThreadReachTheViewAndItsHistory)
{
    ShownView s;
    HexEditView& view = s.view;
    view.SetData(ByteBuffer("old"));
    QSignalSpy edited(&view, &HexEditView::edited);
    // The worker holds its own copy of the shared buffer pointer and writes to it without touching
    // the widget.
    std::thread worker([buffer = view.model().buffer()] { buffer->setData(ByteBuffer("new!")); });
    worker.join();
    EXPECT_EQ(view.GetData(), ByteBuffer("new!")); // at once for every thread
    // The edited signal is delivered through the view's event loop, which QSignalSpy::wait runs;
    // the history is updated only after it arrives.
    ASSERT_TRUE(edited.wait(5000));
    view.undo();
    // Two undo steps bring the data from another thread back to "old".
    view.undo();
    EXPECT_EQ(view.GetData(), ByteBuffer("old"));
}

TEST(HexEditView, AccessibleTextsNameTheCaretTheSelectionAndTheVisibleBytes)
{
    ShownView s;
    HexEditView& view = s.view;
    view.SetData(ByteBuffer::fromHex("00112233445566778899aabbccddeeff01"));
    // Shift+Right from byte 0 selects byte 0 and leaves the caret at 1, which are the texts
    // checked next.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.caretText(), QStringLiteral("00000001"));
    EXPECT_EQ(view.selectionText(), QStringLiteral("00000000-00000000"));
    // There is one line per visible data line, made of an eight-digit address and the bytes in
    // upper-case hex; the 17th byte starts the line at address 10.
    const QString bytes = QStringLiteral("00000000 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE "
                                         "FF\n00000010 01");
    EXPECT_EQ(view.visibleBytesText(), bytes);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), bytes);
    EXPECT_TRUE(accessible->text(QAccessible::Description).contains(QStringLiteral("00000001")));
    EXPECT_TRUE(
        accessible->text(QAccessible::Description).contains(QStringLiteral("00000000-00000000")));
    EXPECT_EQ(accessible->text(QAccessible::Name), view.accessibleName());
}

TEST(HexEditView, ApplyDisplayTakesFontColoursHeaderAndCharacterCode)
{
    ShownView s;
    HexEditView& view = s.view;
    view.SetData(ByteBuffer("\x82\xa0", 2));
    const struct
    {
        int fontSize;
        int pixels;
    } fonts[] = {{0, 12}, {1, 14}, {2, 16}, {3, 18}, {7, 12}};
    int lastHeight = 0;
    for (const auto& f : fonts) {
        DisplayDesign d = design(CharEuc);
        d.fontSize = f.fontSize;
        // The value is read with red in the low byte, so the bottom-right pixel checked below must
        // be (0x99, 0x66, 0x33).
        d.backColor = 0x00336699; // RGB(0x99, 0x66, 0x33)
        d.showHeader = 0;
        view.ApplyDisplay(d);
        EXPECT_EQ(view.fontHeight(), f.pixels);
        // Only sizes 1 to 3 must grow the cell; size 0 follows the fallback case and may be
        // smaller.
        if (f.fontSize > 0 && f.fontSize < 4) {
            EXPECT_GT(view.cellHeight(), lastHeight);
        }
        lastHeight = view.cellHeight();
        EXPECT_EQ(view.model().charCode(), CharEuc);
        // Without the header line the first row holds data.
        const auto hit = view.model().hitTest(view.model().layout().hexColumn(1), 0);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->byte, 1);
        const QImage shot = s.shot();
        EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() - 2), QColor(0x99, 0x66, 0x33));
    }
}

TEST(HexEditView, CompositionTextShowsAtTheCaretAndTheCaretBlinks)
{
    const int flashTime = QApplication::cursorFlashTime();
    // A 200 ms flash time lets the caret turn off and back on well within the 2-second waits; the
    // old value is restored at the end.
    QApplication::setCursorFlashTime(200);
    ShownView v;
    v.view.SetData(ByteBuffer("ABCD"));
    v.view.activateWindow();
    // Input-method and blink behaviour need the focus, which arrives only after the window is
    // activated.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.view.hasFocus(); }, 2000));
    const auto [column, row] = v.view.model().caretCell();
    const QImage before = v.shot();
    QInputMethodEvent compose(QString::fromUtf8("かな"), {});
    QApplication::sendEvent(&v.view, &compose);
    EXPECT_EQ(v.view.preeditText(), QString::fromUtf8("かな"));
    const QImage composing = v.shot();
    // The cell right of the caret now holds part of the composition, not the byte's digit.
    EXPECT_FALSE(
        sameCell(v.cell(before, column + 1, int(row)), v.cell(composing, column + 1, int(row))));
    // A default-built event has an empty commit and preedit string, so it clears the composition
    // and commits nothing.
    QInputMethodEvent cancel; // an empty composition ends it without a change
    QApplication::sendEvent(&v.view, &cancel);
    EXPECT_TRUE(v.view.preeditText().isEmpty());
    EXPECT_EQ(v.view.GetData(), ByteBuffer("ABCD"));

    // The caret goes dark and comes back; a key shows it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.view.caretShown(); }, 2000));
    // A key press restarts the blink with the caret on.
    QTest::keyClick(&v.view, Qt::Key_Right);
    EXPECT_TRUE(v.view.caretShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.view.caretShown(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.view.caretShown(); }, 2000));
    QApplication::setCursorFlashTime(flashTime);
}
