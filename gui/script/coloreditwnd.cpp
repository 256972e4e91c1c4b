/*
 * A fixed-pitch text editor widget that paints the byte text held by m_model on a grid of cells,
 * one cell per byte, so a two-byte character takes two cells and each byte gets its own colour
 * from m_model.lineColors. Keys, typed and input-method text, mouse actions and clipboard text
 * change the model, and each change ends in refresh(), which restarts the caret blink, moves the
 * scroll bars to the model's position, updates the edit actions and repaints the rows that
 * changed. Cell size comes from the font and is measured again on show and on font change. The
 * model counts its view size and its first line and column in cells. Text crosses to Qt through
 * sjisToQString and qStringToSjis, and prepared glyphs are cached per character until the font
 * changes.
 */
#include "gui/script/coloreditwnd.h"

#include "platform/codepage.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleHints>

namespace quellmar {

namespace {

// Text starts 8 pixels from the left edge; the caret sits one pixel left of its cell.
constexpr int kLeftMargin = 8;

// A key, typed text or clipboard text that cannot be handled (out of memory) is dropped; the
// editor goes on with what it had.
template <typename Handler> void dropOnError(Handler&& handler)
{
    // Only std::exception is caught; whatever the handler changed in the model before the throw
    // stays in place.
    try {
        handler();
    } catch (const std::exception&) {
    }
}

// A view into the buffer's bytes with no copy, valid only while the buffer lives, so callers use
// it within the same scope.
std::string_view bytesOf(const ByteBuffer& buffer)
{
    return {buffer.constData(), std::size_t(buffer.size())};
}

} // namespace

// The model is built with the tab width; the cell size is measured later, in showEvent through
// updateCellSize.
ColorEditWnd::ColorEditWnd(QWidget* parent, int tabWidth, bool horizontalScrollBar)
    : QAbstractScrollArea(parent), m_model(tabWidth)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A 12-pixel fixed-pitch system font gives every byte the same cell width, which the cell grid
    // relies on.
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(horizontalScrollBar ? Qt::ScrollBarAlwaysOn
                                                     : Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute, inputMethodEvent and inputMethodQuery are not called.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // The actions must exist before the text-changed handler or updateActions uses them.
    createActions();
    // Each tick flips the caret and repaints only its two-pixel rectangle.
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update(caretRect());
    });
    // Every text change in the model updates undo, redo, cut and copy, and emits textChanged.
    m_model.setTextChangedHandler([this] {
        updateActions();
        emit textChanged();
    });
    updateViewSize();
}

void ColorEditWnd::createActions()
{
    // make creates an action owned by this widget and connects its trigger to the handler.
    const auto make = [this](const QString& text, auto handler) {
        auto* action = new QAction(text, this);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // Undo and redo may change lines anywhere: the whole view is repainted.
    m_undo = make(tr("元に戻す(&U)\tCtrl+Z"), [this] {
        m_model.undo();
        refresh(Repaint::All);
    });
    m_redo = make(tr("やりなおし(&Y)\tCtrl+Shift+Z"), [this] {
        m_model.redo();
        refresh(Repaint::All);
    });
    m_cut = make(tr("切り取り(&T)\tCtrl+X"), [this] { cut(); });
    m_copy = make(tr("ｺﾋﾟｰ(&C)\tCtrl+C"), [this] { copy(); });
    m_paste = make(tr("貼り付け(&P)\tCtrl+V"), [this] { paste(); });
    m_selectAll = make(tr("全て選択(&A)\tCtrl+A"), [this] {
        m_model.selectAll();
        refresh();
    });
    // Whether paste is enabled depends on the clipboard's content, so it is checked again whenever
    // the clipboard changes.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &ColorEditWnd::updatePasteAction);
    updatePasteAction();
    updateActions();
}

void ColorEditWnd::updateActions()
{
    m_undo->setEnabled(m_model.canUndo());
    m_redo->setEnabled(m_model.canRedo());
    m_cut->setEnabled(m_model.hasSelection());
    m_copy->setEnabled(m_model.hasSelection());
}

void ColorEditWnd::updatePasteAction()
{
    // A null mimeData counts as nothing to paste.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    m_paste->setEnabled(data && data->hasText());
}

// --- Operations of the owner ---

void ColorEditWnd::setText(const ByteBuffer& text)
{
    // A new text may change any line, so the whole view repaints.
    m_model.setText(bytesOf(text));
    refresh(Repaint::All);
}

ByteBuffer ColorEditWnd::text() const
{
    // The model's text is copied into a new buffer.
    const std::string text = m_model.text();
    return ByteBuffer(text.data(), qsizetype(text.size()));
}

void ColorEditWnd::clear()
{
    m_model.clear();
    refresh(Repaint::All);
}

void ColorEditWnd::setColorizer(std::shared_ptr<const KeywordColorizer> colorizer)
{
    // Only colours change, so there is no scroll or action update, just a repaint.
    m_model.setColorizer(std::move(colorizer));
    viewport()->update();
}

void ColorEditWnd::setSelectionBackground(ColorRef color)
{
    m_selectionBackground = toQColor(color);
    viewport()->update();
}

// A negative n is ignored. The extra width is kept apart so that updateCellSize adds it again:
// with an average character width of 7, widenCells(2) gives 9 now and still 9 after a font change.
void ColorEditWnd::widenCells(int n)
{
    m_extraCellWidth += std::max(0, n);
    m_cellWidth += std::max(0, n);
    updateViewSize();
}

void ColorEditWnd::selectLine(int line)
{
    // The line is held inside the text. The anchor goes to column 0 and the caret to the line's
    // byte length, so the whole line is selected with the caret at its end.
    line = std::clamp(line, 0, m_model.lineCount() - 1);
    m_model.setCaret({line, 0}, false);
    m_model.setCaret({line, int(m_model.line(line).size())}, true);
    m_model.ensureCaretVisible();
    refresh();
}

// --- Geometry ---

void ColorEditWnd::updateCellSize()
{
    // Cells are at least 1 pixel, so the divisions by cell size stay defined. The glyph cache is
    // emptied because its texts were prepared with the old font.
    const QFontMetrics metrics(font());
    m_cellWidth = std::max(1, metrics.averageCharWidth()) + m_extraCellWidth;
    m_cellHeight = std::max(1, metrics.height());
    m_glyphs.clear();
    updateViewSize();
}

void ColorEditWnd::updateViewSize()
{
    const QSize size = viewport()->size();
    // The view holds whole cells: a 400×300 viewport with 7×14 cells gives 21 lines and 57
    // columns.
    m_model.setViewSize(size.height() / m_cellHeight, size.width() / m_cellWidth);
    m_model.setFirstLine(m_model.firstLine());
    syncScrollBars();
    viewport()->update();
}

void ColorEditWnd::syncScrollBars()
{
    // Changing a range can move a bar's value, which calls scrollContentsBy; m_syncing stops that
    // call from writing the bar's value back into the model.
    m_syncing = true;
    const int lines = m_model.visibleLines();
    const int columns = m_model.visibleColumns();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, m_model.maxFirstLine());
    // A page is three quarters of what is visible, so 20 visible lines page by 15.
    vertical->setPageStep(std::max(1, lines * 3 / 4));
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, m_model.maxFirstColumn());
    horizontal->setPageStep(std::max(1, columns * 3 / 4));
    horizontal->setSingleStep(1);
    m_syncing = false;
    // Moving the bars to the model's position scrolls the painted pixels (scrollContentsBy).
    vertical->setValue(m_model.firstLine());
    horizontal->setValue(m_model.firstColumn());
}

void ColorEditWnd::scrollContentsBy(int dx, int dy)
{
    if (m_syncing) return;
    m_model.setFirstLine(verticalScrollBar()->value());
    m_model.setFirstColumn(horizontalScrollBar()->value());
    // dx and dy are in bar steps, that is in cells, and are turned into pixels here; the viewport
    // moves its painted pixels and repaints only what scrolled into view.
    viewport()->scroll(dx * m_cellWidth, dy * m_cellHeight);
    // updateMicroFocus lets the input method follow the caret to its new place.
    updateMicroFocus();
}

void ColorEditWnd::restartBlink()
{
    // A caret that moved shows at once; no flash time means a steady caret.
    m_caretOn = true;
    // cursorFlashTime is a full on-off cycle, so the timer ticks at half of it; a 1000 ms flash
    // time toggles the caret every 500 ms.
    const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (hasFocus() && half > 0)
        m_blink.start(half);
    else
        m_blink.stop();
}

void ColorEditWnd::refresh(Repaint what)
{
    restartBlink();
    // Scrolling moves the painted pixels (scrollContentsBy); what changed is repainted after.
    syncScrollBars();
    updateActions();
    // m_shown holds the line count, caret and anchor from the last refresh, and comparing it with
    // now gives the rows to repaint.
    const ViewState now{m_model.lineCount(), m_model.caret(), m_model.anchor()};
    if (what == Repaint::All) {
        viewport()->update();
    } else {
        // Edits and selection changes touch the lines between the old and the new caret and
        // anchor; a changed line count moves every line below them.
        const int top =
            std::min({m_shown.caret.line, m_shown.anchor.line, now.caret.line, now.anchor.line});
        int bottom =
            std::max({m_shown.caret.line, m_shown.anchor.line, now.caret.line, now.anchor.line});
        if (now.lineCount != m_shown.lineCount)
            bottom = std::max(bottom, std::max(now.lineCount, m_shown.lineCount));
        // Rows are counted from the first shown line, and y1 includes the bottom line's whole
        // cell.
        const int y0 = (top - m_model.firstLine()) * m_cellHeight;
        const int y1 = (bottom - m_model.firstLine() + 1) * m_cellHeight;
        viewport()->update(QRect(0, y0, viewport()->width(), y1 - y0));
    }
    m_shown = now;
    updateMicroFocus();
}

QRect ColorEditWnd::cellRect(int line, int column) const
{
    // Lines above firstLine and columns left of firstColumn get negative coordinates.
    return QRect(kLeftMargin + (column - m_model.firstColumn()) * m_cellWidth,
                 (line - m_model.firstLine()) * m_cellHeight, m_cellWidth, m_cellHeight);
}

QRect ColorEditWnd::caretRect() const
{
    const TextPosition caret = m_model.caret();
    // The rectangle is two pixels wide and starts one pixel left of the caret's cell, so it
    // straddles the cell boundary.
    return QRect((caret.column - m_model.firstColumn()) * m_cellWidth + kLeftMargin - 1,
                 (caret.line - m_model.firstLine()) * m_cellHeight, 2, m_cellHeight);
}

TextPosition ColorEditWnd::positionAt(QPoint point) const
{
    // The nearest cell boundary: half a cell to the right rounds up.
    const int x = m_cellWidth / 2 + point.x() - kLeftMargin;
    const int column = (x < 0 ? 0 : x / m_cellWidth) + m_model.firstColumn();
    const int line = (point.y() < 0 ? 0 : point.y() / m_cellHeight) + m_model.firstLine();
    return {line, column};
}

// --- Painting ---

const QStaticText* ColorEditWnd::glyph(std::string_view character)
{
    // A two-byte character is keyed by both of its bytes and a single byte by its own value; each
    // entry is built once and then reused.
    const auto b0 = static_cast<unsigned char>(character[0]);
    const quint16 key = character.size() == 2
                            ? quint16(b0 << 8 | static_cast<unsigned char>(character[1]))
                            : quint16(b0);
    auto it = m_glyphs.find(key);
    if (it == m_glyphs.end()) {
        QString text;
        if (b0 < 0x20 || b0 == 0x7F)
            text = QString(); // control bytes take their cell and show nothing
        else if (b0 < 0x80)
            text = QString(QChar(b0));
        else
            text = sjisToQString(character);
        // A high byte that the conversion cannot map is shown as U+FFFD, the Unicode replacement
        // character.
        if (text.isEmpty() && b0 >= 0x80) text = QString(QChar(0xFFFD));
        // A prepared text is laid out once; drawing it again costs only the glyphs.
        QStaticText prepared(text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), font());
        it = m_glyphs.insert(key, prepared);
    }
    // Empty entries stay in the cache but yield nullptr, so the painter draws nothing in their
    // cells.
    return it->text().isEmpty() ? nullptr : &*it;
}

// Paints only the rows inside the exposed rectangle: first the background, then each visible cell
// with its selection fill and glyph, and last either the input method's composition text or the
// caret.
void ColorEditWnd::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, m_background);
    painter.setFont(font());
    // Colours are 24-bit, so this value never names one: the pen is set at the first cell.
    constexpr ColorRef kSelectionMark = 0xFF000000;
    // The starting pen value is neither kSelectionMark nor a 24-bit colour, so the first cell
    // always sets the pen.
    ColorRef penColor = 0xFE000000;
    const int firstColumn = m_model.firstColumn();
    // Two extra columns cover a partly visible last cell and a two-byte character that starts at
    // the right edge.
    const int columnsShown = viewport()->width() / m_cellWidth + 2;
    const TextPosition selStart = m_model.selectionStart();
    const TextPosition selEnd = m_model.selectionEnd();

    // area.bottom() is inclusive, so a rectangle that ends inside a row still paints that row.
    const int firstRow = std::max(0, area.top() / m_cellHeight);
    const int lastRow = area.bottom() / m_cellHeight;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int lineIndex = m_model.firstLine() + row;
        if (lineIndex >= m_model.lineCount()) break;
        const std::string& line = m_model.line(lineIndex);
        const auto& colors = m_model.lineColors(lineIndex);
        const int size = int(line.size());
        const int y = row * m_cellHeight;
        // Start at the character that holds firstColumn, which may begin one byte earlier.
        int column = 0;
        while (column < size) {
            // A lead byte with a byte after it makes a two-cell character; a lead byte at the end
            // of the line takes one cell.
            const int width = (isLeadByte(line[std::size_t(column)]) && column + 1 < size) ? 2 : 1;
            // For example, with firstColumn 3 and a two-byte character at columns 2 and 3, column
            // stops at 2 and the character is drawn starting one cell left of the view.
            if (column + width > firstColumn) break;
            column += width;
        }
        while (column < size && column < firstColumn + columnsShown) {
            const int width = (isLeadByte(line[std::size_t(column)]) && column + 1 < size) ? 2 : 1;
            const QRect cell(kLeftMargin + (column - firstColumn) * m_cellWidth, y,
                             width * m_cellWidth, m_cellHeight);
            const TextPosition here{lineIndex, column};
            // The selection is half-open: the byte at selStart is selected and the byte at selEnd
            // is not.
            const bool selected = selStart <= here && here < selEnd;
            if (selected) painter.fillRect(cell, m_selectionBackground);
            const ColorRef color = selected ? kSelectionMark : colors[std::size_t(column)];
            // The pen changes only when the colour differs from the last cell's; selected cells
            // share one mark, so the selection text colour is set once per run of selected cells.
            if (color != penColor) {
                penColor = color;
                painter.setPen(selected ? m_selectionText : toQColor(color));
            }
            const QStaticText* text =
                glyph(std::string_view(line).substr(std::size_t(column), std::size_t(width)));
            if (text) painter.drawStaticText(cell.left(), y, *text);
            column += width;
        }
    }
    if (!m_preedit.isEmpty()) {
        // Composition text of the input method, underlined, from the caret on.
        const QRect caret = caretRect();
        // The box starts at the caret's cell and is as wide as the composition text, covering the
        // cells under it.
        const QRect box(caret.left() + 1, caret.top(),
                        QFontMetrics(font()).horizontalAdvance(m_preedit), m_cellHeight);
        painter.fillRect(box, m_background);
        painter.setPen(m_plainText);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, m_preedit);
        painter.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
    } else if (hasFocus() && m_caretOn) {
        // XOR inverts the pixels under the caret, so the caret shows on any background and text
        // colour.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(caretRect(), Qt::white);
    }
}

// --- Qt plumbing ---

void ColorEditWnd::resizeEvent(QResizeEvent* event)
{
    // The base class resizes the viewport first, so updateViewSize reads the new size.
    QAbstractScrollArea::resizeEvent(event);
    updateViewSize();
}

void ColorEditWnd::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The cell size is measured from the font each time the widget is shown.
    updateCellSize();
}

void ColorEditWnd::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the cells, the view size and the cached glyphs.
    if (event->type() == QEvent::FontChange) updateCellSize();
}

bool ColorEditWnd::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab is text here, not a move to the next control.
        if (key->key() == Qt::Key_Tab &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor's own keys reach it even where the window has shortcuts on the same keys;
        // Ctrl with other keys (the send commands) stays with the window.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const int k = key->key();
        // Accepting a ShortcutOverride makes Qt deliver the key as a key press instead of firing a
        // shortcut. Ctrl+1..Ctrl+6 and Ctrl+T are not listed, so they reach the window's port and
        // top-most commands; F8, F11 and F12 carry no text and reach the window as well.
        const bool editorKey =
            ctrl
                ? (k == Qt::Key_C || k == Qt::Key_X || k == Qt::Key_V || k == Qt::Key_A ||
                   k == Qt::Key_Z || k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Home ||
                   k == Qt::Key_End || k == Qt::Key_Return || k == Qt::Key_Enter)
                : (!key->text().isEmpty() || k == Qt::Key_Delete || k == Qt::Key_Backspace ||
                   k == Qt::Key_Home || k == Qt::Key_End ||
                   (k >= Qt::Key_Left && k <= Qt::Key_PageDown));
        if (editorKey) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool ColorEditWnd::handleCommandKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier)) return false;
    const bool shift = mods & Qt::ShiftModifier;
    QAction* action = nullptr;
    // Ctrl+Z undoes and Ctrl+Shift+Z redoes; Shift with C, X, V or A maps to no action and returns
    // false, so handleKey handles the key further.
    switch (event.key()) {
    case Qt::Key_Z:
        action = shift ? m_redo : m_undo;
        break;
    case Qt::Key_C:
        action = shift ? nullptr : m_copy;
        break;
    case Qt::Key_X:
        action = shift ? nullptr : m_cut;
        break;
    case Qt::Key_V:
        action = shift ? nullptr : m_paste;
        break;
    case Qt::Key_A:
        action = shift ? nullptr : m_selectAll;
        break;
    default:
        return false;
    }
    if (!action) return false;
    // The states are updated first so the check sees the current model; a disabled command still
    // counts as handled, so the key goes no further.
    updateActions();
    if (action->isEnabled()) action->trigger();
    return true;
}

void ColorEditWnd::keyPressEvent(QKeyEvent* event)
{
    // A std::exception while handling a key drops that key, and its refresh is skipped too, since
    // the refresh is inside handleKey.
    dropOnError([&] { handleKey(event); });
}

void ColorEditWnd::handleKey(QKeyEvent* event)
{
    if (handleCommandKey(*event)) return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // The model is given ctrl and shift with each caret move.
    const auto move = [&](CaretMove m) { m_model.moveCaret(m, ctrl, shift); };
    switch (event->key()) {
    case Qt::Key_Left:
        move(CaretMove::Left);
        break;
    case Qt::Key_Right:
        move(CaretMove::Right);
        break;
    case Qt::Key_Up:
        move(CaretMove::Up);
        break;
    case Qt::Key_Down:
        move(CaretMove::Down);
        break;
    case Qt::Key_Home:
        move(CaretMove::Home);
        break;
    case Qt::Key_End:
        move(CaretMove::End);
        break;
    case Qt::Key_PageUp:
        move(CaretMove::PageUp);
        break;
    case Qt::Key_PageDown:
        move(CaretMove::PageDown);
        break;
    case Qt::Key_Delete:
        m_model.deleteForward();
        break;
    case Qt::Key_Backspace:
        m_model.backspace();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_model.newLine();
        break;
    case Qt::Key_Tab:
        // Tab reaches this point as text because event() keeps it from moving the focus.
        m_model.typeChar('\t');
        break;
    default: {
        const QString text = event->text();
        // Ctrl combinations and text with non-printable characters go to the base class and end
        // without a refresh.
        const bool printable =
            !text.isEmpty() && !ctrl &&
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
        if (!printable) return QAbstractScrollArea::keyPressEvent(event);
        // Typed text is converted to the editor's byte encoding before it reaches the model.
        const ByteBuffer bytes = qStringToSjis(text);
        m_model.typeText(bytesOf(bytes));
        break;
    }
    }
    refresh();
}

void ColorEditWnd::inputMethodEvent(QInputMethodEvent* event)
{
    // Composition text is not shown while the model is read-only.
    m_preedit = m_model.isReadOnly() ? QString() : event->preeditString();
    viewport()->update();
    // Committed text is typed like keyboard input; the composition is repainted in either case.
    if (!event->commitString().isEmpty()) {
        dropOnError([&] {
            const ByteBuffer bytes = qStringToSjis(event->commitString());
            m_model.typeText(bytesOf(bytes));
        });
        refresh();
    }
    event->accept();
}

QVariant ColorEditWnd::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // The caret rectangle is in viewport coordinates, and adding the viewport's offset puts it
        // in the widget's coordinates.
        return caretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void ColorEditWnd::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class. A left press takes focus, starts a drag and places the
    // caret, and Shift keeps the anchor so the selection is extended.
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    m_model.setCaret(positionAt(event->position().toPoint()),
                     event->modifiers() & Qt::ShiftModifier);
    refresh();
}

void ColorEditWnd::mouseMoveEvent(QMouseEvent* event)
{
    // The caret moves only while a drag begun by a left press is active and the left button is
    // still held.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
    const TextPosition target = positionAt(event->position().toPoint());
    m_model.setCaret(target, true, m_model.caret() < target);
    // Dragging past the edge of the view scrolls to keep the caret in sight.
    m_model.ensureCaretVisible();
    refresh();
}

void ColorEditWnd::mouseReleaseEvent(QMouseEvent* event)
{
    // This ends the drag; the selection made by it stays.
    if (event->button() == Qt::LeftButton) m_dragging = false;
}

void ColorEditWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_model.selectWordAt(positionAt(event->position().toPoint()));
    refresh();
}

void ColorEditWnd::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // Ctrl and Shift are passed as one flag, and the bars are moved only when the model's wheel
    // call returns true.
    const bool held = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (m_model.wheel(event->angleDelta().y(), held)) syncScrollBars();
}

void ColorEditWnd::contextMenuEvent(QContextMenuEvent* event)
{
    // Enabled states are checked again before showing the menu, and exec blocks until the menu
    // closes.
    updateActions();
    updatePasteAction();
    QMenu menu(this);
    menu.addAction(m_undo);
    menu.addAction(m_redo);
    menu.addSeparator();
    menu.addAction(m_cut);
    menu.addAction(m_copy);
    menu.addAction(m_paste);
    menu.addSeparator();
    menu.addAction(m_selectAll);
    menu.exec(event->globalPos());
}

void ColorEditWnd::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret is shown and blinks again once the editor has focus.
    restartBlink();
    viewport()->update();
    emit focusEntered();
}

void ColorEditWnd::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    // Losing focus also ends a drag, so a later move with the button held does not extend the
    // selection.
    m_dragging = false;
    viewport()->update();
    emit focusLeft();
}

// --- Clipboard ---

void ColorEditWnd::copy()
{
    // The selected bytes are converted to a QString for the clipboard; with no selection the
    // clipboard is left as it was.
    if (m_model.hasSelection())
        QGuiApplication::clipboard()->setText(sjisToQString(m_model.selectedText()));
}

void ColorEditWnd::cut()
{
    if (!m_model.hasSelection()) return;
    // The copy comes first, so the text is on the clipboard before the model removes it.
    copy();
    m_model.cut();
    refresh();
}

void ColorEditWnd::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The clipboard is read again here, since it may have changed after the paste action's state
    // was set.
    if (!data || !data->hasText()) return;
    dropOnError([&] {
        const ByteBuffer bytes = qStringToSjis(data->text());
        m_model.paste(bytesOf(bytes));
    });
    // refresh runs even when dropOnError dropped the paste.
    refresh();
}

} // namespace quellmar
