#pragma once
// The colours of one byte's cells in the hex view, decided from the editor's state: the
// highlight of a search hit wins; else a marker's colours, swapped when the byte is selected;
// else the design's colours, swapped when selected. The caret's byte carries a shadow caret
// under its cell in the column the caret is not in.

#include "editor/hexedit.h"

namespace quellmar {

// The view's own colours, as 0x00BBGGRR.
struct CellDesign
{
    ColorRef text = 0x000000;
    ColorRef back = 0xFFFFFF;
    ColorRef highlightBack = 0x8888FF;
};

enum class ShadowCaret { None, UnderHex, UnderChar };

struct CellColours
{
    ColorRef text = 0; // 0x00BBGGRR, the top byte cleared
    ColorRef back = 0;
    ShadowCaret shadow = ShadowCaret::None;
    ColorRef shadowColour = 0; // the inverse of the design's background
    // Two cells with equal colours can share one drawing of a double-width character.
    bool sameColours(const CellColours& other) const
    {
        return text == other.text && back == other.back;
    }
    friend bool operator==(const CellColours&, const CellColours&) = default;
};

// `focused`: the view has the focus; without it there is no shadow caret.
CellColours cellColours(const CHexEdit& model, qsizetype position, const CellDesign& design,
                        bool focused);

} // namespace quellmar
