#pragma once
// The hex view: paints a CHexEdit in character cells (address, hex groups, character column),
// turns keys, typed text, input-method text, the mouse and the wheel into the model's
// operations, and shows a marker's comment as a tooltip. Only the visible lines are painted.

#include "editor/charcolumn.h"
#include "editor/hexedit.h"
#include "settings/appsettings.h"

#include <QAbstractScrollArea>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTimer>

#include <array>
#include <memory>

namespace quellmar {

class HexEditView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // The view shows `buffer` (a new one when null); replacements from other threads reach the
    // history and the screen on the view's own thread.
    explicit HexEditView(std::shared_ptr<SharedBytes> buffer = nullptr, QWidget* parent = nullptr);
    ~HexEditView() override;

    CHexEdit& model() { return m_model; }
    const CHexEdit& model() const { return m_model; }

    void ApplyDisplay(const DisplayDesign& design);
    const DisplayDesign& display() const { return m_design; }
    void SetData(const ByteBuffer& bytes);
    ByteBuffer GetData() const { return m_model.GetData(); }
    void SetEditable(bool editable) { m_model.SetEditable(editable); }

    // Commands of the windows; each redraws and tells `edited`.
    void undo();
    void redo();
    void selectAll();
    void copy();
    void cut();
    void paste();
    bool canPaste() const { return m_model.CanPaste(); }
    void refresh(); // layout after a change made through the model, redraw

    // Geometry in pixels, for tests and the windows.
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    int fontHeight() const { return m_fontHeight; }
    QPoint cellOrigin(int column, int row) const; // top-left of a text cell in the viewport
    // Wide enough for every column of the layout (address, hex and character column) beside
    // the vertical scroll bar.
    QSize sizeHint() const override;
    // The accessible summary: caret address, selection and the bytes of the visible rows.
    QString caretText() const;
    QString selectionText() const;
    QString visibleBytesText() const;
    // The caret blinks at the desktop's cursor flash time while the view has the focus;
    // false in the dark half of a blink.
    bool caretShown() const { return hasFocus() && m_caretOn; }
    // The input method's composition text, drawn at the caret until it is committed.
    const QString& preeditText() const { return m_preedit; }

signals:
    void edited(); // bytes, caret, selection or history changed

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutView();
    void updateScrollBars();
    void afterChange(bool edit);
    void typeText(const QString& text);
    std::pair<int, int> cellAt(QPointF point) const;
    void autoScroll();
    void restartBlink();

    CHexEdit m_model;
    DisplayDesign m_design;
    QFont m_font;
    QRawFont m_rawFont;
    CharColumnCache m_charCache;
    std::array<quint32, 128> m_asciiGlyphs{};
    // The glyphs of the other character cells' texts (kana, kanji, symbols), each laid out once
    // with the fonts that fall back for it, its baseline at 0.
    QHash<QString, QList<QGlyphRun>> m_textRuns;
    int m_cellWidth = 8;
    int m_cellHeight = 14;
    int m_fontHeight = 14;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    QTimer m_autoScroll;
    QTimer m_blink;
    bool m_caretOn = true;
    QString m_preedit;
    std::unique_ptr<HexClipboard> m_clipboard;
    bool m_updatingBars = false;
};

} // namespace quellmar
