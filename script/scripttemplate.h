#pragma once
// What the script windows start from: the template script with the five callbacks, and the
// words the editor colours.

#include "script/colorizer.h"

#include <string>
#include <string_view>
#include <vector>

namespace quellmar {

// The 906 Shift-JIS bytes of the template script: a comment block and a function for each of
// the five callbacks, each line ended by a line feed.
std::string_view scriptTemplate();

// Lua's reserved words (group 1) and the host functions (group 2), in their documented order.
const std::vector<std::string_view>& luaReservedWords();
const std::vector<std::string_view>& hostFunctionNames();

// Adds the reserved words to group 1, the host functions to group 2 and `libraryFunctions`
// (every function of every Lua function library) to group 3; words present stay once.
void addScriptKeywords(KeywordColorizer& colorizer,
                       const std::vector<std::string>& libraryFunctions);

} // namespace quellmar
