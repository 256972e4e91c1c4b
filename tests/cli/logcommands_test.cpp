/*
 * Runs the quellmar binary's "log" commands (show, export, find) end to end and checks their exit
 * codes, standard output and standard error. Each test writes its log files through the library
 * (LogStore, WriteLogFile, serializeLogRecord) into a temporary folder. Exports are compared byte
 * for byte with what ExportCsv and ExportText write for the same store. The cases expect exit 2
 * for unreadable input, bad usage or an output that is not a regular file, and exit 1 for a log
 * with no records.
 */
#include "log/logfile.h"
#include "log/logstore.h"
#include "log/statuscodes.h"
#include "platform/codepage.h"
#include "settings/commset.h"
#include "settings/setfile.h"

#include "support/oddpaths.h"
#include "support/programrun.h"
#include "support/ptymaster.h"
#include "support/testfiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quellmar;
using quellmar::test::ProgramRun;
using quellmar::test::readAll;
using quellmar::test::runQuellmar;

namespace {

LogRecord record(int port, int kind, const QByteArray& data, int subId = 0, int code = 0)
{
    // Every record gets the same time, so the rows differ only in their port, kind, code and data;
    // the output shows that time as 14:37:05.123, or as 2015/03/07 14:37:05.123 with a date
    // format.
    LogRecord r;
    r.port = port;
    r.kind = kind;
    r.subId = subId;
    r.code = code;
    r.data = data;
    r.time = {2015, 3, 6, 7, 14, 37, 5, 123}; // Saturday 7 March
    return r;
}

struct LogCommandFixture : ::testing::Test
{
    QTemporaryDir dir;
    CommSet defaults;
    // It is initialised from dir, so dir has to stay declared above it to be constructed first.
    QString logPath = dir.filePath(QStringLiteral("log.vkl"));

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A message, a send, a record of an unknown port and kind, a receive of Port 2.
    void writeSampleLog()
    {
        LogStore store{defaults};
        store.AddLog(record(0, 0, {}, 0, StatusStarted), false);
        store.AddLog(record(0, 1, "ABC"), false);
        // Port 5 and kind 7 give this record no row, but it still takes the number 0003.
        store.AddLog(record(5, 7, "??"), false);
        store.AddLog(record(1, 2, {}, 3), false);
        ASSERT_TRUE(WriteLogFile(store, logPath));
    }
};

} // namespace

TEST_F(LogCommandFixture, ShowPrintsTheRowsOfTheLogView)
{
    writeSampleLog();
    const ProgramRun run = runQuellmar({"log", "show", logPath});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The record of unknown port and kind has no row, yet rows keep their numbers (0001, 0002,
    // 0004). The send row shows its byte count, hex "4142 43" padded to 40 columns (7 + 33) and
    // its text padded to 16. Port 2 appears as "2", with subId 3 as "(3)". An empty receive has
    // only blank columns.
    const QString expected = QString::fromUtf8("0001\t1:(-)\t14:37:05.123\tシリアル処理開始\n") +
                             "0002\t1:(-)\t14:37:05.123\tSend:0003:4142 43" + QString(33, ' ') +
                             ":[ABC" + QString(13, ' ') + "]\n" +
                             "0004\t2:(3)\t14:37:05.123\tRecv:0000:" + QString(40, ' ') + ":[" +
                             QString(16, ' ') + "]\n";
    EXPECT_EQ(run.outText().toStdString(), expected.toStdString());
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST_F(LogCommandFixture, ExportWritesWhatTheLibraryWrites)
{
    writeSampleLog();
    LogStore store{defaults};
    ASSERT_TRUE(ReadLogFile(store, logPath));
    // The library's own export of the same store is the reference that the command's output must
    // equal byte for byte.
    ASSERT_TRUE(ExportCsv(store, path("expected.csv")));
    ASSERT_TRUE(ExportText(store, path("expected.txt")));

    EXPECT_EQ(runQuellmar({"log", "export", logPath, "--csv", path("out.csv")}).exitCode, 0);
    // The log path may come after the output option as well as before it.
    EXPECT_EQ(runQuellmar({"log", "export", "--text", path("out.txt"), logPath}).exitCode, 0);
    EXPECT_EQ(readAll(path("out.csv")), readAll(path("expected.csv")));
    EXPECT_EQ(readAll(path("out.txt")), readAll(path("expected.txt")));
    EXPECT_TRUE(readAll(path("out.csv")).startsWith("No,"));
}

TEST_F(LogCommandFixture, UnreadableFilesExitWith2AndSayWhy)
{
    writeSampleLog();
    QByteArray damaged = readAll(logPath);
    // 32 + 4 + 56 = 92, the offset that the message names for entry 2. Four bytes of length and
    // the four bytes of "rest" follow, so the message finds 4 bytes left for a far longer entry.
    const qsizetype secondEntry = 32 + 4 + 56;
    damaged = damaged.left(secondEntry) + QByteArray::fromHex("F0FFFFFF") + "rest";
    QFile file(path("damaged.vkl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    QFile text(path("notalog.vkl"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a log file at all, just some text");
    text.close();

    const struct
    {
        QString path;
        const char* message;
        int rows;
    } cases[] = {
        {path("missing.vkl"), "cannot open the file", 0},
        {path("notalog.vkl"), "the format mark is not 100", 0},
        {path("damaged.vkl"),
         "entry 2 at offset 92: entry length 4294967280 is longer than the 4 bytes left", 1},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runQuellmar({"log", "show", c.path});
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_TRUE(run.err.contains("cannot read " + c.path)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_EQ(run.outText().count('\n'), c.rows) << c.message;
        const ProgramRun exported = runQuellmar({"log", "export", c.path, "--csv", path("x.csv")});
        EXPECT_EQ(exported.exitCode, 2) << c.message;
        EXPECT_EQ(QFile::exists(path("x.csv")), c.rows > 0) << c.message;
        QFile::remove(path("x.csv"));
    }
}

// From a pipe nothing tells how much follows: a length above the largest record the program
// writes is refused at once, with its offset, instead of being read.
TEST_F(LogCommandFixture, ALengthNoRecordCanHaveIsRefusedFromAPipe)
{
    writeSampleLog();
    // Nothing follows the length. Read through /dev/stdin, the program cannot know how many bytes
    // are left, so the message compares the length with the largest record instead.
    const QByteArray log = readAll(logPath).left(32 + 4 + 56) + QByteArray::fromHex("FFFFFFFF");
    QProcess show;
    show.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
               {QStringLiteral("log"), QStringLiteral("show"), QStringLiteral("/dev/stdin")});
    ASSERT_TRUE(show.waitForStarted(10000));
    show.write(log);
    show.closeWriteChannel();
    ASSERT_TRUE(show.waitForFinished(10000));
    EXPECT_EQ(show.exitCode(), 2);
    const QString err = QString::fromUtf8(show.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("entry 2 at offset 92: entry length 4294967295 is "
                                            "longer than the 2147483703 bytes of the largest "
                                            "record the program writes")))
        << err.toStdString();
    // The first entry is still printed before the refusal.
    EXPECT_EQ(QString::fromUtf8(show.readAllStandardOutput()).count(u'\n'), 1);
}

TEST_F(LogCommandFixture, BadUsageExitsWith2)
{
    writeSampleLog();
    // In order: no subcommand, an unknown subcommand, no log path, an export option given to show,
    // --set without a file, export without an output, two outputs, a port other than 1 and 2, and
    // two log paths.
    const QStringList cases[] = {
        {"log"},
        {"log", "list", logPath},
        {"log", "show"},
        {"log", "show", logPath, "--csv", path("x.csv")},
        {"log", "show", logPath, "--set"},
        {"log", "export", logPath},
        {"log", "export", logPath, "--csv", path("a"), "--text", path("b")},
        {"log", "show", logPath, "--port", "3"},
        {"log", "show", logPath, "/dev/stdin"},
    };
    for (const QStringList& args : cases) {
        const ProgramRun run = runQuellmar(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("usage:")) << args.join(' ').toStdString();
        // A usage error prints nothing to standard output.
        EXPECT_TRUE(run.outText().isEmpty());
    }
}

TEST_F(LogCommandFixture, AnEmptyLogExportsNothing)
{
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file of 32 bytes with no entries: show prints no rows, and export exits with 1 without
    // making the output file.
    file.write(QByteArray::fromHex("64") + QByteArray(31, '\0'));
    file.close();
    EXPECT_EQ(runQuellmar({"log", "show", logPath}).outText(), "");
    const ProgramRun run = runQuellmar({"log", "export", logPath, "--text", path("x.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("holds no log records")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.txt")));
}

TEST_F(LogCommandFixture, TheNewest9999RecordsAreUsed)
{
    LogStore store{defaults};
    // The store is raised to 9999 records so that the file holds exactly that many before two more
    // entries are appended raw.
    store.setMaxLog(9999);
    for (int i = 0; i < 9999; ++i)
        store.AddLog(record(0, 1, "x"), false);
    ASSERT_TRUE(WriteLogFile(store, logPath));
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::Append));
    for (int i = 0; i < 2; ++i) {
        file.write(QByteArray::fromHex("39000000") + serializeLogRecord(record(1, 2, "y")));
    }
    file.close();
    // The file now holds 10001 records. The first two are dropped, so the first row is 0003, and
    // the two appended port 2 records are expected as 0001 and 0002. The drop is named on standard
    // error.
    const ProgramRun run = runQuellmar({"log", "show", logPath});
    EXPECT_EQ(run.exitCode, 0);
    const QStringList lines = run.outText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9999);
    EXPECT_TRUE(lines[0].startsWith("0003\t1:(-)")) << lines[0].toStdString();
    EXPECT_TRUE(lines[9997].startsWith("0001\t2:(-)")) << lines[9997].toStdString();
    EXPECT_TRUE(lines[9998].startsWith("0002\t2:(-)")) << lines[9998].toStdString();
    EXPECT_TRUE(run.err.contains("only the newest 9999 are used")) << run.err.toStdString();
}

TEST_F(LogCommandFixture, ASetFileDecidesTheRowsAndTheExport)
{
    writeSampleLog();
    CommSet set;
    set.dateFormat = 0;
    set.ports[0].logShow[0] = 0; // no messages of Port 1
    set.ports[0].logShow[1] = 3; // sends with the byte count only
    ASSERT_TRUE(writeCommSetFile(set, path("display.vkr")));

    const ProgramRun run = runQuellmar({"log", "show", logPath, "--set", path("display.vkr")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Port 1 messages are hidden, so row 0001 is gone. The send shows only its byte count,
    // "Send:0003". Date format 0 puts the date in front of the time.
    const QString expected = "0002\t1:(-)\t2015/03/07 14:37:05.123\tSend:0003\n"
                             "0004\t2:(3)\t2015/03/07 14:37:05.123\tRecv:0000:" +
                             QString(40, ' ') + ":[" + QString(16, ' ') + "]\n";
    EXPECT_EQ(run.outText().toStdString(), expected.toStdString());

    // The reference export is made with the same set, so --set has to reach the export as well as
    // show.
    LogStore store{set};
    ASSERT_TRUE(ReadLogFile(store, logPath));
    ASSERT_TRUE(ExportCsv(store, path("expected.csv")));
    EXPECT_EQ(runQuellmar({"log", "export", logPath, "--set", path("display.vkr"), "--csv",
                           path("out.csv")})
                  .exitCode,
              0);
    EXPECT_EQ(readAll(path("out.csv")), readAll(path("expected.csv")));
    EXPECT_EQ(readAll(path("out.csv")).count("\r\n"), 3); // the header and two records

    // A missing file and a log file passed as a set both fail before any row is printed.
    for (const char* bad : {"missing.vkr", "log.vkl"}) {
        const ProgramRun failed = runQuellmar({"log", "show", logPath, "--set", path(bad)});
        EXPECT_EQ(failed.exitCode, 2) << bad;
        EXPECT_TRUE(failed.err.contains("cannot read set file")) << failed.err.toStdString();
        EXPECT_TRUE(failed.outText().isEmpty()) << bad;
    }
}

// The record texts follow the window's language: Japanese for a Japanese locale or none, English
// for any other; QUELLMAR_LANG comes first. Log files stay the same in every language.
TEST_F(LogCommandFixture, RecordTextsFollowTheLanguageOfTheEnvironment)
{
    writeSampleLog();
    QTemporaryDir config; // no stored choice of the user's own settings
    // An empty config folder leaves no language stored by the user, so only the environment
    // decides.
    const QString home = QStringLiteral("XDG_CONFIG_HOME=") + config.path();
    const QStringList unset{"QUELLMAR_LANG", "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    const QString japanese = QString::fromUtf8("シリアル処理開始");
    const QString english = QStringLiteral("Serial processing started");
    const struct
    {
        QStringList environment;
        QString text;
    } cases[] = {
        {{}, japanese},
        {{"LANG=C"}, japanese},
        {{"LANG=C.UTF-8"}, japanese},
        {{"LANG=POSIX"}, japanese},
        {{"LANG=ja_JP.UTF-8"}, japanese},
        {{"LANG=en_US.UTF-8"}, english},
        {{"LANG=de_DE.UTF-8"}, english},
        {{"LANG=ja_JP.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}, english},
        {{"LC_MESSAGES=en_GB.UTF-8", "LC_ALL=ja_JP.UTF-8"}, japanese},
        {{"LANG=en_US.UTF-8", "QUELLMAR_LANG=ja"}, japanese},
        {{"LANG=C", "QUELLMAR_LANG=en"}, english},
        {{"LANG=C", "QUELLMAR_LANG=fr"}, japanese},
    };
    QByteArray firstVkl;
    for (const auto& c : cases) {
        const QStringList environment = unset + QStringList{home} + c.environment;
        const QString label = c.environment.join(' ');
        const ProgramRun shown = runQuellmar({"log", "show", logPath}, environment);
        EXPECT_EQ(shown.exitCode, 0) << label.toStdString();
        // The text of the first row is its fourth tab-separated field, the StatusStarted message.
        EXPECT_EQ(shown.outText().section('\n', 0, 0).section('\t', 3), c.text)
            << label.toStdString();

        const QString csv = path("lang.csv");
        const QString vkl = path("lang.vkl");
        ASSERT_EQ(runQuellmar({"log", "export", logPath, "--csv", csv}, environment).exitCode, 0);
        ASSERT_EQ(runQuellmar({"log", "export", logPath, "--vkl", vkl}, environment).exitCode, 0);
        // The CSV is Shift-JIS, and its "No,Port," header is expected only in English.
        const QString csvText = sjisToQString(readAll(csv));
        EXPECT_TRUE(csvText.contains(c.text)) << label.toStdString();
        EXPECT_EQ(csvText.startsWith(QStringLiteral("No,Port,")), c.text == english)
            << label.toStdString();
        // The .vkl export of the first case is the reference; every later language must give the
        // same bytes.
        if (firstVkl.isEmpty()) firstVkl = readAll(vkl);
        EXPECT_EQ(readAll(vkl), firstVkl) << label.toStdString();

        // The commands' own words stay English.
        const ProgramRun help = runQuellmar({"--help"}, environment);
        EXPECT_TRUE(help.outText().startsWith(QStringLiteral("usage: quellmar")))
            << help.outText().toStdString();
    }
}

namespace {

// Every output option of log export, alone and with a filter (which reads the file as a journal).
const QStringList kOutputOptions[] = {
    {"--vkl"},
    {"--csv"},
    {"--text", "--port", "1"},
};

} // namespace

// Nothing that waits where a log file is expected: a FIFO without a writer, a terminal,
// /dev/ptmx, a socket or a loop of links is named with what it is, at once, with exit 2.
TEST_F(LogCommandFixture, WhatIsNoFileIsRefusedWhereALogIsExpected)
{
    std::vector<test::OddPath> inputs;
    for (const test::OddPath& odd : test::makeOddPaths(dir.path(), QStringLiteral(".vkl")))
        if (!odd.kind.contains(QLatin1String("directory"))) inputs.push_back(odd);
    const test::PtyMaster pty = test::openPtyMaster();
    ASSERT_TRUE(pty.ok());
    inputs.push_back(
        {"terminal", QString::fromStdString(pty.slavePath), QStringLiteral("a character device")});
    inputs.push_back(
        {"/dev/ptmx", QStringLiteral("/dev/ptmx"), QStringLiteral("a character device")});
    for (const test::OddPath& input : inputs) {
        // Each input is tried with show, a filtered show, export and find, so every way of reading
        // has to refuse it.
        const QStringList commands[] = {
            {"log", "show", input.path},
            {"log", "show", input.path, "--kind", "sent"},
            {"log", "export", input.path, "--csv", path("out.csv")},
            {"log", "find", input.path, "41"},
        };
        for (const QStringList& args : commands) {
            const ProgramRun run = runQuellmar(args);
            const std::string name = input.label + ": " + args.join(u' ').toStdString();
            EXPECT_EQ(run.exitCode, 2) << name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(input.path)) << name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(input.kind)) << name << ": " << run.err.toStdString();
            // Nothing reaches standard output before the refusal.
            EXPECT_TRUE(run.out.isEmpty()) << name;
        }
    }
    // No command gets as far as making the export file.
    EXPECT_FALSE(QFile::exists(path("out.csv")));
}

namespace {

// Each output path is refused with what it is and exit 2, before anything is read, and stays
// what it was: no file takes its place.
void expectOutputsRefused(const QString& log, const std::vector<test::OddPath>& outputs)
{
    // An empty list would let the test pass without checking anything.
    ASSERT_FALSE(outputs.empty());
    for (const test::OddPath& out : outputs) {
        for (const QStringList& option : kOutputOptions) {
            // The node is taken before the run and compared after it, so an output that was
            // deleted and made again shows as replaced.
            const std::string node = test::nodeOf(out.path);
            // The first element is the option that takes the output path; the rest, such as
            // "--port 1", come after it.
            QStringList args{"log", "export", log, option.first(), out.path};
            args += option.mid(1);
            const ProgramRun run = runQuellmar(args);
            const std::string name = out.label + ": " + args.join(u' ').toStdString();
            EXPECT_EQ(run.exitCode, 2) << name;
            EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write %1: %1 is %2, not a regular "
                                                        "file")
                                             .arg(out.path, out.kind)))
                << name << ": " << run.err.toStdString();
            EXPECT_EQ(test::nodeOf(out.path), node) << name << ": replaced";
        }
    }
}

} // namespace

TEST_F(LogCommandFixture, AnExportReplacesNothingButARegularFile)
{
    writeSampleLog();
    expectOutputsRefused(logPath, test::makeOddPaths(dir.path(), QStringLiteral(".out")));
}

// As root a new file would replace the device itself (--vkl /dev/null would replace the system's
// /dev/null): device nodes of the test's own folder stand for them.
TEST_F(LogCommandFixture, AnExportReplacesNoDeviceNode)
{
    // Device nodes can be made only where the process is allowed to, so the test is skipped
    // elsewhere with the reason given.
    if (!test::canMakeDeviceNodes()) GTEST_SKIP() << test::kDeviceNodesNeedRoot;
    writeSampleLog();
    expectOutputsRefused(logPath, test::makeDeviceNodes(dir.path(), QStringLiteral(".out")));
}
