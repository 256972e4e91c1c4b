#include "script/scripterror.h"

namespace quellmar {

namespace {

// The number in ":<digits>:" at `at`, if there is one.
std::optional<int> lineAt(std::string_view text, std::size_t at)
{
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    std::size_t i = at + 1;
    long line = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && line < 100000000)
        line = line * 10 + (text[i++] - '0');
    if (i == at + 1 || i >= text.size() || text[i] != ':' || line < 1 || line >= 100000000)
        return std::nullopt;
    return int(line);
}

} // namespace

std::optional<int> scriptErrorLine(std::string_view message)
{
    // The port's script is the chunk "script1" or "script2" (Lua then writes "script1:12: ..."),
    // or, loaded without a name, `[string "..."]`. Messages of other chunks (files run by the
    // script) name their own file and are not the script's lines.
    const std::string_view prefix = "[string \"";
    if (message.substr(0, prefix.size()) == prefix) {
        const auto close = message.find("\"]:", prefix.size());
        return close == std::string_view::npos ? std::nullopt : lineAt(message, close + 2);
    }
    const std::string_view script = "script";
    if (message.substr(0, script.size()) != script) return std::nullopt;
    std::size_t i = script.size();
    while (i < message.size() && message[i] >= '0' && message[i] <= '9')
        ++i;
    return i == script.size() ? std::nullopt : lineAt(message, i);
}

} // namespace quellmar
