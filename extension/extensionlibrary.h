#pragma once
// Extension libraries on disk: where a library name is looked up, and one loaded library with
// its entry point CallBackVKR.
//
// A name as the communication set stores it ("device.so") is looked up in the program's
// directory, then in each directory of QUELLMAR_EXTENSION_PATH (colon-separated), then in the
// extension directory of an installed program (<prefix>/lib/.../quellmar/extensions, found from
// the program's own place), and the first regular file of that name is loaded; a name without a '.'
// also matches "<name>.so". A name that leads out of those directories (one with a '/', or "." and
// "..") is refused; an absolute path is the user's own choice and is loaded as it is.

#include "platform/types.h"

#include <quellmar/extension.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar {

inline constexpr const char* kExtensionPathVariable = "QUELLMAR_EXTENSION_PATH";

// Why a library cannot be used, for the record of the failure.
struct ExtensionLoadError
{
    int errnoValue = 0; // ENOENT when the file was not found, EINVAL for a refused name
    std::string reason; // "device.so: not found in /opt/quellmar:/usr/lib/quellmar"
};

// The directory of the running program, without a trailing '/'; empty when unknown.
std::string programDirectory();
// The directories a name is looked up in, in order and without repeats: the program's
// directory, then the entries of QUELLMAR_EXTENSION_PATH (empty entries skipped), then the
// installed extension directory when it exists.
std::vector<std::string> extensionSearchDirectories();

// The file name of the communication set's dllName (Shift-JIS bytes up to the first zero).
std::string extensionFileName(const ByteBuffer& dllName);

// The file a name refers to, looked up in `directories`.
[[nodiscard]] Result<std::string, ExtensionLoadError>
findExtensionLibrary(std::string_view name, const std::vector<std::string>& directories);

class ExtensionLibrary
{
public:
    // Finds the library by name in extensionSearchDirectories() and loads it.
    [[nodiscard]] static Result<ExtensionLibrary, ExtensionLoadError> load(std::string_view name);
    // Loads the file at `path` and looks up CallBackVKR.
    [[nodiscard]] static Result<ExtensionLibrary, ExtensionLoadError>
    loadFile(const std::string& path);

    // Calls CallBackVKR(response, request) and returns what it returns.
    std::int32_t call(DllCallBlock& response, DllCallBlock& request) const
    {
        return m_entry(&response, &request);
    }
    const std::string& path() const { return m_path; }

private:
    struct ModuleCloser
    {
        void operator()(void* module) const noexcept;
    };

    ExtensionLibrary() = default;

    std::string m_path;
    std::unique_ptr<void, ModuleCloser> m_module; // unloaded when the library goes
    QmCallBackVKR m_entry = nullptr;
};

} // namespace quellmar
