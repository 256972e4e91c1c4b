#include "gui/log/logrowdelegate.h"

#include <QApplication>
#include <QPainter>

namespace quellmar {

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

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
    const QStaticText& text = laidOut(cell.text, cell.font);
    if (text.size().width() > textRect.width())
        return QStyledItemDelegate::paint(painter, option, index);

    // Everything but the text, as the style draws it.
    const QString shown = std::exchange(cell.text, QString());
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (shown.isEmpty()) return;
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const QPalette::ColorRole role =
        cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(group, role));
    const qreal top = textRect.top() + (textRect.height() - text.size().height()) / 2;
    painter->drawStaticText(QPointF(textRect.left(), top), text);
    painter->restore();
}

} // namespace quellmar
