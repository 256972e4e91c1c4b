// The syntax-colouring editor as a real widget: painted colours, selection, keys, mouse, wheel
// and clipboard.

#include "gui/script/coloreditwnd.h"
#include "platform/codepage.h"
#include "script/scripttemplate.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace quellmar {
namespace {

class ColorEditWndTest : public ::testing::Test
{
protected:
    ColorEditWndTest()
    {
        // The keyword registered here is what makes the cells of "LibSum" come out magenta in the
        // painting test below.
        auto colorizer = std::make_shared<LuaColorizer>();
        addScriptKeywords(*colorizer, {"LibSum"});
        editor.setColorizer(colorizer);
        // Without antialiasing every glyph pixel has exactly the pen's colour.
        QFont font = editor.font();
        font.setStyleStrategy(QFont::NoAntialias);
        editor.setFont(font);
        editor.resize(400, 200);
        editor.show();
    }

    // Only the viewport is grabbed, so the pixel positions in the image are used directly with the
    // rects from cellRect, with no offset for frame or scroll bars.
    QImage image() { return editor.viewport()->grab().toImage(); }

    // The colours found in the cells [first, last] of a visible line.
    static QSet<QRgb> colorsIn(const QImage& image, QRect cells)
    {
        QSet<QRgb> colors;
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            for (int x = cells.left(); x <= cells.right(); ++x)
                colors.insert(image.pixel(x, y) & 0xFFFFFF);
        return colors;
    }
    QRect cells(int line, int first, int last) const
    {
        // A row of cells is the union of its two end cells; for example, cells(0, 0, 2) covers the
        // three cells of "end".
        return editor.cellRect(line, first).united(editor.cellRect(line, last));
    }

    ColorEditWnd editor;
};

constexpr QRgb rgb(int r, int g, int b)
{
    // Packs the channels as 0xRRGGBB with a zero alpha byte, the form colorsIn returns; for
    // example, rgb(0, 0, 0xC8) is 0x0000C8.
    return QRgb(r << 16 | g << 8 | b);
}
constexpr QRgb kBlue = rgb(0, 0, 0xC8);
constexpr QRgb kDarkRed = rgb(0x80, 0, 0);
constexpr QRgb kMagenta = rgb(0xFF, 0, 0xFF);
constexpr QRgb kGreen = rgb(0, 0x96, 0);
constexpr QRgb kBlack = rgb(0, 0, 0);
constexpr QRgb kWhite = rgb(0xFF, 0xFF, 0xFF);

TEST_F(ColorEditWndTest, PaintsEveryWordInItsGroupsColour)
{
    editor.setText("end x Logput LibSum -- c");
    const QImage shot = image();
    // Column ranges of "end x Logput LibSum -- c": "end" 0–2, "x" 4, "Logput" 6–11, "LibSum" 13–18
    // and the comment "-- c" 20–23. A range must hold only the white background and its one
    // colour, so a word painted in two colours, or a neighbour's colour bleeding into it, fails.
    const struct
    {
        int first;
        int last;
        QRgb color;
    } words[] = {
        {0, 2, kBlue}, {4, 4, kBlack}, {6, 11, kDarkRed}, {13, 18, kMagenta}, {20, 23, kGreen}};
    for (const auto& w : words) {
        const QSet<QRgb> found = colorsIn(shot, cells(0, w.first, w.last));
        // Streaming the first column names the word that failed.
        EXPECT_EQ(found, (QSet<QRgb>{kWhite, w.color})) << w.first;
    }
    // The second line is empty: background only.
    EXPECT_EQ(colorsIn(shot, cells(1, 0, 10)), QSet<QRgb>{kWhite});
}

TEST_F(ColorEditWndTest, PaintsTheSelectionInItsOwnColours)
{
    editor.setText("end x");
    // The caret is placed at column 0 without selecting, then moved to column 3 while extending,
    // which selects columns 0–2, "end".
    editor.model().setCaret({0, 0}, false);
    editor.model().setCaret({0, 3}, true);
    editor.viewport()->update();
    QImage shot = image();
    const QRect selected = cells(0, 0, 2);
    // In the selection, the background is black and the glyphs are white, as the black top-left
    // pixel shows. The unselected "x" keeps a white background.
    EXPECT_EQ(colorsIn(shot, selected), (QSet<QRgb>{kBlack, kWhite}));
    EXPECT_EQ(shot.pixel(selected.topLeft()) & 0xFFFFFF, kBlack);
    EXPECT_EQ(colorsIn(shot, cells(0, 4, 4)), (QSet<QRgb>{kBlack, kWhite}));
    EXPECT_EQ(shot.pixel(cells(0, 4, 4).topLeft()) & 0xFFFFFF, kWhite);

    // The value is read with its low byte as red, as the expected rgb(0xFF, 0, 0) shows.
    editor.setSelectionBackground(0x0000FF); // red
    shot = image();
    EXPECT_EQ(colorsIn(shot, selected), (QSet<QRgb>{rgb(0xFF, 0, 0), kWhite}));
}

TEST_F(ColorEditWndTest, TheWheelScrollsFiveLinesButNotWithCtrl)
{
    QByteArray text;
    for (int i = 0; i < 100; ++i)
        text += "line\n";
    editor.setText(text);
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(50, 50);
        // The angle delta carries the notches and the pixel delta is empty. The event goes
        // straight to the viewport, where the wheel is handled.
        QWheelEvent event(at, editor.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.viewport(), &event);
    };
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(editor.model().firstLine(), 0);
    // A delta of -240, two notches, still moves only five lines, and +120 moves five back: the
    // step does not grow with the size of the delta.
    wheel(-240, Qt::NoModifier);
    EXPECT_EQ(editor.model().firstLine(), 5);
    EXPECT_EQ(editor.verticalScrollBar()->value(), 5);
    // Shift, like Ctrl, leaves the view where it is.
    wheel(120, Qt::ShiftModifier);
    EXPECT_EQ(editor.model().firstLine(), 5);
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(editor.model().firstLine(), 0);
    // The scroll bar moves the view as well.
    editor.verticalScrollBar()->setValue(40);
    EXPECT_EQ(editor.model().firstLine(), 40);
}

TEST_F(ColorEditWndTest, KeysEditTheTextAndTabStaysInTheEditor)
{
    editor.setText("");
    QSignalSpy changed(&editor, &ColorEditWnd::textChanged);
    QTest::keyClicks(&editor, "ab");
    // Tab inserts spaces up to the next stop, here two spaces after "ab", instead of moving the
    // focus out of the editor.
    QTest::keyClick(&editor, Qt::Key_Tab);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "c");
    EXPECT_EQ(editor.text(), QByteArray("ab  \r\nc\r\n"));
    // One textChanged per key: a, b, Tab, Return and c.
    EXPECT_EQ(changed.count(), 5);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    // Two undos take back the "c" and the Return. The redo below restores only the Return.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), QByteArray("ab  "));
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.text(), QByteArray("ab  \r\n\r\n"));
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home goes to the start, and Shift+Right selects the first character, which Delete
    // removes.
    QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Delete);
    EXPECT_EQ(editor.text(), QByteArray("b  \r\n\r\n"));
    // Ctrl with a letter that is no command types nothing.
    QTest::keyClick(&editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), QByteArray("b  \r\n\r\n"));
}

// Remembers the region of every paint of the widget it watches.
struct PaintRecorder : QObject
{
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets the paint go through; the filter only records the region.
        if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST_F(ColorEditWndTest, TypingRepaintsOnlyTheLinesItChanges)
{
    // Before the window is exposed no paint events arrive, so the waits below would time out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    PaintRecorder paints;
    editor.viewport()->installEventFilter(&paints);
    editor.setText("one\ntwo\nthree\nfour");
    QTest::keyClick(&editor, Qt::Key_Down);
    QTest::keyClick(&editor, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(!paints.regions.isEmpty(), 5000);
    // The caret moves to the end of "two" cause their own paints, so those are awaited and
    // dropped; the check that follows then sees only the paint caused by the typing.
    paints.regions.clear();
    QTest::keyClick(&editor, Qt::Key_X);
    QTRY_VERIFY_WITH_TIMEOUT(!paints.regions.isEmpty(), 5000);
    const int h = editor.cellHeight();
    EXPECT_EQ(paints.regions.front().boundingRect(), QRect(0, h, editor.viewport()->width(), h));

    // Enter moves the lines below: they are repainted down to the old last line.
    paints.regions.clear();
    QTest::keyClick(&editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!paints.regions.isEmpty(), 5000);
    const QRect enter = paints.regions.front().boundingRect();
    EXPECT_EQ(enter.top(), h);
    EXPECT_GE(enter.bottom(), 5 * h - 1);
    EXPECT_EQ(editor.text(), QByteArray("one\r\ntwox\r\n\r\nthree\r\nfour\r\n"));
}

TEST_F(ColorEditWndTest, ClicksLandOnCharacterBoundariesAndDoubleClickSelectsAWord)
{
    // Columns count bytes: "a" is 0, the two-byte character takes 1–2, "(" is 3, "word" is 4–7 and
    // ")" is 8.
    editor.setText("a\x82\xA0(word) b");
    // Three quarters into the character's second cell: the boundary after it is nearest.
    const QRect second = editor.cellRect(0, 2);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {},
                      QPoint(second.left() + second.width() * 3 / 4, second.center().y()));
    EXPECT_FALSE(editor.model().isInsideDoubleByte(0, editor.model().caret().column));
    EXPECT_EQ(editor.model().caret().column, 3); // nearest boundary: right half of あ
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {},
                      editor.cellRect(0, 1).topLeft() + QPoint(1, 1));
    EXPECT_EQ(editor.model().caret().column, 1);
    // Cell 5 is the "o" of "word". The double click selects the word without its parentheses.
    QTest::mouseDClick(editor.viewport(), Qt::LeftButton, {}, editor.cellRect(0, 5).center());
    EXPECT_EQ(editor.model().selectedText(), "word");
    EXPECT_TRUE(editor.copyAction()->isEnabled());
}

TEST_F(ColorEditWndTest, CopyAndPasteCarryShiftJisTextThroughTheClipboard)
{
    editor.setText("x\x82\xA0y\nz");
    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
    // The copy turns the two bytes into one Unicode character and the line break into CRLF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("xあy\r\nz"));
    QGuiApplication::clipboard()->setText(QString::fromUtf8("い\tj\nk"));
    editor.model().setCaret({1, 1}, false);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    // The paste goes after "z": the pasted character takes columns 1–2, so the tab at column 3
    // becomes one space up to the stop at 4. The Unicode text is stored back as two bytes, and
    // "\n" becomes "\r\n".
    EXPECT_EQ(editor.text(), QByteArray("x\x82\xA0y\r\nz\x82\xA2 j\r\nk\r\n"));
    EXPECT_TRUE(editor.undoAction()->isEnabled());
    // A new edit leaves nothing to redo.
    EXPECT_FALSE(editor.redoAction()->isEnabled());
}

TEST_F(ColorEditWndTest, TheCaretAndTheInputMethodFollowTheCaretCell)
{
    editor.setText("abc");
    editor.model().setCaret({0, 2}, false);
    const QRect caret = editor.caretRect();
    // Column 2 starts at 2 * cellWidth, and the caret lies 7 pixels further right.
    EXPECT_EQ(caret.left(), 2 * editor.cellWidth() + 7);
    EXPECT_EQ(caret.width(), 2);
    EXPECT_EQ(caret.height(), editor.cellHeight());
    const QRect im = editor.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The input method gets the caret rect moved from viewport into editor coordinates.
    EXPECT_EQ(im, caret.translated(editor.viewport()->pos()));
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("漢"));
    QApplication::sendEvent(&editor, &commit);
    EXPECT_EQ(editor.text(), QByteArray("ab\x8A\xBF"
                                        "c"));
    // The committed character becomes two bytes at columns 2–3, so the caret ends at column 4.
    EXPECT_EQ(editor.model().caret().column, 4);
}

TEST_F(ColorEditWndTest, CompositionTextShowsAtTheCaretAndTheCaretBlinks)
{
    const int flashTime = QApplication::cursorFlashTime();
    // A short flash time lets the blink waits below finish within their two-second bounds. The old
    // value is restored at the end.
    QApplication::setCursorFlashTime(200);
    editor.setText("abc");
    editor.activateWindow();
    editor.setFocus();
    // The blink and input method checks below need the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.hasFocus(); }, 2000));
    editor.model().setCaret({0, 1}, false);
    const QRect right = editor.cellRect(0, 2);
    const QImage before = image();
    QInputMethodEvent compose(QString::fromUtf8("かな"), {});
    QApplication::sendEvent(&editor, &compose);
    EXPECT_EQ(editor.preeditText(), QString::fromUtf8("かな"));
    // The composition covers the cells after the caret: the "c" there is no longer drawn.
    EXPECT_NE(image().copy(right), before.copy(right));
    QInputMethodEvent cancel;
    // An empty event ends the composition without committing anything.
    QApplication::sendEvent(&editor, &cancel);
    EXPECT_TRUE(editor.preeditText().isEmpty());
    EXPECT_EQ(editor.text(), QByteArray("abc"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.caretShown(); }, 2000));
    QTest::keyClick(&editor, Qt::Key_Right);
    // A key shows the caret again at once, even while the blink had hidden it. The caret then goes
    // out and comes back, so the blink keeps running after the key.
    EXPECT_TRUE(editor.caretShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.caretShown(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.caretShown(); }, 2000));
    QApplication::setCursorFlashTime(flashTime);
}

} // namespace
} // namespace quellmar
