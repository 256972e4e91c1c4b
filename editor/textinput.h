#pragma once
// The text input command's rules: which code each apply command writes, the title's name of a
// character code and the line end remembered for the program run.

#include "editor/textcodec.h"

#include <QString>

namespace quellmar {

enum TextInputCommand : int {
    TextApply = 32892,         // apply in the chosen code (at first the editor's)
    TextClose = 32893,         // close without applying
    TextApplyShiftJis = 32895, // the others set the code, then apply
    TextApplyEuc = 32896,
    TextApplyJis = 32897,
    TextApplyUtf8 = 32900,
};

// The code an apply command writes when the dialog was opened with `code`.
std::int32_t textInputCode(int command, std::int32_t code);
// "ASCII", "SHIFTJIS", "JIS", "EUC", "UTF8", or "Unknown" for any other number.
QString charCodeName(std::int32_t code);
// The line-end choice of the dialog, kept while the program runs (at first CR LF).
LineEnd& rememberedLineEnd();

} // namespace quellmar
