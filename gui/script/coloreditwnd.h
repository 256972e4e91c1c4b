#pragma once
// The syntax-colouring editor control: a thin Qt view of ColorEditModel. It draws the lines in
// fixed character cells, turns keys, mouse, wheel and input-method text into model calls and
// keeps its scroll bars on the model's first line and column.

#include "platform/types.h"
#include "script/coloredit.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QStaticText>
#include <QTimer>

#include <memory>

class QAction;

namespace quellmar {

class ColorEditWnd : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ColorEditWnd(QWidget* parent = nullptr, int tabWidth = 4,
                          bool horizontalScrollBar = true);

    ColorEditModel& model() { return m_model; }
    const ColorEditModel& model() const { return m_model; }

    // Up to the first zero byte; caret and scroll go to the start.
    void setText(const ByteBuffer& text);
    ByteBuffer text() const;
    void clear();
    void resetHistory()
    {
        m_model.resetHistory();
        updateActions();
    }
    void setColorizer(std::shared_ptr<const KeywordColorizer> colorizer);
    void setSelectionBackground(ColorRef color);
    // Adds n pixels (negative counts as 0) to the cell width.
    void widenCells(int n);
    void setReadOnly(bool readOnly) { m_model.setReadOnly(readOnly); }
    // Selects the text of `line` (0-based) and scrolls to it.
    void selectLine(int line);

    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    // The caret's rectangle in viewport coordinates (also where the input method composes).
    QRect caretRect() const;
    // The caret blinks at the desktop's cursor flash time while the editor has the focus;
    // false in the dark half of a blink.
    bool caretShown() const { return hasFocus() && m_caretOn; }
    // The input method's composition text, drawn at the caret until it is committed.
    const QString& preeditText() const { return m_preedit; }
    // The viewport rectangle of the cell at `column` of the visible row of `line`.
    QRect cellRect(int line, int column) const;

    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }
    QAction* cutAction() const { return m_cut; }
    QAction* copyAction() const { return m_copy; }
    QAction* pasteAction() const { return m_paste; }
    QAction* selectAllAction() const { return m_selectAll; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void textChanged();
    void focusEntered();
    void focusLeft();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void createActions();
    void restartBlink();
    void updateActions();
    void updateCellSize();
    void updateViewSize();
    void syncScrollBars();
    enum class Repaint { Changed, All };
    void refresh(Repaint what = Repaint::Changed);
    void updatePasteAction();
    TextPosition positionAt(QPoint point) const;
    void handleKey(QKeyEvent* event);
    bool handleCommandKey(const QKeyEvent& event);
    void copy();
    void cut();
    void paste();
    const QStaticText* glyph(std::string_view character);

    ColorEditModel m_model;
    int m_cellWidth = 10;
    int m_cellHeight = 10;
    int m_extraCellWidth = 0;
    // The editor keeps its own page, whatever the desktop's colours: the colouriser's words
    // (black, blue, dark red, magenta) on white, and text of the input method in black on it.
    QColor m_background = Qt::white;
    QColor m_plainText = Qt::black;
    QColor m_selectionText = Qt::white;
    QColor m_selectionBackground = Qt::black;
    bool m_dragging = false;
    QTimer m_blink;
    bool m_caretOn = true;
    QString m_preedit;
    bool m_syncing = false;
    QHash<quint16, QStaticText> m_glyphs;
    // What the view last showed, to repaint only the lines an edit or a selection touched.
    struct ViewState
    {
        int lineCount = 1;
        TextPosition caret;
        TextPosition anchor;
    };
    ViewState m_shown;

    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_selectAll = nullptr;
};

// 0x00BBGGRR as a QColor.
inline QColor toQColor(ColorRef color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace quellmar
