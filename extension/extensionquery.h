#pragma once
// The descriptive calls of an extension library, made by the extension settings page and the
// library selection dialog: interface type, the two comments, the start query, and editing the
// port's parameter data. Each is a direct call with freshly zeroed blocks, and any non-zero
// return is a failure. The functions that take a name load the library and unload it before
// they return; the library may meanwhile be running on a port as well (it is mapped once).

#include "extension/extensionlibrary.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar {

// The longest comment text read from a library; a longer one is cut.
inline constexpr std::size_t kMaxExtensionCommentLength = 4096;

struct ExtensionDescription
{
    std::string fileName; // the name without directory, as the set stores it
    std::string path;     // the file that was loaded
    std::int32_t type = 0;
    ByteBuffer comment1; // Shift-JIS text without its zero; empty for a null text pointer
    ByteBuffer comment2;
    bool wantsParameterData = false; // the start query's answer (settings page only)
};

// Who asks. The selection dialog repeats a comment query (bit 31 in the answer) with a copy of
// the answer; the settings page with a copy whose code is bit 31 alone, and it also makes the
// start query.
enum class ExtensionProbe { SelectionDialog, SettingsPage };

// The single queries on a loaded library.
[[nodiscard]] Result<std::int32_t, ExtensionLoadError>
queryInterfaceType(const ExtensionLibrary& library);
// Comment 1 for number 0, comment 2 for number 1.
[[nodiscard]] Result<ByteBuffer, ExtensionLoadError> queryComment(const ExtensionLibrary& library,
                                                                  int number, ExtensionProbe probe);
// True when the library wants its parameter data.
[[nodiscard]] Result<bool, ExtensionLoadError> queryStart(const ExtensionLibrary& library);
// The library edits `current` (its own dialog, for example): the new parameter data, or
// nullopt when it answers with no bytes (the data stays as it is). When the answer asks to be
// called again, that call follows once; the data is already taken then and its answer does
// not undo it.
[[nodiscard]] Result<std::optional<ByteBuffer>, ExtensionLoadError>
editParameterData(const ExtensionLibrary& library, const ByteBuffer& current);

// Type and comments (and for the settings page the start query) of the library `name`, found
// as a port would find it. Any interface type is reported, also one a port refuses.
[[nodiscard]] Result<ExtensionDescription, ExtensionLoadError>
describeExtension(std::string_view name, ExtensionProbe probe);
[[nodiscard]] Result<ExtensionDescription, ExtensionLoadError>
describeExtensionFile(const std::string& path, ExtensionProbe probe);

// The settings page's parameter button: loads `name`, edits `current`, unloads.
[[nodiscard]] Result<std::optional<ByteBuffer>, ExtensionLoadError>
editExtensionParameters(std::string_view name, const ByteBuffer& current);

// The libraries the selection dialog lists: every "*.so" of the directories (name order within
// a directory) that loads and answers the type and comment queries. A name found in an earlier
// directory hides the same name in a later one, as a port would load the earlier file. Files
// that fail are left out without a message.
std::vector<ExtensionDescription> listExtensions(const std::vector<std::string>& directories);
std::vector<ExtensionDescription> listExtensions(); // extensionSearchDirectories()

} // namespace quellmar
