/*
 * Finds plug-in libraries by listing the "*.so" files of a directory in byte order and opening
 * each with dlopen. It asks each library's GetModuleName for function names and resolves every
 * name with dlsym, keeping a library only when at least one name resolves. Each LuaFunctionLibrary
 * owns its handle through a unique_ptr whose deleter calls dlclose, so a rejected library closes
 * when it leaves scope, and a kept one stays open until the list drops it. The search-path loader
 * runs the same scan per directory and appends the results in directory order.
 */
#include "script/functionlibs.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace quellmar {

namespace {

using GetModuleNameFunction = int (*)(char* name, int size, int index);

constexpr int kNameBufferSize = 128;

// The "*.so" files of the directory, in byte order of their names.
std::vector<std::string> libraryFileNames(const std::string& directory)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    // With an error code, a missing or unreadable directory yields no names instead of throwing,
    // and an error mid-scan keeps the names found so far.
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const auto name = it->path().filename().string();
        // A name such as ".so" counts as hidden and falls out; "libx.so.1" fails the suffix test.
        if (name.empty() || name.front() == '.' || !name.ends_with(".so")) continue;
        std::error_code statError;
        if (it->is_directory(statError)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names the library reports, up to its first non-zero answer.
std::vector<std::string> reportedNames(GetModuleNameFunction getModuleName)
{
    std::vector<std::string> names;
    for (int index = 0; index < kMaxLibraryFunctions; ++index) {
        char buffer[kNameBufferSize] = {};
        // There are at most 1024 calls, stopping at the first non-zero answer; the zero-filled
        // buffer makes a name that fills all 128 bytes come out as its first 127.
        if (getModuleName(buffer, kNameBufferSize, index) != 0) break;
        // A library that fills the whole buffer gets its name cut, never read past the end.
        names.emplace_back(buffer, strnlen(buffer, kNameBufferSize - 1));
    }
    return names;
}

std::string directoryWithoutTrailingSlash(std::string directory)
{
    // Example: "/opt/lua/" becomes "/opt/lua", while "/" stays as it is so the root is not
    // emptied.
    if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

} // namespace

void LuaFunctionLibrary::ModuleCloser::operator()(void* module) const noexcept
{
    ::dlclose(module);
}

LuaFunctionLibraries LuaFunctionLibraries::loadAll(const std::string& directory)
{
    LuaFunctionLibraries list;
    const auto base = directoryWithoutTrailingSlash(directory);
    for (const auto& name : libraryFileNames(base)) {
        LuaFunctionLibrary library;
        // The root gives "/x.so" rather than "//x.so".
        library.m_path = (base == "/" ? std::string() : base) + "/" + name;
        // RTLD_NOW makes a library with unresolved symbols fail here rather than at its first
        // call.
        library.m_module.reset(::dlopen(library.m_path.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!library.m_module) continue;
        const auto getModuleName = reinterpret_cast<GetModuleNameFunction>(
            ::dlsym(library.m_module.get(), "GetModuleName"));
        // Each continue destroys library, whose deleter closes the module; a null handle is never
        // passed to the deleter.
        if (!getModuleName) continue;
        for (auto& functionName : reportedNames(getModuleName)) {
            // A name without an export of its own would be a global that crashes when called.
            void* address = ::dlsym(library.m_module.get(), functionName.c_str());
            if (!address) continue;
            library.m_entries.push_back(
                {std::move(functionName), reinterpret_cast<LuaCFunction>(address)});
        }
        if (library.m_entries.empty()) continue;
        list.m_libraries.push_back(std::move(library));
    }
    return list;
}

LuaFunctionLibraries LuaFunctionLibraries::loadFromCurrentDirectory()
{
    std::error_code error;
    const auto directory = std::filesystem::current_path(error);
    if (error) return {};
    return loadAll(directory.string());
}

LuaFunctionLibraries
LuaFunctionLibraries::loadFromCurrentDirectoryAndPath(const std::string& searchPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto current = fs::current_path(error);
    std::vector<std::string> directories;
    if (!error) directories.push_back(current.string());
    // Example: "a::b:" yields "a" and "b"; an empty path yields nothing, because start then passes
    // the end.
    for (std::size_t start = 0; start <= searchPath.size();) {
        const auto end = std::min(searchPath.find(':', start), searchPath.size());
        if (end > start) directories.push_back(searchPath.substr(start, end - start));
        start = end + 1;
    }
    LuaFunctionLibraries list;
    std::vector<fs::path> seen;
    for (const auto& directory : directories) {
        std::error_code canonicalError;
        // weakly_canonical resolves ".", ".." and symlinks, so "./plug" and its absolute form
        // count once; loadAll still gets the path as written, and that is the form each library's
        // path shows.
        const fs::path canonical = fs::weakly_canonical(directory, canonicalError);
        if (canonicalError || std::find(seen.begin(), seen.end(), canonical) != seen.end())
            continue;
        seen.push_back(canonical);
        LuaFunctionLibraries found = loadAll(directory);
        for (auto& library : found.m_libraries)
            list.m_libraries.push_back(std::move(library));
    }
    return list;
}

std::vector<std::string> LuaFunctionLibraries::functionNames() const
{
    std::vector<std::string> names;
    for (const auto& library : m_libraries)
        for (const auto& entry : library.entries())
            names.push_back(entry.name);
    return names;
}

std::string LuaFunctionLibraries::describe() const
{
    std::string text;
    for (const auto& library : m_libraries) {
        text += "[Lua] [" + library.path() + "] [Module:";
        for (std::size_t i = 0; i < library.entries().size(); ++i) {
            if (i != 0) text += ",";
            text += library.entries()[i].name;
        }
        text += "]\r\n";
    }
    return text;
}

} // namespace quellmar
