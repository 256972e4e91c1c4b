// The descriptive calls of the settings page and the selection dialog, and the listing of the
// libraries of the search directories.

#include "extensiontestsupport.h"

#include "extension/extensionquery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace quellmar::test {
namespace {

// Builds the path of a fixed test library inside FIXED_PLUGIN_DIR, so "type65.so" becomes
// FIXED_PLUGIN_DIR + "/type65.so".
std::string fixedLibrary(const char* name)
{
    return std::string(FIXED_PLUGIN_DIR) + "/" + name;
}

// The text answer of a comment query (the library's bytes end with zeros).
ScriptedAnswer commentAnswer(std::string_view text, std::uint32_t code = 0)
{
    // dataSize is the text length, so "one" sends a dataSize of 3 with a data pointer to the
    // answer's own bytes.
    return withBytes(reply(code), text);
}

// Each fixed library goes through describeExtensionFile with the selection-dialog probe.
// Successful cases compare every described field. Failing cases only require the error reason to
// contain errorPart, so the rest of the wording may change.
TEST(ExtensionQuery, DescribesTheFixedLibraries)
{
    const struct
    {
        const char* name;
        bool ok;
        std::int32_t type;
        ByteBuffer comment1;
        ByteBuffer comment2;
        std::string errorPart;
    } cases[] = {
        // Any type is reported, also one that a port refuses.
        {"type65.so", true, 0x65, "Type 65 library", "second comment", ""},
        // A null text pointer is an empty comment.
        {"null_comment.so", true, 256, "", "two", ""},
        {"fail_comment.so", false, 0, "", "", "comment query returned 5"},
        {"no_entry.so", false, 0, "", "", "exports no CallBackVKR"},
    };
    for (const auto& c : cases) {
        const auto description =
            describeExtensionFile(fixedLibrary(c.name), ExtensionProbe::SelectionDialog);
        // An ASSERT ends the whole test on a mismatch, so a failed description is never
        // dereferenced as if it held a value.
        ASSERT_EQ(description.ok(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_NE(description.error().reason.find(c.errorPart), std::string::npos)
                << description.error().reason;
            continue;
        }
        EXPECT_EQ(description->fileName, c.name);
        EXPECT_EQ(description->path, fixedLibrary(c.name));
        EXPECT_EQ(description->type, c.type);
        EXPECT_EQ(description->comment1, c.comment1);
        EXPECT_EQ(description->comment2, c.comment2);
    }
}

// The scripted answers are as follows: type 0x65; a first comment carrying bit 31 plus 0x123; an
// empty reply to the repeated call; the second comment; and a start-query reply whose param is
// QM_WANTS_PARAMETER_DATA. The selection dialog is expected to echo the library's full code on the
// repeated call and to stop after four calls. The settings page is expected to send only kBit31
// and to add a start query, whose param sets wantsParameterData.
TEST(ExtensionQuery, RepeatedCommentCallDependsOnTheCaller)
{
    ScriptedLibrary library;
    const std::vector<ScriptedAnswer> answers{
        typeAnswer(0x65),     commentAnswer("one", kBit31 | 0x123), reply(),
        commentAnswer("two"), reply(0, QM_WANTS_PARAMETER_DATA),
    };
    const struct
    {
        ExtensionProbe probe;
        std::vector<std::uint32_t> codes;
        bool wantsParameterData;
    } cases[] = {
        {ExtensionProbe::SelectionDialog,
         {QM_QUERY_TYPE, QM_QUERY_COMMENT, kBit31 | 0x123, QM_QUERY_COMMENT},
         false},
        {ExtensionProbe::SettingsPage,
         {QM_QUERY_TYPE, QM_QUERY_COMMENT, kBit31, QM_QUERY_COMMENT, QM_QUERY_START},
         true},
    };
    for (const auto& c : cases) {
        // Reprogramming also forgets the recorded calls, so each case reads its calls from index
        // 0.
        library.program(answers);
        const auto description = describeExtensionFile(ScriptedLibrary::path(), c.probe);
        ASSERT_TRUE(description.ok()) << description.error().reason;
        EXPECT_EQ(description->type, 0x65);
        EXPECT_EQ(description->comment1, ByteBuffer("one"));
        EXPECT_EQ(description->comment2, ByteBuffer("two"));
        EXPECT_EQ(description->wantsParameterData, c.wantsParameterData);
        EXPECT_EQ(library.codes(), c.codes);
        // Fresh blocks for every query; the repeated call gets a copy of the answer.
        const DllCallBlock zero{};
        // Calls 0, 1 and 3 are the type query and the two comment queries. Call 2 is the repeated
        // call, which is expected to carry "one" as its request bytes.
        for (const int query : {0, 1, 3}) {
            const auto call = library.call(query);
            EXPECT_EQ(std::memcmp(&call.responseOnEntry, &zero, sizeof zero), 0);
            EXPECT_EQ(library.call(query).request.messageSize, 0u);
        }
        // The comment queries pick the comment by param: 0 for the first and 1 for the second.
        EXPECT_EQ(library.call(1).request.param, 0);
        EXPECT_EQ(library.call(3).request.param, 1);
        EXPECT_EQ(library.requestBytes(2), ByteBuffer("one"));
    }
}

// Each case makes a different step return non-zero: the type query returns -1, the first comment
// 2, the repeated call 1, and the settings page's start query 3. Because the call count equals the
// answer count, no call is made after the failing one.
TEST(ExtensionQuery, AnyNonZeroAnswerDropsTheLibrary)
{
    ScriptedLibrary library;
    const std::vector<std::vector<ScriptedAnswer>> cases{
        {returning(-1, typeAnswer())},
        {typeAnswer(), returning(2, commentAnswer("one"))},
        {typeAnswer(), commentAnswer("one", kBit31), returning(1)},
        {typeAnswer(), commentAnswer("one"), commentAnswer("two"), returning(3)},
    };
    for (const auto& answers : cases) {
        library.program(answers);
        EXPECT_FALSE(
            describeExtensionFile(ScriptedLibrary::path(), ExtensionProbe::SettingsPage).ok());
        EXPECT_EQ(library.callCount(), int(answers.size()));
    }
}

// nullData has dataSize 3 but a null data pointer, and it is expected to fail. An empty reply
// succeeds without a new value. In the last case, bit 31 with code 7 makes the library be called
// again with kBit31 | 7; that call's return of 1 does not undo the "q" already taken.
TEST(ExtensionQuery, EditParameterDataTakesTheLibrarysBytes)
{
    auto nullData = reply();
    nullData.dataSize = 3;
    const struct
    {
        std::string current;
        std::vector<ScriptedAnswer> answers;
        // An inner empty optional means success with the current data unchanged.
        std::optional<std::optional<std::string>> result; // outer empty: failure
        int calls;
    } cases[] = {
        {"abc", {withBytes(reply(), "xyz")}, std::optional<std::string>("xyz"), 1},
        {"abc", {reply()}, std::optional<std::string>(), 1}, // no bytes: nothing changes
        {"", {withBytes(reply(), "new")}, std::optional<std::string>("new"), 1},
        {"abc", {returning(1, withBytes(reply(), "xyz"))}, std::nullopt, 1},
        {"abc", {nullData}, std::nullopt, 1},
        // Called once more with a copy of the answer; the data is already taken.
        {"abc",
         {withBytes(reply(kBit31 | 7), "q"), returning(1)},
         std::optional<std::string>("q"),
         2},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        library.program(c.answers);
        // library.load() loads the scripted file through ExtensionLibrary::loadFile, while the
        // fixture's own handle keeps the programmed answers alive.
        const auto edited = editParameterData(library.load(), bytesOf(c.current));
        ASSERT_EQ(edited.ok(), c.result.has_value()) << c.current;
        if (edited.ok()) {
            ASSERT_EQ(edited->has_value(), c.result->has_value());
            if (edited->has_value()) {
                EXPECT_EQ(**edited, bytesOf(**c.result));
            }
        }
        ASSERT_EQ(library.callCount(), c.calls);
        const auto request = library.call(0).request;
        EXPECT_EQ(request.code, QM_EDIT_PARAMETER_DATA);
        EXPECT_EQ(request.dataSize, std::uint32_t(c.current.size()));
        // An empty current value is expected to go out as a null data pointer with size 0; a
        // non-empty one goes out with its size.
        EXPECT_EQ(request.data == nullptr, c.current.empty());
        EXPECT_EQ(library.requestBytes(0), bytesOf(c.current));
        if (c.calls == 2) {
            EXPECT_EQ(library.call(1).request.code, kBit31 | 7);
        }
    }
}

// The first directory also holds names the listing must skip: a hidden file, a wrong suffix, a
// directory called dir.so, and junk.so, which is no library. fail_comment.so and no_entry.so do
// not answer and are expected to be left out. The missing third directory is expected to be passed
// over.
TEST(ExtensionQuery, ListsTheAnsweringLibrariesOfTheSearchDirectories)
{
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir empty;
    ASSERT_TRUE(first.isValid() && second.isValid() && empty.isValid());
    const auto copy = [](const std::string& from, const QTemporaryDir& dir, const char* name) {
        ASSERT_TRUE(
            QFile::copy(QString::fromStdString(from), dir.filePath(QString::fromUtf8(name))));
    };
    for (const char* name : {"type65.so", "null_comment.so", "fail_comment.so", "no_entry.so"})
        copy(fixedLibrary(name), first, name);
    copy(fixedLibrary("type65.so"), first, ".hidden.so");
    copy(fixedLibrary("type65.so"), first, "type65.so.txt");
    ASSERT_TRUE(QDir(first.path()).mkdir(QStringLiteral("dir.so")));
    QFile junk(first.filePath(QStringLiteral("junk.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    // The same name in a later directory is hidden by the earlier one.
    copy(fixedLibrary("type65.so"), second, "null_comment.so");
    copy(std::string(EXAMPLE_DEVICE_DIR) + "/extension_device.so", second, "extension_device.so");

    const auto entries = listExtensions(
        {first.path().toStdString(), second.path().toStdString(), "/nonexistent/dir"});
    std::vector<std::string> rows;
    for (const auto& entry : entries) {
        char type[16];
        // The type is printed as eight hex digits, so 256 gives 0x00000100.
        std::snprintf(type, sizeof type, "0x%08X", std::uint32_t(entry.type));
        rows.push_back(entry.fileName + " " + type + " " + entry.comment1.toStdString());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "null_comment.so 0x00000100 ",
                        "type65.so 0x00000065 Type 65 library",
                        "extension_device.so 0x00000100 Example device: PING, GET n, COUNT, "
                        "BYE; counts frames",
                    }));
    ASSERT_EQ(entries.size(), 3u);
    // The path shows that null_comment.so came from the first directory, not from the shadowing
    // copy in the second.
    EXPECT_EQ(entries[0].path, first.filePath(QStringLiteral("null_comment.so")).toStdString());
    EXPECT_TRUE(listExtensions({empty.path().toStdString()}).empty());
}

// With the variable pointing at FIXED_PLUGIN_DIR, bare names resolve there. A name with a
// directory part and an absent name both fail, and so does editing the parameters of an absent
// name. type65.so does not set param for the start query, so wantsParameterData stays false.
TEST(ExtensionQuery, NamesAreFoundAsAPortFindsThem)
{
    ::setenv(kExtensionPathVariable, FIXED_PLUGIN_DIR, 1);
    const auto description = describeExtension("type65.so", ExtensionProbe::SettingsPage);
    ASSERT_TRUE(description.ok()) << description.error().reason;
    EXPECT_EQ(description->fileName, "type65.so");
    EXPECT_EQ(description->type, 0x65);
    EXPECT_FALSE(description->wantsParameterData);
    EXPECT_FALSE(describeExtension("sub/type65.so", ExtensionProbe::SettingsPage).ok());
    EXPECT_FALSE(describeExtension("absent.so", ExtensionProbe::SettingsPage).ok());
    EXPECT_FALSE(editExtensionParameters("absent.so", {}).ok());
}

} // namespace
} // namespace quellmar::test
