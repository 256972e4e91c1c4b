/*
 * Paints the rows a find matches with a yellow background and black text, asking the stored
 * predicate by row number for each cell it styles; other rows keep the style's look.
 */
#pragma once
// The item delegate of a view whose matching rows a find highlights.

#include <QStyledItemDelegate>

#include <functional>

namespace quellmar {

class MatchHighlightDelegate final : public QStyledItemDelegate
{
public:
    MatchHighlightDelegate(std::function<bool(int row)> isMatch, QObject* parent)
        : QStyledItemDelegate(parent), m_isMatch(std::move(isMatch))
    {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Applied after the base style is filled in, so these two settings override it.
        if (m_isMatch(index.row())) {
            option->backgroundBrush = QBrush(QColor(255, 236, 64));
            option->palette.setColor(QPalette::Text, Qt::black);
        }
    }

private:
    std::function<bool(int)> m_isMatch;
};

} // namespace quellmar
