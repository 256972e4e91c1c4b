// The colourisers of the script editor and the template script, as tables.

#include "platform/codepage.h"
#include "script/colorizer.h"
#include "script/scripttemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace quellmar {
namespace {

// One letter per byte: . black, B blue (group 1), R dark red (group 2), M magenta (group 3),
// G green (comment).
std::string pattern(const std::vector<ColorRef>& colors)
{
    std::string out;
    for (const ColorRef c : colors) {
        switch (c) {
        case kColorBlack:
            out += '.';
            break;
        case kKeywordGroup1Color:
            out += 'B';
            break;
        case kKeywordGroup2Color:
            out += 'R';
            break;
        case kKeywordGroup3Color:
            out += 'M';
            break;
        case kCommentColor:
            out += 'G';
            break;
        // Any colour outside the five shows as '?', so an unexpected colour fails the comparison
        // instead of passing as black.
        default:
            out += '?';
            break;
        }
    }
    return out;
}

// Holds the reserved words and host functions that addScriptKeywords adds, plus the two names
// given, which the keyword test finds in group 3.
LuaColorizer scriptColorizer()
{
    LuaColorizer colorizer;
    addScriptKeywords(colorizer, {"LibSum", "Logput"});
    return colorizer;
}

TEST(LuaColorizer, ColoursKeywordsCommentsAndQuotesByteByByte)
{
    const LuaColorizer colorizer = scriptColorizer();
    // The rows show these rules. A comment needs two hyphens and runs to the line end. Hyphens
    // inside single or double quotes start no comment, even after a backslash-escaped quote.
    // Keywords match whole and case-sensitively, and an underscore ends a word, so "and_x" colours
    // only "and". Logput, also in group 3, takes group 2's red.
    const struct
    {
        std::string line;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"-", "."},
        {"--", "GG"},
        {"-- end of it", "GGGGGGGGGGGG"},
        {"x = 1 -- end", "......GGGGGG"},
        {"x = 1--", ".....GG"},
        {"s = 'a--b' end", "...........BBB"},
        {"s = \"a--b\" -- c", "...........GGGG"},
        {"s = '\"' -- c", "........GGGG"},
        {"s = \"it\\\"s -- no\" -- yes", "..................GGGGGG"},
        {"s = 'it\\'s -- no' -- yes", "..................GGGGGG"},
        {"local and_x", "BBBBB.BBB.."},
        {"endx End end", ".........BBB"},
        {"Logput(1,'x')", "RRRRRR......."},
        {"LibSum(a) SendData(b)", "MMMMMM....RRRRRRRR..."},
        {"if a then return end", "BB...BBBB.BBBBBB.BBB"},
        // A double-byte character is no part of a word, even when its second byte is a letter.
        {"\x82\xA0"
         "end",
         "..BBB"},
        {"\x83\x65"
         "nd end",
         ".....BBB"},
        // The trail byte of a double-byte character is no quote and no hyphen.
        {"x = \x83\x2D-1", "........"},
        {"s = '\x83\x27' -- c", ".........GGGG"},
    };
    for (const auto& c : cases) {
        std::vector<ColorRef> colors;
        colorizer.colorLine(c.line, colors);
        EXPECT_EQ(pattern(colors), c.expected) << c.line;
    }
}

TEST(KeywordColorizer, HasNoCommentsAndMatchesCaseOnlyWhenAsked)
{
    // KeywordColorizer knows no comment syntax, so "--" stays black. Adding a word twice changes
    // nothing, and the same word added to group 2 still colours as group 1.
    KeywordColorizer colorizer;
    colorizer.addWord(1, "end");
    colorizer.addWord(1, "end");
    colorizer.addWord(2, "end"); // group 1 wins
    std::vector<ColorRef> colors;
    colorizer.colorLine("end -- End", colors);
    EXPECT_EQ(pattern(colors), "BBB.......");
    colorizer.setIgnoreCase(true);
    // With case ignored, "End" is coloured too, even after the two hyphens.
    colorizer.colorLine("end -- End", colors);
    EXPECT_EQ(pattern(colors), "BBB....BBB");
}

TEST(ScriptTemplate, IsTheDocumentedShiftJisText)
{
    // The expected bytes are built in UTF-8 and converted with qStringToSjis; every line,
    // separators included, ends in a lone LF.
    const std::string separator(45, '-');
    const char* const lines[] = {"-- 接続完了通知",
                                 nullptr,
                                 "function OnConnected()",
                                 "    Logput(1,'OnConnected')",
                                 "    return 0",
                                 "end",
                                 "-- 送信ﾎﾞﾀﾝ押下",
                                 nullptr,
                                 "function OnSendPush()",
                                 "    Logput(1,'OnSendPush')",
                                 "    a = GetEditorData()",
                                 "    SendData(a)",
                                 "    return 0",
                                 "end",
                                 "-- ﾀｲﾏｰ通知",
                                 nullptr,
                                 "function OnTimer(id)",
                                 "    Logput(1,'OnTimer')",
                                 "    return 0",
                                 "end",
                                 "-- 受信通知",
                                 nullptr,
                                 "function OnReceive(recv)",
                                 "    Logput(1,'OnReceive')",
                                 "    return 0",
                                 "end",
                                 "-- 切断通知",
                                 nullptr,
                                 "function OnDisConnected()",
                                 "    Logput(1,'OnDisConnected')",
                                 "    return 0",
                                 "end"};
    // nullptr stands for the separator after a comment; every comment also has one before it.
    QString utf8;
    for (const char* line : lines) {
        // A line beginning with "--" gets the 45-hyphen separator before it.
        if (line && line[0] == '-' && line[1] == '-')
            utf8 += QString::fromStdString(separator) + '\n';
        utf8 += (line ? QString::fromUtf8(line) : QString::fromStdString(separator)) + '\n';
    }
    const ByteBuffer expected = qStringToSjis(utf8);
    const std::string_view actual = scriptTemplate();
    // The whole template is 906 bytes in Shift-JIS, with no CR anywhere.
    EXPECT_EQ(actual.size(), 906u);
    EXPECT_EQ(std::string(actual), expected.toStdString());
    EXPECT_EQ(actual.find('\r'), std::string_view::npos);
}

TEST(ScriptKeywords, CoverReservedWordsHostFunctionsAndLibraryFunctions)
{
    const LuaColorizer colorizer = scriptColorizer();
    // There are 21 reserved words and 14 host function names, and each must be in its group;
    // "goto" is not among group 1's words.
    EXPECT_EQ(luaReservedWords().size(), 21u);
    EXPECT_EQ(hostFunctionNames().size(), 14u);
    for (const auto word : luaReservedWords())
        EXPECT_TRUE(colorizer.contains(1, word)) << word;
    for (const auto name : hostFunctionNames())
        EXPECT_TRUE(colorizer.contains(2, name)) << name;
    EXPECT_TRUE(colorizer.contains(3, "LibSum"));
    EXPECT_TRUE(colorizer.contains(3, "Logput")); // listed in group 3 too; group 2 colours it
    EXPECT_FALSE(colorizer.contains(1, "goto"));
}

} // namespace
} // namespace quellmar
