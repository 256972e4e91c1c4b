#pragma once
// Draws the cells of the log view. A row's text stays the same while the row moves up the view,
// so the laid-out glyphs of each text are kept and drawn again, instead of shaping every text
// of every visible row at each repaint; a text wider than its cell is drawn the usual way
// (elided). Backgrounds, the selection and the focus frame are the style's.

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace quellmar {

class LogRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Texts kept at most; beyond that the store starts afresh.
    static constexpr qsizetype kMaxTexts = 4096;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The font changed: the kept glyphs are of no use any more.
    void forgetTexts() { m_texts.clear(); }

private:
    const QStaticText& laidOut(const QString& text, const QFont& font) const;

    mutable QHash<QString, QStaticText> m_texts;
};

} // namespace quellmar
