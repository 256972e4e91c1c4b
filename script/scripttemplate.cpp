/*
 * Holds the template script as one constant, and the two fixed word lists the editor colours;
 * addScriptKeywords feeds those lists and the caller's library functions into a colorizer as
 * groups 1, 2 and 3. The template is assembled from adjacent string literals and the separator
 * macro. Some literals are split right after a hex escape so that a following hex-digit letter
 * such as "f" is not read as part of the escape. Each list is a function-local static built on the
 * first call and returned by reference, so callers may keep the reference.
 */
#include "script/scripttemplate.h"

namespace quellmar {

namespace {

// The separator is pasted between the template's pieces and undefined right after kTemplate, so
// the name goes no further than this file.
#define QM_SEPARATOR "---------------------------------------------\n"

// Shift-JIS bytes; the comments read "connection complete notice", "send button pressed",
// "timer notice", "receive notice" and "disconnect notice".
constexpr char kTemplate[] =
    QM_SEPARATOR "-- \x90\xDA\x91\xB1\x8A\xAE\x97\xB9\x92\xCA\x92"
                 "m\n" QM_SEPARATOR "function OnConnected()\n"
                 "    Logput(1,'OnConnected')\n"
                 "    return 0\n"
                 "end\n" QM_SEPARATOR "-- \x91\x97\x90"
                 "M\xCE\xDE\xC0\xDD\x89\x9F\x89\xBA\n" QM_SEPARATOR "function OnSendPush()\n"
                 "    Logput(1,'OnSendPush')\n"
                 "    a = GetEditorData()\n"
                 "    SendData(a)\n"
                 "    return 0\n"
                 "end\n" QM_SEPARATOR "-- \xC0\xB2\xCF\xB0\x92\xCA\x92"
                 "m\n" QM_SEPARATOR "function OnTimer(id)\n"
                 "    Logput(1,'OnTimer')\n"
                 "    return 0\n"
                 "end\n" QM_SEPARATOR "-- \x8E\xF3\x90"
                 "M\x92\xCA\x92"
                 "m\n" QM_SEPARATOR "function OnReceive(recv)\n"
                 "    Logput(1,'OnReceive')\n"
                 "    return 0\n"
                 "end\n" QM_SEPARATOR "-- \x90\xD8\x92"
                 "f\x92\xCA\x92"
                 "m\n" QM_SEPARATOR "function OnDisConnected()\n"
                 "    Logput(1,'OnDisConnected')\n"
                 "    return 0\n"
                 "end\n";

#undef QM_SEPARATOR

} // namespace

std::string_view scriptTemplate()
{
    // sizeof counts the array's terminating zero, so subtracting one makes the view end at the
    // last template byte and not include the NUL.
    return {kTemplate, sizeof kTemplate - 1};
}

const std::vector<std::string_view>& luaReservedWords()
{
    static const std::vector<std::string_view> words = {
        "and", "break",    "do",     "else", "elseif", "end",   "false",
        "for", "function", "if",     "in",   "local",  "nil",   "not",
        "or",  "repeat",   "return", "then", "true",   "until", "while"};
    return words;
}

const std::vector<std::string_view>& hostFunctionNames()
{
    static const std::vector<std::string_view> names = {
        "Logput",        "SetTimer", "KillTimer",     "Disconnect", "GetEditorData",
        "SetEditorData", "SendData", "FileRead",      "FileWrite",  "BitOr",
        "BitAnd",        "BitOff",   "StringToTable", "TableCat"};
    return names;
}

void addScriptKeywords(KeywordColorizer& colorizer,
                       const std::vector<std::string>& libraryFunctions)
{
    for (const auto word : luaReservedWords())
        colorizer.addWord(1, word);
    for (const auto name : hostFunctionNames())
        colorizer.addWord(2, name);
    // Library names come from the caller's strings, one word per entry, in the caller's order
    // after the fixed groups.
    for (const auto& name : libraryFunctions)
        colorizer.addWord(3, name);
}

} // namespace quellmar
