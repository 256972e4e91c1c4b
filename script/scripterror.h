#pragma once
// Where a script failed: the line that Lua's error message names.

#include <optional>
#include <string_view>

namespace quellmar {

// The 1-based line of the script that `message` (Lua's error text after a failure, such as
// `script1:12: '=' expected near 'x'`) names, or nullopt when it names none.
std::optional<int> scriptErrorLine(std::string_view message);

} // namespace quellmar
