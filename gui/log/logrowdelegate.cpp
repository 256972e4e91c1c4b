#include "gui/log/logrowdelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <array>
#include <limits>

namespace quellmar {

Latin1Glyphs::Latin1Glyphs(const QFont& font) : m_font(font), m_raw(QRawFont::fromFont(font))
{
    const QFontMetricsF metrics(font);
    m_ascent = metrics.ascent();
    m_height = metrics.height();
    if (!m_raw.isValid()) return;
    QChar characters[256];
    for (int c = 0; c < 256; ++c)
        characters[c] = QChar(c);
    int count = 256;
    if (!m_raw.glyphIndexesForChars(characters, 256, m_glyphs.data(), &count) || count != 256) {
        m_glyphs.fill(0);
        return;
    }
    QPointF advances[256];
    if (!m_raw.advancesForGlyphIndexes(m_glyphs.data(), advances, 256)) m_glyphs.fill(0);
    for (int c = 0; c < 256; ++c)
        m_advances[std::size_t(c)] = advances[c].x();
    // The ellipsis of an elided text, when the font itself has it (as the item views use it).
    const QChar ellipsis(0x2026);
    quint32 glyph = 0;
    int one = 1;
    QPointF advance;
    if (m_raw.glyphIndexesForChars(&ellipsis, 1, &glyph, &one) && one == 1 && glyph != 0 &&
        m_raw.advancesForGlyphIndexes(&glyph, &advance, 1)) {
        m_ellipsis = glyph;
        m_ellipsisAdvance = advance.x();
    }
}

bool Latin1Glyphs::layout(QStringView text, qreal room, QList<quint32>& glyphs,
                          QList<QPointF>& positions, qreal& width) const
{
    glyphs.resize(text.size());
    positions.resize(text.size());
    qreal x = 0;
    qsizetype count = 0;
    for (; count < text.size(); ++count) {
        const char16_t c = text[count].unicode();
        // Glyph 0 is the font's "missing" glyph: such texts take the shaping path, which can
        // fall back to another font.
        if (c > 0xff || m_glyphs[c] == 0) return false;
        glyphs[count] = m_glyphs[c];
        positions[count] = QPointF(x, 0);
        x += m_advances[c];
        if (x > room) break;
    }
    if (count == text.size()) {
        width = x;
        return true;
    }
    // Too wide: the longest beginning narrower than the room left beside the ellipsis, then
    // the ellipsis. positions[k] is where the k-th character starts, the width of the k before.
    if (text.size() < 2 || m_ellipsis == 0) return false;
    const qreal available = room - m_ellipsisAdvance;
    if (available < 0) {
        glyphs.clear();
        positions.clear();
        width = 0;
        return true;
    }
    qsizetype kept = count;
    while (kept > 0 && positions[kept].x() >= available)
        --kept;
    glyphs.resize(kept + 1);
    positions.resize(kept + 1);
    glyphs[kept] = m_ellipsis;
    width = positions[kept].x() + m_ellipsisAdvance;
    return true;
}

const Latin1Glyphs& LogRowDelegate::glyphsOf(const QFont& font) const
{
    if (!m_glyphs || m_glyphs->font() != font) m_glyphs = std::make_unique<Latin1Glyphs>(font);
    return *m_glyphs;
}

const QStaticText& LogRowDelegate::laidOut(const QString& text, const QFont& font) const
{
    auto found = m_texts.find(text);
    if (found != m_texts.end()) return *found;
    if (m_texts.size() >= kMaxTexts) m_texts.clear();
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
    return *m_texts.insert(text, laid);
}

namespace {

const QColor kHighlightBack(255, 236, 64);

QPalette::ColorGroup colorGroupOf(const QStyleOptionViewItem& cell)
{
    return !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
           : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                 : QPalette::Inactive;
}

} // namespace

void LogRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Every cell fills its background, even a row whose record has just left the store: the
    // view paints no background of its own under the rows.
    if (option->backgroundBrush.style() == Qt::NoBrush)
        option->backgroundBrush = option->palette.brush(QPalette::Base);
    if (m_isHighlighted && m_isHighlighted(index.row())) {
        option->backgroundBrush = QBrush(kHighlightBack);
        option->palette.setColor(QPalette::Text, Qt::black);
    }
}

QColor LogRowDelegate::initPlainCell(QStyleOptionViewItem* cell, const QModelIndex& index) const
{
    std::array<QModelRoleData, 3> roles{QModelRoleData(Qt::DisplayRole),
                                        QModelRoleData(Qt::ForegroundRole),
                                        QModelRoleData(Qt::BackgroundRole)};
    index.multiData(roles);
    cell->index = index;
    if (const QVariant& text = roles[0].data(); text.isValid() && !text.isNull()) {
        cell->features |= QStyleOptionViewItem::HasDisplay;
        cell->text = displayText(text, cell->locale);
    }
    if (m_isHighlighted && m_isHighlighted(index.row())) {
        cell->backgroundBrush = QBrush(kHighlightBack);
        return Qt::black;
    }
    const QVariant& back = roles[2].data();
    cell->backgroundBrush = back.canConvert<QBrush>() ? qvariant_cast<QBrush>(back)
                                                      : cell->palette.brush(QPalette::Base);
    if (cell->backgroundBrush.style() == Qt::NoBrush)
        cell->backgroundBrush = cell->palette.brush(QPalette::Base);
    const QVariant& fore = roles[1].data();
    return fore.canConvert<QBrush>() ? qvariant_cast<QBrush>(fore).color()
                                     : cell->palette.color(colorGroupOf(*cell), QPalette::Text);
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    // A plain cell is its text on its background, both from one look at the model; the style
    // draws the selection and the focus frame, from every field of the item's option.
    const bool plain = !(option.state & (QStyle::State_Selected | QStyle::State_HasFocus));
    QColor textColour;
    if (plain)
        textColour = initPlainCell(&cell, index);
    else
        initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);

    // The text's glyphs: a run of looked-up glyphs, or the kept layout of other texts.
    const Latin1Glyphs& table = glyphsOf(cell.font);
    qreal width = 0;
    // A run elides on the right, as the view does by default; other modes take the usual way.
    const qreal room = cell.textElideMode == Qt::ElideRight
                           ? qreal(textRect.width())
                           : std::numeric_limits<qreal>::infinity();
    const bool asRun = table.rawFont().isValid() &&
                       table.layout(cell.text, room, m_runGlyphs, m_runPositions, width);
    const QStaticText* laid = nullptr;
    if (!asRun) {
        laid = &laidOut(cell.text, cell.font);
        width = laid->size().width();
    }
    if (width > textRect.width()) return QStyledItemDelegate::paint(painter, option, index);

    // Everything but the text: a plain cell is its background; the style draws the rest.
    const QString shown = std::exchange(cell.text, QString());
    if (!plain) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    } else if (cell.backgroundBrush.style() == Qt::SolidPattern) {
        painter->fillRect(cell.rect, cell.backgroundBrush.color()); // the painter's fastest fill
    } else if (cell.backgroundBrush.style() != Qt::NoBrush) {
        const QPointF origin = painter->brushOrigin();
        painter->setBrushOrigin(cell.rect.topLeft());
        painter->fillRect(cell.rect, cell.backgroundBrush);
        painter->setBrushOrigin(origin);
    }
    if (shown.isEmpty() || (asRun && m_runGlyphs.isEmpty())) return;
    const QPalette::ColorRole role =
        cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    const QPen pen(plain ? textColour : cell.palette.color(colorGroupOf(cell), role));
    if (asRun) {
        const qreal top = textRect.top() + (textRect.height() - table.height()) / 2;
        QGlyphRun run;
        run.setRawFont(table.rawFont());
        run.setGlyphIndexes(m_runGlyphs);
        run.setPositions(m_runPositions);
        const QPen kept = painter->pen();
        painter->setPen(pen);
        painter->drawGlyphRun(QPointF(textRect.left(), top + table.ascent()), run);
        painter->setPen(kept);
        return;
    }
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(pen);
    const qreal top = textRect.top() + (textRect.height() - laid->size().height()) / 2;
    painter->drawStaticText(QPointF(textRect.left(), top), *laid);
    painter->restore();
}

} // namespace quellmar
