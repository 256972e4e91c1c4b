#include "editor/textinput.h"

namespace quellmar {

std::int32_t textInputCode(int command, std::int32_t code)
{
    switch (command) {
    case TextApplyShiftJis:
        return CharShiftJis;
    case TextApplyJis:
        return CharJis;
    case TextApplyEuc:
        return CharEuc;
    case TextApplyUtf8:
        return CharUtf8;
    default:
        return code;
    }
}

QString charCodeName(std::int32_t code)
{
    switch (code) {
    case CharAscii:
        return QStringLiteral("ASCII");
    case CharShiftJis:
        return QStringLiteral("SHIFTJIS");
    case CharJis:
        return QStringLiteral("JIS");
    case CharEuc:
        return QStringLiteral("EUC");
    case CharUtf8:
        return QStringLiteral("UTF8");
    default:
        return QStringLiteral("Unknown");
    }
}

LineEnd& rememberedLineEnd()
{
    static LineEnd lineEnd = LineEnd::CrLf;
    return lineEnd;
}

} // namespace quellmar
