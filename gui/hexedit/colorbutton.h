#pragma once
// A push button that shows its colour as a swatch (markers, log and editor colours). Clicking
// it opens the colour chooser with the button's colour preselected, and a different choice
// becomes the button's colour.

#include <QPushButton>

#include <cstdint>

namespace quellmar {

// Colours of the settings are 0x00BBGGRR.
QColor colorOfRef(std::uint32_t ref);
std::uint32_t refOfColor(const QColor& color);

class ColorButton final : public QPushButton
{
    Q_OBJECT
public:
    explicit ColorButton(const QString& text, QWidget* parent = nullptr);

    std::uint32_t color() const { return m_color; }
    void setColor(std::uint32_t color);

    // Opens the colour chooser; true when a different colour was chosen.
    bool choose();

signals:
    void colorChanged(std::uint32_t color);

private:
    void paintSwatch();
    std::uint32_t m_color = 0;
};

} // namespace quellmar
