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
    // The script is loaded without a chunk name, so Lua names it `[string "..."]`; the line
    // follows the closing bracket. Messages of other chunks (files run by the script) name
    // their own file and are not the script's lines.
    const std::string_view prefix = "[string \"";
    if (message.substr(0, prefix.size()) != prefix) return std::nullopt;
    const auto close = message.find("\"]:", prefix.size());
    if (close == std::string_view::npos) return std::nullopt;
    return lineAt(message, close + 2);
}

} // namespace quellmar
