// The host functions as scripts see them: results, records, editor contents, files and sends.

#include "script/hostfunctions.h"
#include "scripttestsupport.h"
#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// One table row: a Lua expression, the text `evaluate` gives for its value, and the lines of the
// records it leaves. `records` defaults to empty, so rows that expect no record can leave it out.
struct Case
{
    std::string expression;
    std::string result;
    std::vector<std::string> records = {};
};

// Evaluates the rows in order on the one shared port and checks both the result and the records.
// Each failure message carries the expression, so a failing row names itself among many.
void checkCases(const std::vector<Case>& cases, RecordingPort& port)
{
    for (const auto& c : cases) {
        const auto evaluation = evaluate(port, c.expression);
        EXPECT_EQ(evaluation.result, c.result) << c.expression;
        EXPECT_EQ(evaluation.records, c.records) << c.expression;
    }
}

// Lua long brackets take their content literally, so a temporary path goes into the script without
// its backslashes or quotes being interpreted.
std::string luaString(const QString& path)
{
    return "[[" + path.toStdString() + "]]";
}

} // namespace

TEST(HostFunctions, LogputPicksTheCodeByLevelAndReportsParameterErrors)
{
    RecordingPort port;
    // Level 1 gives Information, 2 gives Caution, and any other level, such as 7 or -1, gives
    // Warning. 1.9 counts as 1 and '2' as 2. The message stops at its zero byte, so 'a\0b' logs
    // "a". The bracketed number tells the fault: [1] a wrong count of arguments, [2] a level that
    // is no number, [3] a message that is neither text nor number.
    checkCases(
        {
            {"Logput(1, 'info')", "none", {"StatusScriptInformation info"}},
            {"Logput(2, 'caution')", "none", {"StatusScriptCaution caution"}},
            {"Logput(7, 'x')", "none", {"StatusScriptWarning x"}},
            {"Logput(-1, 'x')", "none", {"StatusScriptWarning x"}},
            {"Logput(1.9, 'x')", "none", {"StatusScriptInformation x"}},
            {"Logput('2', 'x')", "none", {"StatusScriptCaution x"}},
            {"Logput(1, 3.5)", "none", {"StatusScriptInformation 3.5"}},
            {"Logput(1, 'a\\0b')", "none", {"StatusScriptInformation a"}},
            {"Logput(1, '日本語ｶﾅ')", "none", {"StatusScriptInformation 日本語ｶﾅ"}},
            {"Logput(1)", "none", {"StatusScriptWarning ﾊﾟﾗﾒｰﾀｴﾗｰ [1]"}},
            {"Logput(1, 'a', 'b')", "none", {"StatusScriptWarning ﾊﾟﾗﾒｰﾀｴﾗｰ [1]"}},
            {"Logput('x', 'a')", "none", {"StatusScriptWarning ﾊﾟﾗﾒｰﾀｴﾗｰ [2]"}},
            {"Logput(1, {})", "none", {"StatusScriptWarning ﾊﾟﾗﾒｰﾀｴﾗｰ [3]"}},
            {"Logput(1, nil)", "none", {"StatusScriptWarning ﾊﾟﾗﾒｰﾀｴﾗｰ [3]"}},
        },
        port);
    // Script records carry the port and end with one zero byte.
    port.clear();
    // Port number 1 in the configuration is what the record's port field must show.
    ScriptHost host(port, testConfig(1));
    // The record checked below is already there when start returns, so OnConnected has run by
    // then.
    ASSERT_FALSE(host.start(scriptBytes("function OnConnected() Logput(1, 'ab') end")));
    const auto records = port.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].port, 1);
    EXPECT_EQ(records[0].kind, 0);
    EXPECT_EQ(records[0].error, 0);
    // "ab" gives three data bytes: the two letters and the closing zero.
    EXPECT_EQ(records[0].data, bytesOf({'a', 'b', 0}));
}

TEST(HostFunctions, BitFunctionsUseTheLowBytesAndReturnNothingForWrongArguments)
{
    RecordingPort port;
    // Only the low byte of each operand counts. BitOr(0x1FF, 0x100) is 0xFF | 0x00 = 255. BitOff
    // clears in the first operand the bits set in the second, so 0xFF less 0x0F is 0xF0 = 240. -1
    // gives 0xFF, 256 gives 0, and 65.9 is cut to 65. A wrong count, or an operand that converts
    // to no number, returns nothing at all.
    checkCases(
        {
            {"BitOr(0x1FF, 0x100)", "255"},
            {"BitAnd(0xF0, 0x3C)", "48"},
            {"BitOff(0xFF, 0x0F)", "240"},
            {"BitOr(1, 2, 3)", "3"},
            {"BitOr('3', 4)", "7"},
            {"BitOr(65.9, 0)", "65"},
            {"BitAnd(-1, 0x0F)", "15"},
            {"BitAnd(256, 255)", "0"},
            {"BitOff(1, 0x1FF)", "0"},
            {"BitAnd(1)", "none"},
            {"BitOff(1, 2, 3)", "none"},
            {"BitOr(1)", "none"},
            {"BitOr('x', 1)", "none"},
            {"BitAnd(1, {})", "none"},
        },
        port);
}

TEST(HostFunctions, StringAndTableConversions)
{
    RecordingPort port;
    // StringToTable reads bytes as signed, so \128 gives -128 and \255 gives -1, and it stops at a
    // zero byte. A number is turned into its text first, so 65 gives the codes of '6' and '5'.
    // TableCat keeps each entry's low byte (300 gives 44) and takes '7' as 7. The first entry that
    // is no number ends that table, so {1, 'x', 2} gives only 1. Errors answer 1 for the count, 2
    // for a wrong first argument and 3 for a wrong second one.
    checkCases(
        {
            {"StringToTable('A\\128')", "{65,-128}"},
            {"StringToTable('\\255\\127\\1')", "{-1,127,1}"},
            {"StringToTable('')", "{}"},
            {"StringToTable('A\\0B')", "{65}"},
            {"StringToTable(65)", "{54,53}"},
            {"StringToTable()", "1"},
            {"StringToTable('a', 'b')", "1"},
            {"StringToTable({})", "2"},
            {"TableCat({1, 2}, {3})", "{1,2,3}"},
            {"TableCat({1, 'x', 2}, {3})", "{1,3}"},
            {"TableCat({300, -1, '7', 65.9}, {})", "{44,255,7,65}"},
            {"TableCat({}, {})", "{}"},
            {"TableCat({})", "1"},
            {"TableCat(1, {})", "2"},
            {"TableCat('ab', {})", "2"},
            {"TableCat({}, 1)", "3"},
        },
        port);
}

TEST(HostFunctions, EditorDataIsReadAndReplacedAsBytes)
{
    RecordingPort port;
    const struct
    {
        std::string expression;
        std::string result;
        // A row whose editor is nullopt expects the editor to keep the bytes set before it.
        std::optional<ByteBuffer> editor; // nullopt: unchanged
    } cases[] = {
        {"SetEditorData({1, 2, 256, -1, 65.9})", "0", bytesOf({1, 2, 0, 0xFF, 0x41})},
        {"SetEditorData({1, 'x', 3})", "0", bytesOf({1})},
        {"SetEditorData({1, '7', 3})", "0", bytesOf({1, 7, 3})},
        {"SetEditorData('AB\\0C')", "0", ByteBuffer("AB")},
        {"SetEditorData(65)", "0", ByteBuffer("65")},
        {"SetEditorData({})", "0", ByteBuffer()},
        {"SetEditorData('')", "0", ByteBuffer()},
        {"SetEditorData()", "1", std::nullopt},
        {"SetEditorData({1}, {2})", "1", std::nullopt},
        {"SetEditorData(nil)", "2", std::nullopt},
        {"SetEditorData(true)", "2", std::nullopt},
        {"GetEditorData()", "{90,0,255}", std::nullopt},
        {"GetEditorData(1)", "1", std::nullopt},
    };
    // Every row starts from these three bytes, so a call that must fail shows as an editor still
    // equal to them. GetEditorData gives the bytes unsigned: 0xFF reads as 255, where
    // StringToTable would give -1.
    const auto before = bytesOf({0x5A, 0x00, 0xFF});
    // SetEditorData stores table entries as TableCat does (256 gives 0, 65.9 gives 0x41, 'x' ends
    // the table) and stores text up to its zero byte. It answers 1 for a wrong count and 2 for nil
    // or a boolean.
    for (const auto& c : cases) {
        port.setEditor(before);
        const auto evaluation = evaluate(port, c.expression);
        EXPECT_EQ(evaluation.result, c.result) << c.expression;
        EXPECT_EQ(port.editor(), c.editor.value_or(before)) << c.expression;
    }
    // An empty editor reads as an empty table, not as an error code.
    port.setEditor({});
    EXPECT_EQ(evaluate(port, "GetEditorData()").result, "{}");
}

TEST(HostFunctions, FileReadAndFileWriteReportEveryFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto dataPath = dir.filePath("data.bin");
    {
        // The files are closed when this block ends, before any script reads them.
        QFile data(dataPath);
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(bytesOf({0x00, 0x41, 0xFF}));
        QFile empty(dir.filePath("empty.bin"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        QFile large(dir.filePath("large.bin"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        // The size is set to one byte past kFileReadLimit without writing any content, the
        // smallest file FileRead must refuse.
        ASSERT_TRUE(large.resize(qint64(kFileReadLimit) + 1));
    }
    const auto file = [&](const char* name) { return luaString(dir.filePath(name)); };
    RecordingPort port;
    // FileRead answers 3 for a missing file, 4 for an empty one, 7 when reading fails, and
    // kFileTooLarge past the limit. FileWrite answers 0 on success, 1 for the count, 2 for a path
    // that is no text, 3 for nil data and 4 when the path cannot be written.
    std::vector<Case> cases = {
        {"FileRead(" + luaString(dataPath) + ")", "{0,65,255}"},
        {"FileRead(" + file("missing.bin") + ")", "3"},
        {"FileRead(" + file("empty.bin") + ")", "4"},
        {"FileRead(" + luaString(dir.path()) + ")", "7"}, // a directory: reading it fails
        {"FileRead(" + file("large.bin") + ")", std::to_string(kFileTooLarge)},
        {"FileRead()", "1"},
        {"FileRead('a', 'b')", "1"},
        {"FileRead({})", "2"},
        {"FileWrite({1, 2, 300}, " + file("out1.bin") + ")", "0"},
        {"FileWrite('AB\\0C', " + file("out2.bin") + ")", "0"},
        {"FileWrite({}, " + file("out3.bin") + ")", "0"},
        {"FileWrite({1})", "1"},
        {"FileWrite({1}, {})", "2"},
        {"FileWrite(nil, " + file("out4.bin") + ")", "3"},
        {"FileWrite({1}, " + file("no/such/dir.bin") + ")", "4"},
        // No file takes the place of what is no regular file, and nothing waits on a FIFO.
        {"FileWrite({1}, '/dev/full')", "4"},
        {"FileWrite({1}, " + file("fifo.bin") + ")", "4"},
    };
    // The FIFO is made before the rows run, so the fifo.bin row meets one. The stat after the rows
    // checks that it is still a FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.bin")).constData(), 0600), 0);
    // A file whose size the system states but whose content is shorter.
    if (QFile::exists("/sys/devices/system/cpu/online"))
        cases.push_back({"FileRead('/sys/devices/system/cpu/online')", "6"});
    // A file that exists and cannot be opened.
    const auto locked = dir.filePath("locked.bin");
    // Permission bits do not stop root, so for root a write-only system file takes the place of
    // the locked one. Either way FileRead must answer 5 for a file that exists but cannot be
    // opened.
    if (::geteuid() != 0) {
        QFile lockedFile(locked);
        ASSERT_TRUE(lockedFile.open(QIODevice::WriteOnly));
        lockedFile.write("x");
        lockedFile.close();
        ::chmod(locked.toLocal8Bit().constData(), 0);
        cases.push_back({"FileRead(" + luaString(locked) + ")", "5"});
    } else if (QFile::exists("/sys/bus/pci/drivers_probe")) {
        cases.push_back({"FileRead('/sys/bus/pci/drivers_probe')", "5"}); // write-only
    }
    checkCases(cases, port);

    // A file that cannot be opened reads as "(missing)", so it never equals an expected empty
    // content such as that of out3.bin.
    const auto contents = [&](const char* name) {
        QFile written(dir.filePath(name));
        return written.open(QIODevice::ReadOnly) ? written.readAll() : ByteBuffer("(missing)");
    };
    // The 300 was cut to its low byte, 44.
    EXPECT_EQ(contents("out1.bin"), bytesOf({1, 2, 44}));
    // A write that the system cuts short (here the file size limit) leaves the old file whole.
    {
        const FileSizeLimit limit(2);
        // 5 is the answer for a write cut short. The check after the block shows that out1.bin
        // still holds the three bytes of the first write.
        checkCases({{"FileWrite({5, 6, 7, 8}, " + file("out1.bin") + ")", "5"}}, port);
    }
    EXPECT_EQ(contents("out1.bin"), bytesOf({1, 2, 44}));
    struct stat status
    {
    };
    // The FIFO row answered 4 and left the FIFO itself in place, with no regular file made over
    // it.
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("fifo.bin")).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(contents("out2.bin"), ByteBuffer("AB"));
    EXPECT_EQ(contents("out3.bin"), ByteBuffer());
    // FileWrite with nil data creates no file.
    EXPECT_FALSE(QFile::exists(dir.filePath("out4.bin")));
}

TEST(HostFunctions, FileWriteThenFileReadGivesTheSameBytesUnderAJapanesePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingPort port;
    // The script's text is Shift-JIS; the file gets its name in the file system's encoding.
    const auto path = luaString(dir.filePath("データ.bin"));
    // 0x80 comes back as 128, because FileRead gives bytes unsigned.
    EXPECT_EQ(evaluate(port, "FileWrite({0x80, 0x00, 0x7F}, " + path + ")").result, "0");
    // The file is found by the same Unicode name, so the name on disk decodes back to the
    // characters of the script's path.
    EXPECT_TRUE(QFile::exists(dir.filePath("データ.bin")));
    EXPECT_EQ(evaluate(port, "FileRead(" + path + ")").result, "{128,0,127}");
}

TEST(HostFunctions, SendDataWritesOrAsksForASendTo)
{
    RecordingPort port;
    // The record for a wrong count of arguments or for nil data.
    const auto warning = "StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (SendData)";
    const struct
    {
        std::string expression;
        std::vector<std::string> records;
        std::vector<ByteBuffer> writes;
        int sendToTarget; // 0: no send-to request
    } cases[] = {
        {"SendData({0x41, 0x42})", {"send 41 42"}, {ByteBuffer("AB")}, 0},
        {"SendData('A\\0B')", {"send 41"}, {ByteBuffer("A")}, 0},
        {"SendData(65)", {"send 36 35"}, {ByteBuffer("65")}, 0},
        {"SendData({1}, 7)", {"send 01"}, {bytesOf({1})}, 0},
        {"SendData({1}, -1)", {"send 01"}, {bytesOf({1})}, 0},
        {"SendData({1}, 'x')", {"send 01"}, {bytesOf({1})}, 0},
        {"SendData({1}, 1)", {}, {}, 1},
        {"SendData({1}, '2')", {}, {}, 2},
        {"SendData({1}, 2.9)", {}, {}, 2},
        {"SendData({})", {}, {}, 0},
        {"SendData('')", {}, {}, 0},
        {"SendData({}, 1)", {}, {}, 0},
        {"SendData(nil)", {warning}, {}, 0},
        {"SendData()", {warning}, {}, 0},
        {"SendData({1}, 2, 3)", {warning}, {}, 0},
    };
    // Each row expects only its own writes and send-to requests. A second argument of 1 or 2 after
    // conversion ('2' and 2.9 both give 2) asks for a send-to with that target instead of a write.
    // Other values, such as 7, -1 or 'x', write to the port itself. Empty data sends nothing and
    // asks for nothing, even with target 1. A number is sent as its text: 65 sends 36 35.
    for (const auto& c : cases) {
        const auto evaluation = evaluate(port, c.expression);
        EXPECT_EQ(evaluation.result, "none") << c.expression;
        EXPECT_EQ(evaluation.records, c.records) << c.expression;
        EXPECT_EQ(port.writes(), c.writes) << c.expression;
        const auto sendTos = port.sendTos();
        // Every send-to request here carries port 0, sub-id 0 and the data {1}.
        ASSERT_EQ(sendTos.size(), c.sendToTarget ? 1u : 0u) << c.expression;
        if (c.sendToTarget) {
            EXPECT_EQ(sendTos[0].target, c.sendToTarget);
            EXPECT_EQ(sendTos[0].port, 0);
            EXPECT_EQ(sendTos[0].subId, 0);
            EXPECT_EQ(sendTos[0].data, bytesOf({1}));
        }
    }
    // A failed write is logged with its error and the script goes on.
    port.failWrites(EIO);
    // The function returns 'after' only if the script goes on past the failed write.
    const auto failed = evaluate(port, "(function() SendData({1}) return 'after' end)()");
    EXPECT_EQ(failed.result, "after");
    EXPECT_EQ(failed.records, (std::vector<std::string>{"send 01", "StatusWriteError "}));
    // The write-error record, second in the port's list, carries EIO in its error field and no
    // data, which is why its line ends right after the code's name.
    ASSERT_EQ(port.records().size(), 3u);
    EXPECT_EQ(port.records()[1].error, EIO);
    EXPECT_TRUE(port.records()[1].data.isEmpty());
}

TEST(HostFunctions, TimerFunctionsCheckTheirArguments)
{
    RecordingPort port;
    // The period must be at least 1: zero, negatives, 0.5 and the NaN from 0/0 all give
    // kTimerBadPeriod. With one argument, that argument is the period. With two, the second is, so
    // SetTimer(1, 0.5) fails on 0.5. Four arguments give 1 and a non-number gives 2. KillTimer
    // takes none or one.
    checkCases(
        {
            {"SetTimer()", "1"},
            {"SetTimer(1, 2, 3, 4)", "1"},
            {"SetTimer('x')", "2"},
            {"SetTimer(0, 100, {})", "2"},
            {"SetTimer(0)", std::to_string(kTimerBadPeriod)},
            {"SetTimer(-5)", std::to_string(kTimerBadPeriod)},
            {"SetTimer(1, 0.5)", std::to_string(kTimerBadPeriod)},
            {"SetTimer(0/0)", std::to_string(kTimerBadPeriod)},
            {"SetTimer(100000)", "0"},
            {"SetTimer(1, 100000, 1)", "0"},
            {"KillTimer()", "0"},
            {"KillTimer(1)", "0"},
            {"KillTimer(1, 2)", "1"},
            {"KillTimer('x')", "2"},
            {"KillTimer({})", "2"},
        },
        port);
}

TEST(HostFunctions, ConnectionFunctionsDoNothingAtTheTopLevel)
{
    // The connection's context is stored after the top level has run: until then Logput,
    // SendData and Disconnect do nothing and the timers answer kNoConnectionYet. The other
    // functions already work.
    RecordingPort port;
    // 'E' is 69, the value the top-level GetEditorData reads.
    port.setEditor(ByteBuffer("E"));
    ScriptHost host(port, testConfig());
    const auto script = R"lua(
        Logput(1, "top")
        SendData({1})
        Disconnect()
        timerResult = SetTimer(100) .. "," .. KillTimer()
        editor = GetEditorData()[1]
        SetEditorData({0x31})
        function OnConnected() Logput(1, timerResult .. "," .. editor) end
    )lua";
    // The single record is OnConnected's. It shows that both timer calls at the top level answered
    // 4 and that the editor's first byte was 69, while Logput 'top' left no record.
    ASSERT_FALSE(host.start(scriptBytes(script)));
    EXPECT_EQ(recordLines(port.records()),
              (std::vector<std::string>{"StatusScriptInformation 4,4,69"}));
    EXPECT_TRUE(port.writes().empty());
    // Disconnect at the top level asked for no disconnect.
    EXPECT_FALSE(host.checkDisconnect());
    EXPECT_FALSE(host.context().isTimerRunning(0));
    // SetEditorData does work at the top level: 0x31 is '1'.
    EXPECT_EQ(port.editor(), ByteBuffer("1"));
}
