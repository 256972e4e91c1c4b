#include "editor/textinput.h"

#include <gtest/gtest.h>

using namespace quellmar;

TEST(TextInput, EachApplyCommandWritesItsCodeAndTheTitleNamesTheEditorsCode)
{
    const struct
    {
        int command;
        std::int32_t opened;
        std::int32_t written;
    } cases[] = {
        {TextApply, CharAscii, CharAscii},
        {TextApply, CharEuc, CharEuc},
        {TextApplyShiftJis, CharAscii, CharShiftJis},
        {TextApplyJis, CharUtf8, CharJis},
        {TextApplyEuc, CharAscii, CharEuc},
        {TextApplyUtf8, CharJis, CharUtf8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textInputCode(c.command, c.opened), c.written) << c.command;

    const char* const names[] = {"ASCII", "SHIFTJIS", "JIS", "EUC", "UTF8"};
    for (std::int32_t code = 0; code < 5; ++code)
        EXPECT_EQ(charCodeName(code), QLatin1String(names[code]));
    EXPECT_EQ(charCodeName(5), QStringLiteral("Unknown"));
    EXPECT_EQ(charCodeName(-1), QStringLiteral("Unknown"));
    EXPECT_EQ(rememberedLineEnd(), LineEnd::CrLf);
}
