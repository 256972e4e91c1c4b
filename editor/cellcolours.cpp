/*
 * Decides one byte's cell colours from the model, masking each colour to its low 24 bits. A
 * highlight replaces only the background and stops both marker colours and selection swapping.
 */
#include "editor/cellcolours.h"

#include <utility>

namespace quellmar {

namespace {

constexpr ColorRef kRgb = 0xFFFFFF;

} // namespace

CellColours cellColours(const CHexEdit& model, qsizetype position, const CellDesign& design,
                        bool focused)
{
    CellColours c;
    c.text = design.text & kRgb;
    c.back = design.back & kRgb;
    if (model.isHighlighted(position)) {
        c.back = design.highlightBack & kRgb;
    } else {
        if (const Marker* m = model.markerAt(position)) {
            c.text = m->textColor & kRgb;
            c.back = m->backColor & kRgb;
        }
        const Selection s = model.selection();
        if (!s.empty() && s.start <= position && position <= s.end) std::swap(c.text, c.back);
    }
    if (focused && position == model.Caret()) {
        // Subtracting from 0xFFFFFF inverts each channel: a white background 0xFFFFFF gives a
        // black shadow 0x000000.
        c.shadowColour = kRgb - (design.back & kRgb);
        // With the caret in the hex column, the shadow goes under the character cell only when the
        // ASCII column is shown; otherwise there is none.
        if (!model.inHexArea())
            c.shadow = ShadowCaret::UnderHex;
        else if (model.layout().settings.showAscii)
            c.shadow = ShadowCaret::UnderChar;
    }
    return c;
}

} // namespace quellmar
