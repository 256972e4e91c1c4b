#include "gui/hexedit/hexeditview.h"

#include "platform/codepage.h"
#include "settings/appsettings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <cmath>

namespace quellmar {

namespace {

const QColor kGrey(0x88, 0x88, 0x88);
const QColor kHighlightBack(0xFF, 0x88, 0x88);
constexpr int kMaxTooltip = 1023;
constexpr char kHexDigits[] = "0123456789ABCDEF";

QColor colorOf(ColorRef c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The desktop's clipboard with the program's own "BinaryData" type beside plain text.
class DesktopClipboard : public HexClipboard
{
public:
    bool put(const ClipboardBlocks& blocks) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return false;
        auto* mime = new QMimeData;
        if (blocks.binaryData) mime->setData(kBinaryDataMimeType, *blocks.binaryData);
        if (blocks.text) mime->setData(QStringLiteral("text/plain"), *blocks.text);
        clipboard->setMimeData(mime);
        return true;
    }
    ClipboardBlocks get() const override
    {
        ClipboardBlocks blocks;
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime) return blocks;
        if (mime->hasFormat(kBinaryDataMimeType))
            blocks.binaryData = mime->data(kBinaryDataMimeType);
        if (mime->hasFormat(QStringLiteral("text/plain")))
            blocks.text = mime->data(QStringLiteral("text/plain"));
        return blocks;
    }
    bool hasData() const override
    {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && (mime->hasFormat(kBinaryDataMimeType) ||
                        mime->hasFormat(QStringLiteral("text/plain")));
    }
};

// What screen readers and UI test tools read of a hex view: its name, the caret address and
// the selection as its description, the bytes of the visible rows as its value.
class HexEditAccessible : public QAccessibleWidget
{
public:
    explicit HexEditAccessible(HexEditView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {}
    QString text(QAccessible::Text t) const override
    {
        const auto* view = static_cast<const HexEditView*>(widget());
        switch (t) {
        case QAccessible::Value:
            return view->visibleBytesText();
        case QAccessible::Description: {
            QString text = HexEditView::tr("キャレット %1").arg(view->caretText());
            if (!view->selectionText().isEmpty())
                text += HexEditView::tr(", 選択 %1").arg(view->selectionText());
            return text;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* hexEditAccessibleFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<HexEditView*>(object)) return new HexEditAccessible(view);
    return nullptr;
}

} // namespace

HexEditView::HexEditView(std::shared_ptr<SharedBytes> buffer, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_model(buffer ? std::move(buffer) : std::make_shared<SharedBytes>()),
      m_clipboard(std::make_unique<DesktopClipboard>())
{
    m_model.setClipboard(m_clipboard.get());
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hexEditAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(tr("バイナリエディタ"));
    m_autoScroll.setInterval(200);
    connect(&m_autoScroll, &QTimer::timeout, this, &HexEditView::autoScroll);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update();
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    });
    // A replacement from another thread enters the history and the screen on this thread.
    QPointer<HexEditView> self(this);
    m_model.buffer()->setReplaceObserver([self](const ByteBuffer& before, const ByteBuffer& now) {
        QMetaObject::invokeMethod(
            qApp,
            [self, before, now] {
                if (!self) return;
                self->m_model.takeReplacement(before, now);
                self->afterChange(true);
            },
            Qt::QueuedConnection);
    });
    ApplyDisplay(DisplayDesign{});
}

HexEditView::~HexEditView()
{
    m_model.buffer()->setReplaceObserver(nullptr);
}

void HexEditView::ApplyDisplay(const DisplayDesign& design)
{
    m_design = design;
    m_fontHeight = fontPointSize(design.fontSize);
    m_font = QFont(QStringLiteral("Monospace"));
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
    m_font.setPixelSize(m_fontHeight);
    m_font.setWeight(QFont::Normal);
    const QFontMetrics metrics(m_font);
    m_cellWidth = std::max(metrics.horizontalAdvance(QLatin1Char('0')), 1);
    m_cellHeight = std::max(metrics.height(), 1);
    m_rawFont = QRawFont::fromFont(m_font);
    QString ascii;
    for (int c = 0; c < 128; ++c)
        ascii += QChar(c >= 0x20 && c < 0x7F ? c : ' ');
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(ascii);
    for (int c = 0; c < 128 && c < glyphs.size(); ++c)
        m_asciiGlyphs[std::size_t(c)] = glyphs[c];
    m_model.setCharCode(design.charCode);
    m_model.setLayout(
        HexLayout::of(hexLayoutSettings(design.showAscii, design.showAddress, design.addressDigits,
                                        design.groupSize, design.showHeader),
                      m_model.size()));
    layoutView();
    viewport()->update();
}

void HexEditView::SetData(const ByteBuffer& bytes)
{
    m_model.SetData(bytes);
    afterChange(true);
}

void HexEditView::refresh()
{
    afterChange(true);
}

void HexEditView::restartBlink()
{
    // A caret that moved shows at once; no flash time means a steady caret.
    m_caretOn = true;
    const int half = QApplication::cursorFlashTime() / 2;
    if (hasFocus() && half > 0)
        m_blink.start(half);
    else
        m_blink.stop();
}

void HexEditView::afterChange(bool edit)
{
    restartBlink();
    layoutView();
    viewport()->update();
    if (edit) emit edited();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ValueChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void HexEditView::layoutView()
{
    HexLayout layout = HexLayout::of(m_model.layout().settings, m_model.size());
    m_model.setLayout(layout);
    const QSize size = viewport()->size();
    const int columns = (size.width() - m_cellWidth / 2) / m_cellWidth;
    int rows = size.height() / m_cellHeight;
    if (layout.settings.showHeader && rows > 0) --rows;
    m_model.setVisible(rows, columns);
    m_model.keepCaretVisible();
    updateScrollBars();
}

void HexEditView::updateScrollBars()
{
    m_updatingBars = true;
    const qsizetype lines = m_model.totalLines();
    const int rows = m_model.visibleRows();
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, int(std::max<qsizetype>(lines - rows, 0)));
    v->setPageStep(std::max(rows, 1));
    v->setValue(int(m_model.topByte() / kBytesPerLine));
    QScrollBar* h = horizontalScrollBar();
    const int columns = m_model.visibleColumns();
    h->setRange(0, std::max(m_model.layout().totalColumns - columns, 0));
    h->setPageStep(std::max(columns, 1));
    m_model.scrollToColumn(m_model.scrollColumn());
    h->setValue(m_model.scrollColumn());
    m_updatingBars = false;
}

void HexEditView::scrollContentsBy(int, int)
{
    if (m_updatingBars) return;
    m_model.scrollToLine(verticalScrollBar()->value());
    m_model.scrollToColumn(horizontalScrollBar()->value());
    viewport()->update();
}

void HexEditView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutView();
}

QSize HexEditView::sizeHint() const
{
    const int columns = m_model.layout().totalColumns + 1;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {columns * m_cellWidth + 2 * frameWidth() + scrollBar,
            10 * m_cellHeight + 2 * frameWidth()};
}

QPoint HexEditView::cellOrigin(int column, int row) const
{
    return {m_cellWidth * (column - m_model.scrollColumn()) + m_cellWidth / 2, m_cellHeight * row};
}

std::pair<int, int> HexEditView::cellAt(QPointF point) const
{
    const int column =
        int(std::trunc((point.x() - m_cellWidth / 2) / m_cellWidth)) + m_model.scrollColumn();
    const int row = int(std::floor(point.y() / m_cellHeight));
    return {column, row};
}

// --- painting ---

void HexEditView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setFont(m_font);
    const QRect client = viewport()->rect();
    const QColor back = colorOf(m_design.backColor);
    p.fillRect(client, back);
    const HexLayout& l = m_model.layout();
    const int cw = m_cellWidth;
    const int ch = m_cellHeight;
    const int ascent = QFontMetrics(m_font).ascent();
    const int scroll = m_model.scrollColumn();

    if (l.settings.showAscii) {
        const int x1 = cw * (l.asciiStart - scroll) + cw / 2 - 2;
        p.setPen(kGrey);
        p.drawLine(x1, 0, x1, client.height());
        p.drawLine(x1 + 16 * cw + 4, 0, x1 + 16 * cw + 4, client.height());
    }
    if (l.settings.showHeader) {
        p.fillRect(QRect(0, 0, client.width(), ch), Qt::white);
        p.setPen(kGrey);
        // Each character of the header sits in its own cell, as the bytes below do: a string
        // drawn whole would run by the font's fractional advance and leave its column.
        const auto drawCells = [&](int column, QLatin1StringView text) {
            for (qsizetype i = 0; i < text.size(); ++i)
                if (text[i] != QLatin1Char(' '))
                    p.drawText(cellOrigin(column + int(i), 0) + QPoint(0, ascent),
                               QString(text[i]));
        };
        if (l.settings.showAddress)
            drawCells(0, QLatin1StringView("ADDRESS ").left(l.settings.addressWidth));
        static const char* const groups[] = {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                                             "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F",
                                             "00010203 04050607 08090A0B 0C0D0E0F"};
        const int g = l.settings.bytesPerGroup == 4 ? 2 : l.settings.bytesPerGroup == 2 ? 1 : 0;
        drawCells(l.hexStart, QLatin1StringView(groups[g]));
        if (l.settings.showAscii) drawCells(l.asciiStart, QLatin1StringView("0123456789ABCDEF"));
    }

    // ASCII glyphs are collected per colour and drawn in one run each at the end.
    struct GlyphBatch
    {
        QColor color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<GlyphBatch> batches;
    auto addGlyph = [&](const QColor& color, char c, QPoint cell) {
        GlyphBatch* batch = nullptr;
        for (auto& b : batches)
            if (b.color == color) batch = &b;
        if (!batch) batch = &batches.emplace_back(GlyphBatch{color, {}, {}});
        batch->glyphs.append(m_asciiGlyphs[std::size_t(c) & 0x7F]);
        batch->positions.append(QPointF(cell.x(), cell.y() + ascent));
    };

    const int rows = m_model.visibleRows() + 1;
    const qsizetype top = m_model.topByte();
    // Shares the storage while painting; the generation tells the decoder's memory whether
    // the bytes changed, whichever thread changed them.
    const auto [data, generation] = m_model.buffer()->snapshot();
    std::vector<CharCell> cells;
    if (l.settings.showAscii)
        cells = charColumnCells(data, top, qsizetype(rows) * kBytesPerLine, m_model.charCode(),
                                &m_charCache, generation);
    const int header = l.settings.showHeader ? 1 : 0;
    for (int k = 0; k < rows; ++k) {
        const qsizetype lineStart = top + qsizetype(kBytesPerLine) * k;
        const int row = k + header;
        const int y = ch * row;
        if (y >= client.height()) break;
        if (l.settings.showAddress) {
            const QPoint origin = cellOrigin(-1, row);
            p.fillRect(QRect(origin.x(), y, cw * (l.settings.addressWidth + 2), ch), kGrey);
            if (lineStart <= data.size()) {
                for (int d = 0; d < l.settings.addressWidth; ++d) {
                    const int shift = 4 * (l.settings.addressWidth - 1 - d);
                    addGlyph(Qt::white, kHexDigits[(lineStart >> shift) & 15], cellOrigin(d, row));
                }
            }
        }
        // The colours of the line's bytes: highlight, else marker then selection.
        std::array<std::pair<QColor, QColor>, kBytesPerLine> colours;
        const Selection selection = m_model.selection();
        for (int j = 0; j < kBytesPerLine; ++j) {
            const qsizetype pos = lineStart + j;
            QColor text = colorOf(m_design.textColor);
            QColor background = back;
            if (m_model.isHighlighted(pos)) {
                background = kHighlightBack;
            } else {
                if (const Marker* m = m_model.markerAt(pos)) {
                    text = colorOf(m->textColor);
                    background = colorOf(m->backColor);
                }
                if (!selection.empty() && selection.start <= pos && pos <= selection.end)
                    std::swap(text, background);
            }
            colours[std::size_t(j)] = {text, background};
        }
        bool rightHalfDrawn = false;
        for (int j = 0; j < kBytesPerLine; ++j) {
            const qsizetype pos = lineStart + j;
            if (pos >= data.size()) break;
            const auto& [text, background] = colours[std::size_t(j)];
            const QPoint hexAt = cellOrigin(l.hexColumn(j), row);
            if (background != back) p.fillRect(QRect(hexAt.x(), y, 2 * cw, ch), background);
            const auto byte = std::uint8_t(data[pos]);
            addGlyph(text, kHexDigits[byte >> 4], QPoint(hexAt.x(), y));
            addGlyph(text, kHexDigits[byte & 15], QPoint(hexAt.x() + cw, y));
            QRect charRect;
            if (l.settings.showAscii) {
                const QPoint charAt = cellOrigin(l.charColumn(j), row);
                charRect = QRect(charAt.x(), y, cw, ch);
                const CharCell& cell = cells[std::size_t(pos - top)];
                const bool whole = cell.kind == CellKind::LeftHalf && j + 1 < kBytesPerLine &&
                                   pos + 1 < data.size() &&
                                   colours[std::size_t(j + 1)] == colours[std::size_t(j)];
                if (background != back && !rightHalfDrawn)
                    p.fillRect(whole ? charRect.adjusted(0, 0, cw, 0) : charRect, background);
                if (rightHalfDrawn) {
                    rightHalfDrawn = false; // drawn whole with its left half
                } else if (whole) {
                    // Both halves in the same colours: the character drawn once over both cells.
                    p.setPen(text);
                    p.drawText(charAt + QPoint(0, ascent), cell.text);
                    rightHalfDrawn = true;
                } else if (cell.kind == CellKind::Dot) {
                    addGlyph(text, '.', charAt);
                } else if (cell.kind == CellKind::Char && cell.text.size() == 1 &&
                           cell.text.front().unicode() < 0x7F) {
                    addGlyph(text, char(cell.text.front().unicode()), charAt);
                } else if (cell.kind != CellKind::Blank) {
                    p.setPen(text);
                    paintCharCell(p, charRect, cell);
                }
            }
            // The shadow caret marks the caret byte in the column the caret is not in.
            if (hasFocus() && pos == m_model.Caret()) {
                const int barHeight = std::max(m_fontHeight / 7, 1);
                const QColor inverse = colorOf(0xFFFFFF - (m_design.backColor & 0xFFFFFF));
                const QRect bar = m_model.inHexArea()
                                      ? QRect(charRect.x(), y + ch - barHeight, cw, barHeight)
                                      : QRect(hexAt.x(), y + ch - barHeight, 2 * cw, barHeight);
                if (!m_model.inHexArea() || l.settings.showAscii) p.fillRect(bar, inverse);
            }
        }
    }
    for (const GlyphBatch& batch : batches) {
        QGlyphRun run;
        run.setRawFont(m_rawFont);
        run.setGlyphIndexes(batch.glyphs);
        run.setPositions(batch.positions);
        p.setPen(batch.color);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    // Composition text of the input method, underlined, over the cells from the caret on.
    if (!m_preedit.isEmpty()) {
        const auto [column, row] = m_model.caretCell();
        const QPoint at = cellOrigin(column, int(row));
        const QRect box(at.x(), at.y(), QFontMetrics(m_font).horizontalAdvance(m_preedit), ch);
        p.fillRect(box, back);
        p.setPen(colorOf(m_design.textColor));
        p.drawText(at + QPoint(0, ascent), m_preedit);
        p.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
    }
    // The caret: a thin bar in insert mode, a cell in overwrite mode; hidden over a selection.
    if (hasFocus() && m_caretOn && m_preedit.isEmpty() && !m_model.HasSelection()) {
        const auto [column, row] = m_model.caretCell();
        const QPoint at = cellOrigin(column, int(row)) - QPoint(1, 0);
        if (row >= header && at.y() < client.height()) {
            const QColor inverse = colorOf(0xFFFFFF - (m_design.backColor & 0xFFFFFF));
            if (m_model.insertMode())
                p.fillRect(QRect(at.x(), at.y(), 2, ch), inverse);
            else
                p.fillRect(QRect(at.x() + 1, at.y(), cw, ch), QBrush(inverse, Qt::Dense4Pattern));
        }
    }
}

void HexEditView::paintCharCell(QPainter& p, QRect cell, const CharCell& c)
{
    const int ascent = QFontMetrics(m_font).ascent();
    switch (c.kind) {
    case CellKind::Dot:
        p.drawText(cell.topLeft() + QPoint(0, ascent), QStringLiteral("."));
        break;
    case CellKind::Char:
        p.drawText(cell.topLeft() + QPoint(0, ascent), c.text);
        break;
    case CellKind::LeftHalf:
    case CellKind::RightHalf: {
        // Each half of a double-width character is clipped to its own byte's cell.
        p.save();
        p.setClipRect(cell);
        const int x = c.kind == CellKind::LeftHalf ? cell.x() : cell.x() - cell.width();
        p.drawText(QPoint(x, cell.y() + ascent), c.text);
        p.restore();
        break;
    }
    case CellKind::Blank:
        break;
    }
}

// --- keys and typed text ---

void HexEditView::keyPressEvent(QKeyEvent* event)
{
    if (m_model.dragging()) {
        viewport()->update();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    std::optional<HexKey> key;
    switch (event->key()) {
    case Qt::Key_Left:
        key = HexKey::Left;
        break;
    case Qt::Key_Right:
        key = HexKey::Right;
        break;
    case Qt::Key_Up:
        key = HexKey::Up;
        break;
    case Qt::Key_Down:
        key = HexKey::Down;
        break;
    case Qt::Key_PageUp:
        key = HexKey::PageUp;
        break;
    case Qt::Key_PageDown:
        key = HexKey::PageDown;
        break;
    case Qt::Key_Home:
        key = HexKey::Home;
        break;
    case Qt::Key_End:
        key = HexKey::End;
        break;
    case Qt::Key_Insert:
        key = HexKey::Insert;
        break;
    case Qt::Key_Delete:
        key = HexKey::Delete;
        break;
    case Qt::Key_Backspace:
        key = HexKey::Backspace;
        break;
    case Qt::Key_A:
        if (ctrl) key = HexKey::A;
        break;
    case Qt::Key_C:
        if (ctrl) key = HexKey::C;
        break;
    case Qt::Key_V:
        if (ctrl) key = HexKey::V;
        break;
    case Qt::Key_X:
        if (ctrl) key = HexKey::X;
        break;
    case Qt::Key_Y:
        if (ctrl) key = HexKey::Y;
        break;
    case Qt::Key_Z:
        if (ctrl) key = HexKey::Z;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!ctrl) focusNextPrevChild(event->key() == Qt::Key_Tab && !shift);
        return;
    default:
        break;
    }
    if (key) {
        const qsizetype before = m_model.size();
        m_model.pressKey(*key, shift, ctrl);
        afterChange(true);
        if (before != m_model.size()) layoutView();
        return;
    }
    if (!ctrl && !event->text().isEmpty()) {
        typeText(event->text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool HexEditView::focusNextPrevChild(bool next)
{
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void HexEditView::typeText(const QString& text)
{
    if (!m_model.editable() || m_model.dragging()) return;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (m_model.inHexArea()) {
            m_model.typeHexDigit(u);
        } else if (u < 0x80) {
            m_model.typeCharacter(u);
        } else {
            // Other characters come as the input method's Shift-JIS characters do.
            const ByteBuffer sjis = qStringToSjis(QString(c));
            if (sjis.size() == 2)
                m_model.typeInputMethodChar(
                    std::uint16_t(std::uint8_t(sjis[0]) << 8 | std::uint8_t(sjis[1])));
            else if (sjis.size() == 1 && sjis != "?")
                m_model.typeInputMethodChar(std::uint8_t(sjis[0]));
        }
    }
    afterChange(true);
}

void HexEditView::inputMethodEvent(QInputMethodEvent* event)
{
    m_preedit = m_model.editable() ? event->preeditString() : QString();
    viewport()->update();
    if (!event->commitString().isEmpty()) {
        const bool hex = m_model.inHexArea();
        // Committed input-method text always enters as characters, as in the character column.
        if (hex) {
            for (const QChar c : event->commitString()) {
                const ByteBuffer sjis = qStringToSjis(QString(c));
                if (sjis.size() == 2)
                    m_model.typeInputMethodChar(
                        std::uint16_t(std::uint8_t(sjis[0]) << 8 | std::uint8_t(sjis[1])));
                else if (sjis.size() == 1)
                    m_model.typeInputMethodChar(std::uint8_t(sjis[0]));
            }
            afterChange(true);
        } else {
            typeText(event->commitString());
        }
    }
    event->accept();
}

QVariant HexEditView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle: {
        const auto [column, row] = m_model.caretCell();
        return QRect(cellOrigin(column, int(row)), QSize(m_cellWidth, m_cellHeight));
    }
    case Qt::ImFont:
        return m_font;
    case Qt::ImEnabled:
        return m_model.editable();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- the mouse and the wheel ---

void HexEditView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const auto [column, row] = cellAt(event->position());
    setFocus(Qt::MouseFocusReason);
    m_pressPoint = m_lastPoint = event->position().toPoint();
    m_model.mousePress(column, row, event->modifiers() & Qt::ShiftModifier);
    afterChange(false);
}

void HexEditView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!m_model.dragging()) return;
    const bool outside = !viewport()->rect().contains(point);
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start();
    else if (!outside && m_autoScroll.isActive())
        m_autoScroll.stop();
    m_lastPoint = point;
    const auto [column, row] = cellAt(event->position());
    m_model.mouseMove(column, row, point == m_pressPoint);
    afterChange(false);
}

void HexEditView::autoScroll()
{
    const auto [column, row] = cellAt(m_lastPoint);
    m_model.extendSelectionTo(column, row);
    afterChange(false);
}

void HexEditView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    m_autoScroll.stop();
    const auto [column, row] = cellAt(event->position());
    m_model.mouseRelease(column, row);
    afterChange(true);
}

void HexEditView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const auto [column, row] = cellAt(event->position());
    m_autoScroll.stop();
    m_model.mouseDoubleClick(column, row);
    afterChange(true);
}

void HexEditView::wheelEvent(QWheelEvent* event)
{
    if (m_model.totalLines() - 1 < m_model.visibleRows()) return;
    const int steps = event->angleDelta().y() > 0 ? -3 : 3;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + steps);
    event->accept();
}

bool HexEditView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [column, row] = cellAt(help->pos());
        const auto hit = m_model.hitTest(column, row);
        const Marker* marker =
            hit && hit->byte < m_model.size() ? m_model.markerAt(hit->byte) : nullptr;
        if (marker && !marker->comment.isEmpty())
            QToolTip::showText(help->globalPos(), sjisToQString(marker->comment.left(kMaxTooltip)),
                               viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void HexEditView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    layoutView();
    viewport()->update();
}

void HexEditView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

// --- commands ---

void HexEditView::undo()
{
    m_model.Undo();
    afterChange(true);
}

void HexEditView::redo()
{
    m_model.Redo();
    afterChange(true);
}

void HexEditView::selectAll()
{
    m_model.SelectAll();
    afterChange(true);
}

void HexEditView::copy()
{
    m_model.Copy();
    emit edited();
}

void HexEditView::cut()
{
    m_model.Cut();
    afterChange(true);
}

void HexEditView::paste()
{
    m_model.Paste();
    afterChange(true);
}

// --- accessibility ---

QString HexEditView::caretText() const
{
    return QStringLiteral("%1").arg(m_model.Caret(), 8, 16, QLatin1Char('0')).toUpper();
}

QString HexEditView::selectionText() const
{
    const Selection s = m_model.selection();
    if (s.empty()) return {};
    return QStringLiteral("%1-%2")
        .arg(s.start, 8, 16, QLatin1Char('0'))
        .arg(s.end, 8, 16, QLatin1Char('0'))
        .toUpper();
}

QString HexEditView::visibleBytesText() const
{
    const qsizetype count = qsizetype(m_model.visibleRows()) * kBytesPerLine;
    const ByteBuffer bytes = m_model.buffer()->read(
        [&](const ByteBuffer& b) { return b.mid(m_model.topByte(), count); });
    QStringList lines;
    for (qsizetype i = 0; i < bytes.size(); i += kBytesPerLine)
        lines << QStringLiteral("%1 %2")
                     .arg(m_model.topByte() + i, 8, 16, QLatin1Char('0'))
                     .arg(QString::fromLatin1(bytes.mid(i, kBytesPerLine).toHex(' ')))
                     .toUpper();
    return lines.join(QLatin1Char('\n'));
}

} // namespace quellmar
