// Lua function libraries: the directory scan, what scripts get from them, and the example
// checksum library.

#include "script/functionlibs.h"
#include "scripttestsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quellmar;
using namespace quellmar::test;

namespace {

using Names = std::vector<std::string>;

// Copies a built library into the directory under `name`.
void placeLibrary(const QTemporaryDir& dir, const char* builtPath, const char* name)
{
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(builtPath), dir.filePath(name))) << name;
}

Names entryNames(const LuaFunctionLibrary& library)
{
    Names names;
    for (const auto& entry : library.entries())
        names.push_back(entry.name);
    return names;
}

} // namespace

TEST(LuaFunctionLibraries, OnlyLibrariesThatNameExportedFunctionsAreKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    placeLibrary(dir, TESTLIB_B_PATH, "b.so");
    placeLibrary(dir, TESTLIB_A_PATH, "a.so");
    placeLibrary(dir, TESTLIB_EMPTY_PATH, "c_empty.so");   // names nothing: unloaded
    placeLibrary(dir, TESTLIB_NONAME_PATH, "d_noname.so"); // no GetModuleName
    placeLibrary(dir, TESTLIB_A_PATH, ".hidden.so");       // names starting with "." are skipped
    placeLibrary(dir, TESTLIB_A_PATH, "a.so.txt");         // not "*.so"
    {
        QFile junk(dir.filePath("junk.so")); // not a loadable library
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a library");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.so"));

    const auto list = LuaFunctionLibraries::loadAll(dir.path().toStdString() + "/");
    const auto base = dir.path().toStdString();
    ASSERT_EQ(list.libraries().size(), 2u);
    EXPECT_EQ(list.libraries()[0].path(), base + "/a.so");
    // NotExported is reported by the library but not exported: it gets no entry.
    EXPECT_EQ(entryNames(list.libraries()[0]), (Names{"TestAdd", "Logput", "TestWho"}));
    EXPECT_EQ(list.libraries()[1].path(), base + "/b.so");
    EXPECT_EQ(entryNames(list.libraries()[1]), (Names{"TestWho"}));
    EXPECT_EQ(list.functionNames(), (Names{"TestAdd", "Logput", "TestWho", "TestWho"}));
    EXPECT_EQ(list.describe(), "[Lua] [" + base + "/a.so] [Module:TestAdd,Logput,TestWho]\r\n" +
                                   "[Lua] [" + base + "/b.so] [Module:TestWho]\r\n");
}

TEST(LuaFunctionLibraries, ADirectoryWithoutLibrariesGivesAnEmptyList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto list = LuaFunctionLibraries::loadAll(dir.path().toStdString());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.describe(), "");
    EXPECT_TRUE(LuaFunctionLibraries::loadAll(dir.filePath("missing").toStdString()).empty());

    // Scripts then have the host functions only.
    RecordingPort port;
    auto config = testConfig();
    config.libraries = &list;
    EXPECT_EQ(evaluate(port, "type(TestAdd), BitOr(1, 2)", config).result, "nil 3");
}

TEST(LuaFunctionLibraries, AnEndlessOrUnterminatedListOfNamesIsCut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    placeLibrary(dir, TESTLIB_ODD_PATH, "odd.so");
    const auto list = LuaFunctionLibraries::loadAll(dir.path().toStdString());
    ASSERT_EQ(list.libraries().size(), 1u);
    // The first name fills the buffer without a terminator: cut to 127 bytes, not exported.
    const auto& entries = list.libraries()[0].entries();
    ASSERT_EQ(entries.size(), std::size_t(kMaxLibraryFunctions - 1));
    EXPECT_EQ(entries.front().name, "TestOdd");
}

TEST(LuaFunctionLibraries, LibraryFunctionsBecomeGlobalsAndReplaceHostFunctions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    placeLibrary(dir, TESTLIB_A_PATH, "a.so");
    placeLibrary(dir, TESTLIB_B_PATH, "b.so");
    auto list = LuaFunctionLibraries::loadAll(dir.path().toStdString());
    ASSERT_EQ(list.libraries().size(), 2u);
    RecordingPort port;
    auto config = testConfig();
    config.libraries = &list;
    // Logput is a.so's, which logs nothing, so the results go to the editor; of the two
    // TestWho the later library's wins.
    ScriptHost host(port, config);
    ASSERT_FALSE(host.start(scriptBytes(R"lua(
        function OnConnected()
            SetEditorData(table.concat({TestAdd(2, 3), Logput(1, "x"), TestWho(),
                                        type(NotExported), type(TestEmpty)}, " "))
        end
    )lua")));
    host.close();
    EXPECT_EQ(port.editor(), ByteBuffer("5 overridden b nil nil"));
    EXPECT_TRUE(port.records().empty());
    list.unloadAll();
    EXPECT_TRUE(list.empty());
}

TEST(LuaChecksumExample, ChecksumsMatchTheirCheckValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    placeLibrary(dir, LUACHECKSUM_PATH, "luachecksum.so");
    const auto list = LuaFunctionLibraries::loadAll(dir.path().toStdString());
    ASSERT_EQ(list.functionNames(), (Names{"Crc16Modbus", "Crc16Ccitt", "Crc32", "Sum8", "Xor8"}));
    RecordingPort port;
    auto config = testConfig();
    config.libraries = &list;
    const struct
    {
        std::string expression;
        std::string result;
    } cases[] = {
        // The check values of "123456789".
        {"Crc16Modbus('123456789')", "19255"}, // 0x4B37
        {"Crc16Ccitt('123456789')", "10673"},  // 0x29B1
        {"Crc32('123456789')", "3421780262"},  // 0xCBF43926
        {"Sum8('123456789')", "221"},          // 0x1DD & 0xFF
        {"Xor8('123456789')", "49"},
        // A Modbus request as a byte table: its CRC goes out as C5 CD.
        {"Crc16Modbus({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A})", "52677"},
        {"Crc16Ccitt({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A})", "1064"},
        // Table rule: up to the first element that is not a number; low 8 bits of each.
        {"Crc32({0x31, 'x', 0x32})", "2212294583"},
        {"Sum8({0xFF, 0x102})", "1"},
        {"Crc16Modbus({})", "65535"},
        {"Crc32('')", "0"},
        {"Crc32(5)", "none"},
        {"Sum8()", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluate(port, c.expression, config).result, c.result) << c.expression;
}
