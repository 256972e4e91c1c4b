/*
 * Resolves an extension library name to a file on disk and loads it. extensionSearchDirectories
 * builds an ordered list of directories with no repeats: the program's directory, then the entries
 * of the path variable, then the installed extension directory when it exists.
 * findExtensionLibrary walks that list and returns the first regular file that matches the name,
 * or the name plus ".so". ExtensionLibrary::load chains the two into loadFile, which opens the
 * shared object and looks up CallBackVKR. Every failure comes back as an ExtensionLoadError that
 * carries an errno value where one applies and a readable reason.
 */
#include "extension/extensionlibrary.h"

#include "platform/codepage.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quellmar {

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string joined(const std::vector<std::string>& directories)
{
    std::string text;
    for (const auto& directory : directories) {
        if (!text.empty()) text += ':';
        text += directory;
    }
    // With an empty list the reason reads "not found in (no directory)" instead of ending on "in
    // ".
    return text.empty() ? std::string("(no directory)") : text;
}

std::string withoutTrailingSlash(std::string directory)
{
    // The size check keeps a lone "/" as the root directory, while "/usr/lib//" becomes
    // "/usr/lib".
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

// The names a stored name may have on disk: as written, and with ".so" when it has no '.'.
std::vector<std::string> fileNamesFor(std::string_view name)
{
    std::vector<std::string> names{std::string(name)};
    // "device" gives {"device", "device.so"}, but "device.so" and "lib.v2" give only themselves.
    if (name.find('.') == std::string_view::npos) names.push_back(std::string(name) + ".so");
    return names;
}

} // namespace

std::string programDirectory()
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure (-1) or an empty result gives an empty directory, which add() then drops.
    const auto length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string program(path, std::size_t(length));
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    // A program at "/quellmar" has its slash at 0 and gets "/" rather than an empty string, which
    // would be skipped.
    return slash == 0 ? std::string("/") : program.substr(0, slash);
}

std::vector<std::string> extensionSearchDirectories()
{
    std::vector<std::string> directories;
    const auto add = [&directories](std::string directory) {
        directory = withoutTrailingSlash(std::move(directory));
        // Empty entries, as from "a::b", are skipped. A repeated directory keeps the place where
        // it first appeared.
        if (directory.empty()) return;
        if (std::find(directories.begin(), directories.end(), directory) == directories.end())
            directories.push_back(std::move(directory));
    };
    add(programDirectory());
    if (const char* variable = std::getenv(kExtensionPathVariable)) {
        std::string_view rest(variable);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            add(std::string(rest.substr(0, colon)));
            // A missing colon empties rest and ends the loop, so "a:b:" adds "a" and "b" and
            // nothing more.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // An installed program keeps its extensions in a library directory of its prefix; the build
    // tree has none there.
    const std::string installed = programDirectory() + "/" QUELLMAR_EXTENSION_DIR_FROM_PROGRAM;
    struct stat info
    {
    };
    if (::stat(installed.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) add(installed);
    return directories;
}

std::string extensionFileName(const ByteBuffer& dllName)
{
    const auto length = qstrnlen(dllName.constData(), std::size_t(dllName.size()));
    const auto text = sjisToQString(std::string_view(dllName.constData(), length));
    return text.toStdString();
}

Result<std::string, ExtensionLoadError>
findExtensionLibrary(std::string_view name, const std::vector<std::string>& directories)
{
    if (name.empty()) return ExtensionLoadError{EINVAL, "no extension library is named"};
    if (name.front() == '/') {
        const std::string path(name);
        if (isRegularFile(path)) return path;
        return ExtensionLoadError{ENOENT, path + ": no such file"};
    }
    if (name.find('/') != std::string_view::npos || name == "." || name == "..")
        return ExtensionLoadError{
            EINVAL, std::string(name) +
                        ": refused, a library name has no directory part (give a file name of "
                        "the search directories or an absolute path)"};
    for (const auto& listed : directories) {
        const auto directory = withoutTrailingSlash(listed);
        for (const auto& fileName : fileNamesFor(name)) {
            // The root directory joins as "/device.so", not "//device.so".
            auto path = (directory == "/" ? std::string() : directory) + "/" + fileName;
            if (isRegularFile(path)) return path;
        }
    }
    return ExtensionLoadError{ENOENT, std::string(name) + ": not found in " + joined(directories)};
}

void ExtensionLibrary::ModuleCloser::operator()(void* module) const noexcept
{
    ::dlclose(module);
}

Result<ExtensionLibrary, ExtensionLoadError> ExtensionLibrary::load(std::string_view name)
{
    auto path = findExtensionLibrary(name, extensionSearchDirectories());
    if (!path) return path.error();
    return loadFile(*path);
}

Result<ExtensionLibrary, ExtensionLoadError> ExtensionLibrary::loadFile(const std::string& path)
{
    ExtensionLibrary library;
    library.m_path = path;
    ::dlerror();
    // RTLD_NOW resolves all of the library's symbols here, so a missing one fails the load instead
    // of a later call. RTLD_LOCAL keeps its symbols out of the lookup of other libraries.
    library.m_module.reset(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library.m_module) {
        const char* error = ::dlerror();
        return ExtensionLoadError{0, error ? std::string(error) : path + ": cannot be loaded"};
    }
    library.m_entry =
        reinterpret_cast<QmCallBackVKR>(::dlsym(library.m_module.get(), "CallBackVKR"));
    // On this return the local library is destroyed, and its module is closed through
    // ModuleCloser.
    if (!library.m_entry) return ExtensionLoadError{0, path + ": exports no CallBackVKR"};
    return library;
}

} // namespace quellmar
