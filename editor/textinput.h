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

// The text of TextFromData as the edit box shows it: each CR LF is a line break ('\n'), every
// other control byte but TAB is its control picture (U+2400 + byte, U+2421 for DEL), so that
// a lone CR, a lone LF or a NUL is seen and typed like any character; the rest is Shift-JIS.
QString editTextOf(const ByteBuffer& text);
// The edit box's text back as the text DataFromText takes: the inverse of editTextOf. A
// character that Shift-JIS lacks becomes '?'.
ByteBuffer textOfEdit(const QString& edit);

} // namespace quellmar
