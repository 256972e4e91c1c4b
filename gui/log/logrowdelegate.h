#pragma once
// Draws the cells of the log view. Under a stream every visible row is new at each repaint, so
// drawing must not shape text: a text of the first 256 characters (numbers, times, hex and
// ASCII digests) is drawn as a run of the font's glyphs looked up once per font, elided when it
// is wider than its cell. Other texts (messages) are laid out once and kept while their row
// moves up the view; those wider than their cell are drawn the usual way (elided). Every cell
// fills its background (the base colour when the model gives none); a plain cell's is filled
// directly, the selection and the focus frame are the style's; rows that a find highlights get
// the find's colours.

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <array>
#include <functional>
#include <memory>

namespace quellmar {

// The glyphs and advances of the characters U+0000..U+00FF in one font.
class Latin1Glyphs
{
public:
    explicit Latin1Glyphs(const QFont& font);
    const QFont& font() const { return m_font; }
    // The glyphs of `text` and their places on its baseline, and its width, as a cell `room`
    // pixels wide shows it: the whole text when it fits, else elided on the right as the item
    // views elide (the longest beginning narrower than the room beside an ellipsis, then the
    // ellipsis; nothing when not even the ellipsis fits). False when a character drawn is
    // beyond U+00FF or has no glyph in the font, or a text to elide is one character long or
    // the font has no ellipsis.
    bool layout(QStringView text, qreal room, QList<quint32>& glyphs, QList<QPointF>& positions,
                qreal& width) const;
    const QRawFont& rawFont() const { return m_raw; }
    // The font's line: where a run's baseline sits below its top, and its height.
    qreal ascent() const { return m_ascent; }
    qreal height() const { return m_height; }

private:
    QFont m_font;
    QRawFont m_raw;
    std::array<quint32, 256> m_glyphs{};
    std::array<qreal, 256> m_advances{};
    qreal m_ascent = 0;
    qreal m_height = 0;
    quint32 m_ellipsis = 0;
    qreal m_ellipsisAdvance = 0;
};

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
    void forgetTexts()
    {
        m_texts.clear();
        m_glyphs.reset();
    }
    // Which rows a find highlights; none without a function.
    void setHighlight(std::function<bool(int row)> isHighlighted)
    {
        m_isHighlighted = std::move(isHighlighted);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The text and the background of a cell neither selected nor focused, and its text's
    // colour: the three roles the log's models give, in one call.
    QColor initPlainCell(QStyleOptionViewItem* cell, const QModelIndex& index) const;
    const QStaticText& laidOut(const QString& text, const QFont& font) const;
    const Latin1Glyphs& glyphsOf(const QFont& font) const;

    mutable QHash<QString, QStaticText> m_texts;
    mutable std::unique_ptr<Latin1Glyphs> m_glyphs;
    // The glyphs of the cell being drawn, kept to spare an allocation a cell.
    mutable QList<quint32> m_runGlyphs;
    mutable QList<QPointF> m_runPositions;
    std::function<bool(int)> m_isHighlighted;
};

} // namespace quellmar
