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

// The edit box shows the text's control bytes as control pictures and its CR LF as line breaks;
// what it shows, typed or not, goes back to the same text.
TEST(TextInput, TheEditBoxShowsEveryControlByteAndGivesItBack)
{
    const struct
    {
        ByteBuffer text;
        QString edit;
    } cases[] = {
        {ByteBuffer("AT\r"), QString::fromUtf8("AT\u240D")},
        {ByteBuffer("A\r\nB\nC\r\r\n"), QString::fromUtf8("A\nB\u240AC\u240D\n")},
        {ByteBuffer("\t\x1B[0m\x7F", 6), QString::fromUtf8("\t\u241B[0m\u2421")},
        {ByteBuffer("\0\x01", 2), QString::fromUtf8("\u2400\u2401")},
        // Shift-JIS around control bytes converts as it is.
        {ByteBuffer("\x82\xA0\r\xB1\x8A\xBF\x1F"), QString::fromUtf8("あ\u240Dｱ漢\u241F")},
        {ByteBuffer(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editTextOf(c.text), c.edit) << c.text.toHex().constData();
        EXPECT_EQ(textOfEdit(c.edit).toHex(), c.text.toHex()) << c.text.toHex().constData();
    }
    // What a user types: the pictures stand for their bytes; a character Shift-JIS lacks is '?'.
    EXPECT_EQ(textOfEdit(QString::fromUtf8("OK\u240D\u240A\nx\U0001F600")),
              ByteBuffer("OK\r\n\r\nx?"));
}
