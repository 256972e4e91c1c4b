/*
 * Runs the library's query calls outside a port connection: the interface type, two comments, the
 * start query and the editing of parameter data. Each call uses fresh request and response blocks.
 * describeExtensionFile loads one file and asks for the type, comment 0, comment 1 and, for the
 * settings page only, the start query, stopping at the first failure. listExtensions does this for
 * every ".so" file in the search directories, keeps the first file of each name and drops the
 * files that fail. A library stays loaded only until the function that loaded it returns.
 */
#include "extension/extensionquery.h"

#include "extension/extensionhost.h"
#include "extension/librarymemory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace quellmar {

namespace {

ExtensionLoadError callFailed(std::string_view call, std::int32_t answer)
{
    return {0, std::string(call) + " returned " + std::to_string(answer)};
}

// The "*.so" regular files of a directory, in byte order of their names.
std::vector<std::string> libraryFileNames(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Hidden names and names that do not end in ".so" are passed over.
        if (name.empty() || name.front() == '.' || !name.ends_with(".so")) continue;
        struct stat info = {};
        // stat follows symbolic links, so a link to a regular file is listed as well.
        if (::stat((directory + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order, so sorting makes the listing the same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string fileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

Result<std::int32_t, ExtensionLoadError> queryInterfaceType(const ExtensionLibrary& library)
{
    DllCallBlock request{};
    DllCallBlock response{};
    request.code = QM_QUERY_TYPE;
    const auto answer = library.call(response, request);
    // Any answer other than QM_SUCCESS becomes a reason such as "type query returned -3".
    if (answer != QM_SUCCESS) return callFailed("type query", answer);
    return response.param;
}

Result<ByteBuffer, ExtensionLoadError> queryComment(const ExtensionLibrary& library, int number,
                                                    ExtensionProbe probe)
{
    DllCallBlock request{};
    DllCallBlock response{};
    request.code = QM_QUERY_COMMENT;
    request.param = number;
    const auto answer = library.call(response, request);
    if (answer != QM_SUCCESS) return callFailed("comment query", answer);
    // The text is copied before the library is called again. A null pointer is no comment.
    auto text = copyLibraryText(response.data, kMaxExtensionCommentLength).value_or(ByteBuffer());
    // When the call-again bit is set, the library gets its own response back as the request. For
    // the settings page the code becomes QM_CALL_AGAIN alone. Only the answer of this second call
    // is checked, and its response is not read.
    if (response.code & QM_CALL_AGAIN) {
        request = response;
        if (probe == ExtensionProbe::SettingsPage) request.code = QM_CALL_AGAIN;
        response = {};
        const auto again = library.call(response, request);
        if (again != QM_SUCCESS) return callFailed("call after the comment query", again);
    }
    return text;
}

Result<bool, ExtensionLoadError> queryStart(const ExtensionLibrary& library)
{
    DllCallBlock request{};
    DllCallBlock response{};
    request.code = QM_QUERY_START;
    const auto answer = library.call(response, request);
    if (answer != QM_SUCCESS) return callFailed("start query", answer);
    // True only when param equals QM_WANTS_PARAMETER_DATA exactly; any other value means no
    // parameter data.
    return response.param == QM_WANTS_PARAMETER_DATA;
}

Result<std::optional<ByteBuffer>, ExtensionLoadError>
editParameterData(const ExtensionLibrary& library, const ByteBuffer& current)
{
    // The library is lent a separate copy of current. An empty copy goes out as a null pointer
    // with dataSize 0.
    const ByteBuffer lent(current.constData(), current.size());
    DllCallBlock request{};
    DllCallBlock response{};
    request.code = QM_EDIT_PARAMETER_DATA;
    request.dataSize = std::uint32_t(lent.size());
    request.data = lent.isEmpty() ? nullptr : lent.constData();
    const auto answer = library.call(response, request);
    if (answer != QM_SUCCESS) return callFailed("edit parameter data call", answer);
    std::optional<ByteBuffer> edited;
    // The size is checked before anything is copied, so a dataSize above 16 MiB fails without
    // touching the pointer.
    if (response.dataSize > kMaxExtensionDataSize)
        return ExtensionLoadError{0, "edit parameter data call: dataSize " +
                                         std::to_string(response.dataSize) + " is over the limit"};
    // A dataSize of 0 leaves edited empty (nullopt), which means no new parameter data, not an
    // empty buffer.
    if (response.dataSize > 0) {
        edited = copyLibraryBytes(response.data, response.dataSize);
        if (!edited)
            return ExtensionLoadError{
                EFAULT, "edit parameter data call: " + std::to_string(response.dataSize) +
                            " bytes that cannot be read"};
    }
    if (response.code & QM_CALL_AGAIN) {
        request = response;
        response = {};
        // The answer and response of this follow-up call do not change the result.
        library.call(response, request);
    }
    return edited;
}

Result<ExtensionDescription, ExtensionLoadError> describeExtensionFile(const std::string& path,
                                                                       ExtensionProbe probe)
{
    auto library = ExtensionLibrary::loadFile(path);
    if (!library) return library.error();
    ExtensionDescription description;
    description.fileName = fileNameOf(path);
    description.path = path;
    auto type = queryInterfaceType(*library);
    if (!type) return type.error();
    description.type = *type;
    auto comment1 = queryComment(*library, 0, probe);
    if (!comment1) return comment1.error();
    description.comment1 = std::move(*comment1);
    auto comment2 = queryComment(*library, 1, probe);
    if (!comment2) return comment2.error();
    description.comment2 = std::move(*comment2);
    if (probe == ExtensionProbe::SettingsPage) {
        auto wants = queryStart(*library);
        if (!wants) return wants.error();
        description.wantsParameterData = *wants;
    }
    return description;
}

Result<ExtensionDescription, ExtensionLoadError> describeExtension(std::string_view name,
                                                                   ExtensionProbe probe)
{
    auto path = findExtensionLibrary(name, extensionSearchDirectories());
    if (!path) return path.error();
    auto description = describeExtensionFile(*path, probe);
    // The name is given back as the caller wrote it, so "device" stays "device" even when
    // "device.so" was found.
    if (description) description->fileName = std::string(name);
    return description;
}

Result<std::optional<ByteBuffer>, ExtensionLoadError>
editExtensionParameters(std::string_view name, const ByteBuffer& current)
{
    auto library = ExtensionLibrary::load(name);
    if (!library) return library.error();
    return editParameterData(*library, current);
}

std::vector<ExtensionDescription> listExtensions(const std::vector<std::string>& directories)
{
    std::vector<ExtensionDescription> entries;
    std::set<std::string> seen;
    for (const auto& directory : directories) {
        // Paths in the root directory are joined as "/name.so".
        const std::string base = directory == "/" ? std::string() : directory;
        for (const auto& name : libraryFileNames(directory)) {
            // A name is marked as seen before it is described, so a later file of the same name is
            // skipped even when the earlier one failed.
            if (!seen.insert(name).second) continue;
            auto description =
                describeExtensionFile(base + "/" + name, ExtensionProbe::SelectionDialog);
            // Files that fail to load or to answer a query are left out without a report.
            if (description) entries.push_back(std::move(*description));
        }
    }
    return entries;
}

std::vector<ExtensionDescription> listExtensions()
{
    return listExtensions(extensionSearchDirectories());
}

} // namespace quellmar
