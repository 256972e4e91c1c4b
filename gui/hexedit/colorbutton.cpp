/*
 * Converts between the settings' packed colour values and QColor, and shows a button's colour as a
 * bordered swatch icon. setColor is the only path that changes the colour: it repaints the swatch
 * and emits colorChanged. choose passes the colour dialog's result to it.
 */
#include "gui/hexedit/colorbutton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace quellmar {

QColor colorOfRef(std::uint32_t ref)
{
    // For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33; the top byte is ignored.
    return QColor(int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF));
}

std::uint32_t refOfColor(const QColor& color)
{
    return std::uint32_t(color.red()) | std::uint32_t(color.green()) << 8 |
           std::uint32_t(color.blue()) << 16;
}

ColorButton::ColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAccessibleName(text);
    paintSwatch();
    connect(this, &QPushButton::clicked, this, [this] { choose(); });
}

void ColorButton::setColor(std::uint32_t color)
{
    // Dropping the top byte makes two values of the same colour compare equal, and setting an
    // equal colour emits nothing.
    color &= 0xFFFFFF;
    if (color == m_color) return;
    m_color = color;
    paintSwatch();
    emit colorChanged(m_color);
}

bool ColorButton::choose()
{
    const QColor chosen = QColorDialog::getColor(colorOfRef(m_color), this, text(),
                                                 QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour, which counts as no choice.
    if (!chosen.isValid() || refOfColor(chosen) == m_color) return false;
    setColor(refOfColor(chosen));
    return true;
}

void ColorButton::paintSwatch()
{
    QPixmap swatch(24, 14);
    swatch.fill(colorOfRef(m_color));
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    // The minus one keeps the one-pixel border inside the pixmap.
    painter.drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
    painter.end();
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

} // namespace quellmar
