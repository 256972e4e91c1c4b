/*
 * Draws and drives a hex editor widget over a shared byte buffer. The model holds the data, caret,
 * selection, layout and scroll position. The view turns Qt events into model calls, and then
 * afterChange restarts the caret blink, lays the view out again, repaints, emits edited and
 * notifies accessibility. Painting collects the ASCII glyphs of the address, hex and character
 * columns into one glyph run per colour and font, and keeps other characters shaped in a cache. A
 * replacement made on another thread reaches the model through a queued call on the GUI thread.
 */
#include "gui/hexedit/hexeditview.h"

#include "editor/cellcolours.h"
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
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace quellmar {

namespace {

const QColor kGrey(0x88, 0x88, 0x88);
constexpr ColorRef kHighlightBack = 0x8888FF; // a search hit's background
// Marker comments longer than this are cut before they reach the tool tip.
constexpr int kMaxTooltip = 1023;
constexpr char kHexDigits[] = "0123456789ABCDEF";

QColor colorOf(ColorRef c)
{
    // For example, 0x00FF0000 gives pure blue.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The desktop's clipboard with the program's own "BinaryData" type beside plain text.
class DesktopClipboard : public HexClipboard
{
public:
    // Puts whichever of the two blocks are present into one MIME object, which the clipboard takes
    // over. Returns false only when there is no clipboard.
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
    // Reads both formats when both are offered, and leaves a block unset when its format is
    // absent.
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
        // True when either format is on the clipboard.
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
    // Only Value and Description come from the view; other texts, such as the name, come from the
    // widget.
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

// Returning null for other objects leaves them to Qt's default interfaces.
QAccessibleInterface* hexEditAccessibleFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<HexEditView*>(object)) return new HexEditAccessible(view);
    return nullptr;
}

} // namespace

// A null buffer is replaced by a fresh empty one, so the model always has storage.
HexEditView::HexEditView(std::shared_ptr<SharedBytes> buffer, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_model(buffer ? std::move(buffer) : std::make_shared<SharedBytes>()),
      m_clipboard(std::make_unique<DesktopClipboard>())
{
    m_model.setClipboard(m_clipboard.get());
    // The function-local static installs the factory once per process, however many views are
    // made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hexEditAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // Opaque painting is correct because paintEvent fills the whole viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive without a button held; mouseMoveEvent ignores them unless the model is
    // dragging.
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(tr("バイナリエディタ"));
    // While a drag is outside the viewport, the timer extends the selection every 200 ms without
    // any mouse movement.
    m_autoScroll.setInterval(200);
    connect(&m_autoScroll, &QTimer::timeout, this, &HexEditView::autoScroll);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update();
    });
    // Using the scroll bar gives the view the focus, so keys work next.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    });
    // A replacement from another thread enters the history and the screen on this thread.
    QPointer<HexEditView> self(this);
    m_model.buffer()->setReplaceObserver([self](const ByteBuffer& before, const ByteBuffer& now) {
        QMetaObject::invokeMethod(
            qApp,
            [self, before, now] {
                // The queued call may run after the view is gone, and the QPointer is null then.
                if (!self) return;
                // Both buffers are captured by value, since the observer's references do not
                // outlive its call.
                self->m_model.takeReplacement(before, now);
                self->afterChange(true);
            },
            Qt::QueuedConnection);
    });
    // Sets the font, cell size and layout from the default design, so the view has a geometry
    // before its owner applies a design.
    ApplyDisplay(DisplayDesign{});
}

HexEditView::~HexEditView()
{
    // The buffer is shared and can outlive the view, so its observer is cleared here. Calls
    // already queued are caught by the QPointer check.
    m_model.buffer()->setReplaceObserver(nullptr);
}

void HexEditView::ApplyDisplay(const DisplayDesign& design)
{
    m_design = design;
    // The point size is converted to a pixel size.
    m_fontHeight = fontPointSize(design.fontSize);
    m_font = QFont(QStringLiteral("Monospace"));
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
    m_font.setPixelSize(m_fontHeight);
    m_font.setWeight(QFont::Normal);
    const QFontMetrics metrics(m_font);
    // Cell width is the advance of '0' in the fixed-pitch font. It is at least 1, so the divisions
    // in layoutView and cellAt never divide by zero.
    m_cellWidth = std::max(metrics.horizontalAdvance(QLatin1Char('0')), 1);
    m_cellHeight = std::max(metrics.height(), 1);
    m_rawFont = QRawFont::fromFont(m_font);
    // Shaped texts belong to the old font, so the cache is emptied.
    m_textRuns.clear();
    QString ascii;
    // One entry for each code 0 to 127: control codes and DEL take the glyph of a space, so every
    // index of m_asciiGlyphs holds a glyph.
    for (int c = 0; c < 128; ++c)
        ascii += QChar(c >= 0x20 && c < 0x7F ? c : ' ');
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(ascii);
    for (int c = 0; c < 128 && c < glyphs.size(); ++c)
        m_asciiGlyphs[std::size_t(c)] = glyphs[c];
    m_model.setCharCode(design.charCode);
    // The layout is rebuilt from the design's column settings and the current data size.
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
    // The timer runs only while the view has the focus; paintEvent draws no caret without it
    // anyway.
    const int half = QApplication::cursorFlashTime() / 2;
    if (hasFocus() && half > 0)
        m_blink.start(half);
    else
        m_blink.stop();
}

// Shared by every model change. Mouse presses, drags and auto-scroll ticks pass `edit` false, so
// edited listeners such as the analysis dialog hear only of finished actions.
void HexEditView::afterChange(bool edit)
{
    restartBlink();
    layoutView();
    viewport()->update();
    if (edit) emit edited();
    // The event is built only while an accessibility client is listening.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ValueChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void HexEditView::layoutView()
{
    // Rebuilt from the stored settings because the data size may have changed.
    HexLayout layout = HexLayout::of(m_model.layout().settings, m_model.size());
    m_model.setLayout(layout);
    const QSize size = viewport()->size();
    // The half cell removed is the left margin that cellOrigin adds; for example, a 405-pixel
    // viewport with 8-pixel cells gives (405-4)/8 = 50 columns.
    const int columns = (size.width() - m_cellWidth / 2) / m_cellWidth;
    int rows = size.height() / m_cellHeight;
    // The header takes one row that no data line can use.
    if (layout.settings.showHeader && rows > 0) --rows;
    m_model.setVisible(rows, columns);
    // Bringing the caret into view can change the top byte, so the scroll bars are set afterwards.
    m_model.keepCaretVisible();
    updateScrollBars();
}

void HexEditView::updateScrollBars()
{
    // Setting the range and value makes the bars call scrollContentsBy; this flag makes those
    // calls do nothing, so the model's position stays as it is.
    m_updatingBars = true;
    const qsizetype lines = m_model.totalLines();
    const int rows = m_model.visibleRows();
    QScrollBar* v = verticalScrollBar();
    // For example, 100 lines in 20 rows give the range 0 to 80, and fewer lines than rows give 0
    // to 0.
    v->setRange(0, int(std::max<qsizetype>(lines - rows, 0)));
    v->setPageStep(std::max(rows, 1));
    // The bar counts lines, so its value is the top byte divided by the bytes per line.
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
    // The user moved a bar, so the model scrolls to that line and column.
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
    // One extra column covers the half-cell margins; the height fits ten rows.
    const int columns = m_model.layout().totalColumns + 1;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {columns * m_cellWidth + 2 * frameWidth() + scrollBar,
            10 * m_cellHeight + 2 * frameWidth()};
}

QPoint HexEditView::cellOrigin(int column, int row) const
{
    // Columns left of the scroll column get negative x positions.
    return {m_cellWidth * (column - m_model.scrollColumn()) + m_cellWidth / 2, m_cellHeight * row};
}

std::pair<int, int> HexEditView::cellAt(QPointF point) const
{
    // The inverse of cellOrigin: with 8-pixel cells and no scroll, x = 21 gives (21-4)/8 = 2.1,
    // which becomes column 2. trunc rounds toward zero, so the left margin maps to column 0, while
    // floor keeps rows above the top negative.
    const int column =
        int(std::trunc((point.x() - m_cellWidth / 2) / m_cellWidth)) + m_model.scrollColumn();
    const int row = int(std::floor(point.y() / m_cellHeight));
    return {column, row};
}

// --- painting ---

namespace {

// Texts kept laid out at most (room for every character of the Japanese codes, a few MiB at
// most); beyond that the store starts afresh.
constexpr qsizetype kMaxTextRuns = 16384;

// The glyph runs of `text` as QPainter::drawText draws it, with its baseline at 0.
QList<QGlyphRun> laidOutRuns(const QString& text, const QFont& font)
{
    // Lays out a single line of unlimited width, then moves every glyph up by the baseline, so a
    // run drawn at a point puts its baseline on that point.
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return {};
    QList<QGlyphRun> runs = layout.glyphRuns();
    const qreal baseline = line.y() + line.ascent();
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& at : positions)
            at.ry() -= baseline;
        run.setPositions(positions);
    }
    return runs;
}

// What the painters of one paint event share: the painter, the cell geometry, the background
// and the ASCII glyphs, collected per colour and drawn in one run each at the end.
class PaintContext
{
public:
    // Holds references to the view's font, glyph table and text cache, so it must not outlive the
    // paint event that creates it.
    PaintContext(QPainter& painter, const QFont& font, const QRawFont& rawFont,
                 const std::array<quint32, 128>& asciiGlyphs,
                 QHash<QString, QList<QGlyphRun>>& textRuns, const HexLayout& layout, int cellWidth,
                 int cellHeight, int scrollColumn, QRect client, QColor back)
        : p(painter), l(layout), cw(cellWidth), ch(cellHeight), ascent(QFontMetrics(font).ascent()),
          client(client), back(back), m_font(font), m_rawFont(rawFont), m_asciiGlyphs(asciiGlyphs),
          m_textRuns(textRuns), m_scroll(scrollColumn)
    {}

    // A text other than one ASCII glyph, in the pen's colour, its baseline at `baseline`: a
    // stream shows the same few characters again and again, so each is shaped only once.
    void drawText(QPoint baseline, const QString& text)
    {
        for (const QGlyphRun& run : runsOf(text))
            p.drawGlyphRun(baseline, run);
    }
    // The same, joining the runs drawn at the end (one per colour and font).
    void addText(const QColor& color, QPoint baseline, const QString& text)
    {
        for (const QGlyphRun& run : runsOf(text)) {
            // A shaped text can use fallback fonts, so each run joins the batch of its own raw
            // font.
            GlyphBatch& batch = batchOf(color, run.rawFont());
            batch.glyphs.append(run.glyphIndexes());
            for (const QPointF& at : run.positions())
                batch.positions.append(at + baseline);
        }
    }

    // Top-left of a text cell, as HexEditView::cellOrigin.
    QPoint origin(int column, int row) const
    {
        return {cw * (column - m_scroll) + cw / 2, ch * row};
    }
    void addGlyph(const QColor& color, char c, QPoint cell)
    {
        GlyphBatch& batch = batchOf(color, m_rawFont);
        // The mask keeps the index inside the 128-entry table, even for a char with its top bit
        // set.
        batch.glyphs.append(m_asciiGlyphs[std::size_t(c) & 0x7F]);
        // Positions are baselines, so the ascent moves down from the cell's top to the baseline.
        batch.positions.append(QPointF(cell.x(), cell.y() + ascent));
    }
    void drawGlyphs()
    {
        // Runs after all the fills of the paint event, so no background fill covers text.
        for (const GlyphBatch& batch : m_batches) {
            QGlyphRun run;
            run.setRawFont(batch.font);
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            p.setPen(batch.color);
            p.drawGlyphRun(QPointF(0, 0), run);
        }
    }

    QPainter& p;
    const HexLayout& l;
    const int cw;
    const int ch;
    const int ascent;
    const QRect client;
    const QColor back;

private:
    struct GlyphBatch
    {
        QColor color;
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    GlyphBatch& batchOf(const QColor& color, const QRawFont& font)
    {
        // A linear search, since a paint event uses only a few colours.
        for (auto& batch : m_batches)
            if (batch.color == color && batch.font == font) return batch;
        return m_batches.emplace_back(GlyphBatch{color, font, {}, {}});
    }
    const QList<QGlyphRun>& runsOf(const QString& text)
    {
        auto found = m_textRuns.find(text);
        if (found == m_textRuns.end()) {
            // A full cache is emptied whole rather than trimmed, and the following texts are
            // shaped again.
            if (m_textRuns.size() >= kMaxTextRuns) m_textRuns.clear();
            found = m_textRuns.insert(text, laidOutRuns(text, m_font));
        }
        return *found;
    }
    const QFont& m_font;
    const QRawFont& m_rawFont;
    const std::array<quint32, 128>& m_asciiGlyphs;
    QHash<QString, QList<QGlyphRun>>& m_textRuns;
    const int m_scroll;
    std::vector<GlyphBatch> m_batches;
};

// The grey rules on either side of the character column.
void paintColumnRules(PaintContext& c)
{
    if (!c.l.settings.showAscii) return;
    // The left rule is 2 pixels left of the character column; the right one is 16 cells plus 4
    // pixels further on, just past the sixteenth character.
    const int x1 = c.origin(c.l.asciiStart, 0).x() - 2;
    c.p.setPen(kGrey);
    c.p.drawLine(x1, 0, x1, c.client.height());
    c.p.drawLine(x1 + 16 * c.cw + 4, 0, x1 + 16 * c.cw + 4, c.client.height());
}

void paintHeader(PaintContext& c)
{
    const HexLayout& l = c.l;
    if (!l.settings.showHeader) return;
    // The header row is white whatever the background colour.
    c.p.fillRect(QRect(0, 0, c.client.width(), c.ch), Qt::white);
    // Each character of the header sits in its own cell, as the bytes below do: a string
    // drawn whole would run by the font's fractional advance and leave its column. The
    // characters join the glyph runs of the bytes, so the header costs no text layout.
    const auto drawCells = [&](int column, QLatin1StringView text) {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] != QLatin1Char(' '))
                c.addGlyph(kGrey, text[i].toLatin1(), c.origin(column + int(i), 0));
    };
    // The word is cut to the address width; for example, width 4 shows ADDR.
    if (l.settings.showAddress)
        drawCells(0, QLatin1StringView("ADDRESS ").left(l.settings.addressWidth));
    static const char* const groups[] = {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                                         "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F",
                                         "00010203 04050607 08090A0B 0C0D0E0F"};
    // Groups of 4 take the third header and groups of 2 the second; any other size takes the
    // one-byte header.
    const int g = l.settings.bytesPerGroup == 4 ? 2 : l.settings.bytesPerGroup == 2 ? 1 : 0;
    drawCells(l.hexStart, QLatin1StringView(groups[g]));
    if (l.settings.showAscii) drawCells(l.asciiStart, QLatin1StringView("0123456789ABCDEF"));
}

// The address of a line in white on grey; the grey alone below the last line.
void paintAddress(PaintContext& c, int row, qsizetype lineStart, qsizetype size)
{
    const int width = c.l.settings.addressWidth;
    const QPoint at = c.origin(-1, row);
    // The grey starts one cell left of column 0 and spans the width plus two cells, covering the
    // margins around the digits.
    c.p.fillRect(QRect(at.x(), at.y(), c.cw * (width + 2), c.ch), kGrey);
    // Rows that start past the end keep only the grey; a row that starts exactly at the end still
    // shows its address.
    if (lineStart > size) return;
    for (int d = 0; d < width; ++d) {
        // Digit d takes the nibble at 4*(width-1-d) bits; for example, width 8 and line start
        // 0x1230 give 00001230.
        const int shift = 4 * (width - 1 - d);
        c.addGlyph(Qt::white, kHexDigits[(lineStart >> shift) & 15], c.origin(d, row));
    }
}

void paintHexCell(PaintContext& c, QPoint at, std::uint8_t byte, const QColor& text,
                  const QColor& background)
{
    // Only a background that differs from the view's is filled, since the whole viewport was
    // filled already.
    if (background != c.back) c.p.fillRect(QRect(at.x(), at.y(), 2 * c.cw, c.ch), background);
    c.addGlyph(text, kHexDigits[byte >> 4], at);
    c.addGlyph(text, kHexDigits[byte & 15], at + QPoint(c.cw, 0));
}

// One half of a double-width character, clipped to its own byte's cell: the halves differ in
// colour, or the other half is on another line.
void paintHalfCell(PaintContext& c, QRect cell, const CharCell& text)
{
    c.p.save();
    c.p.setClipRect(cell);
    // A right half draws the character one cell to the left, so that its right half falls inside
    // the clip.
    const int x = text.kind == CellKind::LeftHalf ? cell.x() : cell.x() - cell.width();
    c.drawText(QPoint(x, cell.y() + c.ascent), text.text);
    c.p.restore();
}

// The character column of one line, cell by cell: a double-width character whose halves have
// the same colours is drawn once over both cells.
class CharColumnPainter
{
public:
    // `whole`: this cell is a left half whose right half follows in the same colours.
    void paint(PaintContext& c, QRect cell, const CharCell& text, bool whole, const QColor& colour,
               const QColor& background)
    {
        // A whole double-width character fills both cells at once, so its right half skips the
        // fill.
        if (background != c.back && !m_rightHalfDrawn)
            c.p.fillRect(whole ? cell.adjusted(0, 0, c.cw, 0) : cell, background);
        if (m_rightHalfDrawn) {
            m_rightHalfDrawn = false; // drawn whole with its left half
        } else if (whole) {
            c.addText(colour, cell.topLeft() + QPoint(0, c.ascent), text.text);
            m_rightHalfDrawn = true;
        } else if (text.kind == CellKind::Dot) {
            c.addGlyph(colour, '.', cell.topLeft());
        } else if (text.kind == CellKind::Char && text.text.size() == 1 &&
                   text.text.front().unicode() < 0x7F) {
            // A one-character text below 0x7F uses the table's ASCII glyph; other characters are
            // shaped and cached.
            c.addGlyph(colour, char(text.text.front().unicode()), cell.topLeft());
        } else if (text.kind == CellKind::Char) {
            c.addText(colour, cell.topLeft() + QPoint(0, c.ascent), text.text);
        } else if (text.kind == CellKind::LeftHalf || text.kind == CellKind::RightHalf) {
            // Split halves are drawn straight away with the pen, under the batched glyphs drawn at
            // the end.
            c.p.setPen(colour);
            paintHalfCell(c, cell, text);
        }
    }

private:
    bool m_rightHalfDrawn = false;
};

// The shadow caret: a bar under the caret byte's cell in the column the caret is not in.
void paintShadowCaret(PaintContext& c, const CellColours& colours, QPoint hexAt, QRect charRect,
                      int barHeight)
{
    // The bar lies along the bottom of the row and is barHeight pixels tall.
    const int y = hexAt.y() + c.ch - barHeight;
    // Only these two settings draw a bar; any other value draws nothing.
    if (colours.shadow == ShadowCaret::UnderChar)
        c.p.fillRect(QRect(charRect.x(), y, c.cw, barHeight), colorOf(colours.shadowColour));
    else if (colours.shadow == ShadowCaret::UnderHex)
        c.p.fillRect(QRect(hexAt.x(), y, 2 * c.cw, barHeight), colorOf(colours.shadowColour));
}

// Composition text of the input method, underlined, over the cells from the caret on.
void paintPreedit(PaintContext& c, QPoint at, const QString& text, const QFont& font,
                  const QColor& colour)
{
    // The box is as wide as the composed text and covers the bytes beneath it with the background
    // colour.
    const QRect box(at.x(), at.y(), QFontMetrics(font).horizontalAdvance(text), c.ch);
    c.p.fillRect(box, c.back);
    c.p.setPen(colour);
    c.p.drawText(at + QPoint(0, c.ascent), text);
    c.p.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
}

// The caret: a thin bar in insert mode, a cell in overwrite mode.
void paintCaret(PaintContext& c, QPoint cell, bool insertMode, const QColor& inverse)
{
    // One pixel left of the cell, so an insert bar stands between this cell and the one before;
    // overwrite mode shifts back and covers the cell with a dotted brush.
    const QPoint at = cell - QPoint(1, 0);
    if (insertMode)
        c.p.fillRect(QRect(at.x(), at.y(), 2, c.ch), inverse);
    else
        c.p.fillRect(QRect(at.x() + 1, at.y(), c.cw, c.ch), QBrush(inverse, Qt::Dense4Pattern));
}

} // namespace

void HexEditView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setFont(m_font);
    const QColor back = colorOf(m_design.backColor);
    const HexLayout& l = m_model.layout();
    PaintContext c(p, m_font, m_rawFont, m_asciiGlyphs, m_textRuns, l, m_cellWidth, m_cellHeight,
                   m_model.scrollColumn(), viewport()->rect(), back);
    p.fillRect(c.client, back);
    paintColumnRules(c);
    paintHeader(c);

    // One row more than fits entirely, so a partly visible last row is drawn too.
    const int rows = m_model.visibleRows() + 1;
    const qsizetype top = m_model.topByte();
    // Shares the storage while painting; the generation tells the decoder's memory whether
    // the bytes changed, whichever thread changed them.
    const auto [data, generation] = m_model.buffer()->snapshot();
    std::vector<CharCell> cells;
    if (l.settings.showAscii)
        cells = charColumnCells(data, top, qsizetype(rows) * kBytesPerLine, m_model.charCode(),
                                &m_charCache, generation);
    const CellDesign design{m_design.textColor, m_design.backColor, kHighlightBack};
    const bool focused = hasFocus();
    // A seventh of the font height and at least one pixel; for example, 14 pixels give 2.
    const int barHeight = std::max(m_fontHeight / 7, 1);
    const int header = l.settings.showHeader ? 1 : 0;
    for (int k = 0; k < rows; ++k) {
        const qsizetype lineStart = top + qsizetype(kBytesPerLine) * k;
        const int row = k + header;
        // Stops at the first row that begins below the viewport.
        if (c.ch * row >= c.client.height()) break;
        if (l.settings.showAddress) paintAddress(c, row, lineStart, data.size());
        // A whole line's colours are computed first, because a left half must compare its colours
        // with its right neighbour's.
        std::array<CellColours, kBytesPerLine> colours;
        for (int j = 0; j < kBytesPerLine; ++j)
            colours[std::size_t(j)] = cellColours(m_model, lineStart + j, design, focused);
        CharColumnPainter chars;
        for (int j = 0; j < kBytesPerLine; ++j) {
            const qsizetype pos = lineStart + j;
            // Cells past the end of the data stay blank, but the address grey has already been
            // painted.
            if (pos >= data.size()) break;
            const CellColours& cell = colours[std::size_t(j)];
            const QColor text = colorOf(cell.text);
            const QColor background = colorOf(cell.back);
            const QPoint hexAt = c.origin(l.hexColumn(j), row);
            paintHexCell(c, hexAt, std::uint8_t(data[pos]), text, background);
            QRect charRect;
            if (l.settings.showAscii) {
                charRect = QRect(c.origin(l.charColumn(j), row), QSize(c.cw, c.ch));
                const CharCell& charCell = cells[std::size_t(pos - top)];
                // A left half is drawn whole only when its right half is on the same line, exists
                // in the data and has the same colours; otherwise each half is clipped to its own
                // cell.
                const bool whole = charCell.kind == CellKind::LeftHalf && j + 1 < kBytesPerLine &&
                                   pos + 1 < data.size() &&
                                   colours[std::size_t(j + 1)].sameColours(cell);
                chars.paint(c, charRect, charCell, whole, text, background);
            }
            paintShadowCaret(c, cell, hexAt, charRect, barHeight);
        }
    }
    c.drawGlyphs();
    const auto [caretColumn, caretRow] = m_model.caretCell();
    // The caret's colour is the background subtracted from white; for example, a white background
    // gives a black caret.
    const QPoint caretAt = cellOrigin(caretColumn, int(caretRow));
    // Composition text is drawn after the glyphs, so it covers the bytes at the caret.
    if (!m_preedit.isEmpty())
        paintPreedit(c, caretAt, m_preedit, m_font, colorOf(m_design.textColor));
    // Hidden over a selection and while the input method composes.
    if (focused && m_caretOn && m_preedit.isEmpty() && !m_model.HasSelection() &&
        caretRow >= header && caretAt.y() < c.client.height())
        paintCaret(c, caretAt, m_model.insertMode(),
                   colorOf(0xFFFFFF - (m_design.backColor & 0xFFFFFF)));
}

// --- keys and typed text ---

namespace {

// The keys the model handles; the letters only with Ctrl, else they are typed.
struct KeyRow
{
    int key;
    HexKey hexKey;
    // True for the letters, which are typed as text when Ctrl is not held.
    bool ctrlOnly;
};

// Searched in order by keyPressEvent; a key that is not listed goes on to typing or to the base
// class.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Left, HexKey::Left, false},
    {Qt::Key_Right, HexKey::Right, false},
    {Qt::Key_Up, HexKey::Up, false},
    {Qt::Key_Down, HexKey::Down, false},
    {Qt::Key_PageUp, HexKey::PageUp, false},
    {Qt::Key_PageDown, HexKey::PageDown, false},
    {Qt::Key_Home, HexKey::Home, false},
    {Qt::Key_End, HexKey::End, false},
    {Qt::Key_Insert, HexKey::Insert, false},
    {Qt::Key_Delete, HexKey::Delete, false},
    {Qt::Key_Backspace, HexKey::Backspace, false},
    {Qt::Key_A, HexKey::A, true},
    {Qt::Key_C, HexKey::C, true},
    {Qt::Key_V, HexKey::V, true},
    {Qt::Key_X, HexKey::X, true},
    {Qt::Key_Y, HexKey::Y, true},
    {Qt::Key_Z, HexKey::Z, true},
};

} // namespace

void HexEditView::keyPressEvent(QKeyEvent* event)
{
    // During a mouse drag, keys only repaint and change nothing.
    if (m_model.dragging()) {
        viewport()->update();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // Ctrl with Tab is swallowed; plain Tab and Backtab move the focus and never reach the
        // model.
        if (!ctrl) focusNextPrevChild(event->key() == Qt::Key_Tab && !shift);
        return;
    }
    for (const KeyRow& row : kKeys) {
        if (row.key != event->key() || (row.ctrlOnly && !ctrl)) continue;
        const qsizetype before = m_model.size();
        m_model.pressKey(row.hexKey, shift, ctrl);
        afterChange(true);
        if (before != m_model.size()) layoutView();
        return;
    }
    // Text typed with Ctrl held is not entered, so unlisted shortcuts reach the base class.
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
    // Nothing is typed into read-only data or during a drag.
    if (!m_model.editable() || m_model.dragging()) return;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (m_model.inHexArea()) {
            // In the hex column every character, digit or not, goes to typeHexDigit.
            m_model.typeHexDigit(u);
        } else if (u < 0x80) {
            m_model.typeCharacter(u);
        } else {
            // Other characters come as the input method's Shift-JIS characters do.
            const ByteBuffer sjis = qStringToSjis(QString(c));
            // Two bytes are packed lead byte high; for example, 0x81 and 0x40 give 0x8140. A
            // single byte other than a question mark is typed as it is, and any other result types
            // nothing.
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
    // Read-only data shows no composition text.
    m_preedit = m_model.editable() ? event->preeditString() : QString();
    viewport()->update();
    if (!event->commitString().isEmpty()) {
        const bool hex = m_model.inHexArea();
        // Committed input-method text always enters as characters, as in the character column.
        if (hex) {
            for (const QChar c : event->commitString()) {
                const ByteBuffer sjis = qStringToSjis(QString(c));
                // Each committed character is converted on its own, and results of other lengths
                // type nothing.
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
    // Accepted even when nothing was typed.
    event->accept();
}

QVariant HexEditView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    // The input method places its candidate window by the caret cell's rectangle.
    case Qt::ImCursorRectangle: {
        const auto [column, row] = m_model.caretCell();
        return QRect(cellOrigin(column, int(row)), QSize(m_cellWidth, m_cellHeight));
    }
    case Qt::ImFont:
        return m_font;
    // Input methods are off for read-only data.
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
    // Shift is passed on to the model together with the cell under the pointer.
    const auto [column, row] = cellAt(event->position());
    setFocus(Qt::MouseFocusReason);
    m_pressPoint = m_lastPoint = event->position().toPoint();
    m_model.mousePress(column, row, event->modifiers() & Qt::ShiftModifier);
    // A press is not an edit, so edited waits for the release.
    afterChange(false);
}

void HexEditView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!m_model.dragging()) return;
    const bool outside = !viewport()->rect().contains(point);
    // The timer runs only while the drag is outside the viewport.
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start();
    else if (!outside && m_autoScroll.isActive())
        m_autoScroll.stop();
    m_lastPoint = point;
    const auto [column, row] = cellAt(event->position());
    // The model is told whether the pointer is back exactly at the press point.
    m_model.mouseMove(column, row, point == m_pressPoint);
    afterChange(false);
}

void HexEditView::autoScroll()
{
    // Extends the selection to the last pointer position on every tick, even though the mouse is
    // still.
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
    // The release ends the drag and counts as an edit, so listeners update.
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
    // No scrolling when every line fits: 20 lines in 20 rows stop here, while 21 lines scroll.
    if (m_model.totalLines() - 1 < m_model.visibleRows()) return;
    // Only the direction counts: each wheel event moves three lines.
    const int steps = event->angleDelta().y() > 0 ? -3 : 3;
    // Going through the bar lets scrollContentsBy move the model.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + steps);
    event->accept();
}

bool HexEditView::viewportEvent(QEvent* event)
{
    // Shows the comment of the marker under the pointer, cut to kMaxTooltip bytes before
    // conversion; anywhere else, any tip already shown is hidden.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [column, row] = cellAt(help->pos());
        const auto hit = m_model.hitTest(column, row);
        // A hit at or past the last byte has no marker.
        const Marker* marker =
            hit && hit->byte < m_model.size() ? m_model.markerAt(hit->byte) : nullptr;
        if (marker && !marker->comment.isEmpty())
            QToolTip::showText(help->globalPos(), sjisToQString(marker->comment.left(kMaxTooltip)),
                               viewport());
        else
            QToolTip::hideText();
        // Returning true keeps the base class from showing a tip of its own.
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
    // Without the focus the blink stops and paintEvent leaves the caret out.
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
    // Copying leaves the data as it is, so there is no relayout, but edited is still emitted.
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
    // Eight upper-case hex digits; for example, caret 0x1A gives 0000001A.
    return QStringLiteral("%1").arg(m_model.Caret(), 8, 16, QLatin1Char('0')).toUpper();
}

QString HexEditView::selectionText() const
{
    const Selection s = m_model.selection();
    if (s.empty()) return {};
    // Start and end in the same eight-digit form, for example 00000010-00000020.
    return QStringLiteral("%1-%2")
        .arg(s.start, 8, 16, QLatin1Char('0'))
        .arg(s.end, 8, 16, QLatin1Char('0'))
        .toUpper();
}

QString HexEditView::visibleBytesText() const
{
    const qsizetype count = qsizetype(m_model.visibleRows()) * kBytesPerLine;
    // mid stops at the end of the data, so the last line can be short or missing.
    const ByteBuffer bytes = m_model.buffer()->read(
        [&](const ByteBuffer& b) { return b.mid(m_model.topByte(), count); });
    QStringList lines;
    // One line per kBytesPerLine bytes: the address, then hex pairs separated by spaces, for
    // example 00000010 41 42 43.
    for (qsizetype i = 0; i < bytes.size(); i += kBytesPerLine)
        lines << QStringLiteral("%1 %2")
                     .arg(m_model.topByte() + i, 8, 16, QLatin1Char('0'))
                     .arg(QString::fromLatin1(bytes.mid(i, kBytesPerLine).toHex(' ')))
                     .toUpper();
    return lines.join(QLatin1Char('\n'));
}

} // namespace quellmar
