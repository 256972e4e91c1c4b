#pragma once
// Lua function libraries: plug-in shared objects that offer Lua functions to every script.
//
// A library is a "*.so" of the directory scanned at start-up that exports
//     extern "C" int GetModuleName(char* name, int size, int index);
// For index 0, 1, 2, ... it writes the zero-terminated name of one of its Lua functions into
// the buffer (size 128) and returns 0, and returns non-zero when it has no more. Each name is
// also an export of the library with the Lua 5.1 C function signature
//     extern "C" int Name(lua_State* L);
// and the library links the same shared Lua 5.1 as the program. The libraries stay loaded
// until they are unloaded at exit; their functions may be entered by both ports' scripts at
// once.

#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace quellmar {

using LuaCFunction = int (*)(lua_State*);

struct LuaFunctionEntry
{
    std::string name;
    LuaCFunction function = nullptr;
};

// One loaded library. Closing it (the destructor) unmaps its code.
class LuaFunctionLibrary
{
public:
    const std::string& path() const { return m_path; }
    const std::vector<LuaFunctionEntry>& entries() const { return m_entries; }

private:
    friend class LuaFunctionLibraries;
    struct ModuleCloser
    {
        void operator()(void* module) const noexcept;
    };

    std::string m_path;
    std::vector<LuaFunctionEntry> m_entries;
    std::unique_ptr<void, ModuleCloser> m_module;
};

// Names a library may report before its list counts as endless.
inline constexpr int kMaxLibraryFunctions = 1024;

// The application's list of libraries: filled once at start-up, read-only afterwards (so
// every thread may read it without a lock), emptied at exit.
class LuaFunctionLibraries
{
public:
    // Loads every "*.so" of `directory` (names in byte order; entries whose name starts with
    // "." and directories are skipped) that loads, exports GetModuleName and offers at least one
    // function it exports. Files that fail any of this are skipped silently; so is a reported
    // name the library does not export.
    static LuaFunctionLibraries loadAll(const std::string& directory);
    // The same for the current directory.
    static LuaFunctionLibraries loadFromCurrentDirectory();
    // The current directory's, then those of each directory of `searchPath` (colon-separated,
    // empty entries skipped; a directory named twice is read once).
    static LuaFunctionLibraries loadFromCurrentDirectoryAndPath(const std::string& searchPath);

    const std::vector<LuaFunctionLibrary>& libraries() const { return m_libraries; }
    bool empty() const { return m_libraries.empty(); }

    // Every function name, library by library, in order (the script editor's third keyword
    // group).
    std::vector<std::string> functionNames() const;
    // One line per library for the About box: "[Lua] [<path>] [Module:<name>,<name>...]\r\n".
    std::string describe() const;
    // Closes every library. Scripts that use them must have ended.
    void unloadAll() { m_libraries.clear(); }

private:
    std::vector<LuaFunctionLibrary> m_libraries;
};

} // namespace quellmar
