// The line a script failure names, from the messages the real interpreter gives.

#include "script/scripterror.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <string>

namespace quellmar {
namespace {

// Loads and runs `script` as the port's script loop does (no chunk name) and returns Lua's
// error message, or "" when it ran.
std::string failureOf(const std::string& script)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string message;
    if (luaL_loadbuffer(L, script.data(), script.size(), nullptr) != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        const char* text = lua_tostring(L, -1); // nullptr for an error value that is no text
        message = text ? text : "(no text)";
    }
    lua_close(L);
    return message;
}

TEST(ScriptErrorLine, IsTheLineLuaNamesInTheScript)
{
    const struct
    {
        std::string script;
        std::optional<int> line;
    } cases[] = {
        {"a = 1\nb = = 2\n", 2},                          // syntax error
        {"a = 1\n\n\nlocal t = nil\nt.x = 1\n", 5},       // run error at the top level
        {"function f()\n  error('boom')\nend\nf()\n", 2}, // error() names its caller's line
        {"error('plain', 0)\n", std::nullopt},            // no position at all
        {"error({})\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string message = failureOf(c.script);
        ASSERT_FALSE(message.empty() && c.line) << c.script;
        EXPECT_EQ(scriptErrorLine(message), c.line) << message;
    }
}

TEST(ScriptErrorLine, ReadsNothingFromMalformedText)
{
    for (const std::string_view message :
         {"", "[string \"", "[string \"x\"]", "[string \"x\"]:", "[string \"x\"]:12",
          "[string \"x\"]:0: zero", "[string \"x\"]:-3: minus", "[string \"x\"]:99999999999: big",
          "lib.lua:7: in a file", "[string \"x\"]:abc: letters"})
        EXPECT_EQ(scriptErrorLine(message), std::nullopt) << message;
    EXPECT_EQ(scriptErrorLine("[string \"a:1: b\"]:42: x"), 42);
    EXPECT_EQ(scriptErrorLine("script1:12: attempt to call a nil value"), 12);
    EXPECT_EQ(scriptErrorLine("script2:3:"), 3);
    EXPECT_EQ(scriptErrorLine("script:3: no port"), std::nullopt);
}

} // namespace
} // namespace quellmar
