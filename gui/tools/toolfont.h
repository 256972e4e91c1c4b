#pragma once
// The font of the tools' lists and text boxes: fixed pitch, 12 pixels, normal weight.

#include <QFont>
#include <QFontDatabase>

namespace quellmar {

inline QFont toolFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace quellmar
