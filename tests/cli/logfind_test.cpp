// log find, and log show / log export over a folder of log files or several of them.

#include "log/logfile.h"
#include "log/statuscodes.h"

#include "support/logentries.h"
#include "support/oddpaths.h"
#include "support/programrun.h"
#include "support/ptymaster.h"
#include "support/testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quellmar;
using quellmar::test::ProgramRun;
using quellmar::test::readAll;
using quellmar::test::runQuellmar;

namespace {

// Builds one record for the fixture's files; only the hour and minute vary, and seconds and
// milliseconds stay zero, so its row shows a time such as 14:01:00.000.
LogRecord at(int hour, int minute, int port, int kind, const QByteArray& data, int code = 0)
{
    LogRecord r;
    r.port = port;
    r.kind = kind;
    r.code = code;
    r.data = data;
    r.time = {2026, 12, 0, 13, std::uint16_t(hour), std::uint16_t(minute), 0, 0};
    return r;
}

QByteArray entries(const std::vector<LogRecord>& records)
{
    return test::logFileEntries(records);
}

struct LogFindFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("auto"));
    // Kept so that tests can compare an export byte for byte with these entries and can cut the
    // earlier file at an entry boundary.
    QByteArray hour14, hour15; // the entries of the two files

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The ASSERTs return only from this helper; on failure the test is marked failed, but the
    // caller goes on.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The file as its writer left it an hour ago.
    static void age(const QString& path)
    {
        // QFileDevice::setFileTime works only on an open file, so the file is opened for reading
        // and writing and left unchanged.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }

    // Two hourly files of an auto-save folder; the later hour sorts first by name.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        // In time order these are journal records 1 to 5: record 1 is the start status with no
        // data, records 2 and 3 are at 14:01 and 14:02, and records 4 and 5 come from the 15
        // o'clock file.
        hour14 = entries({at(14, 0, 0, 0, {}, StatusStarted), at(14, 1, 0, 1, "\x02HELLO\x03"),
                          at(14, 2, 1, 2, "\x15NAK")});
        hour15 = entries({at(15, 0, 1, 1, "\x02nak\x03"), at(15, 30, 0, 2, "\x06")});
        // The 14 o'clock file is named with "b" and the 15 o'clock file with "a", so reading by
        // name would give the wrong order; the tests check that the program orders records by
        // time.
        write(folder + "/b2026121314.vkl", logFileHeader() + hour14);
        write(folder + "/a2026121315.vkl", logFileHeader() + hour15);
    }
};

// The rows of the records (1-based journal positions) as log show prints them.
QString rowsOf(const QString& shown, const std::vector<int>& positions)
{
    const QStringList lines = shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString out;
    // QStringList::value gives an empty string for a position past the end. An empty list of
    // positions gives empty output, which is what a run without matches must print.
    for (const int p : positions)
        out += lines.value(p - 1) + QLatin1Char('\n');
    return out;
}

TEST_F(LogFindFixture, FindPrintsTheMatchingRowsAndExitsAsGrepDoes)
{
    const ProgramRun shown = runQuellmar({"log", "show", folder});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    ASSERT_EQ(shown.outText().count(QLatin1Char('\n')), 5);
    // Record 1 comes first even though its file sorts second by name. Port field 0 is shown as 1.
    EXPECT_TRUE(shown.outText().startsWith(QStringLiteral("0001\t1:(-)\t14:00:00.000\t")));

    struct Case
    {
        QStringList args; // after "log find"
        int exitCode;
        std::vector<int> rows;
        const char* err = ""; // part of standard error
    } cases[] = {
        {{folder, "4e414b"}, 0, {3}},
        {{folder, "02 ?? ?? ?? ?? ?? 03"}, 0, {2}},
        {{folder, "02 ?? ?? ?? 03"}, 0, {4}},
        {{folder, "\"nak\""}, 0, {4}},  // the reply rules' language
        {{folder, "15 * 4B"}, 0, {3}},  //
        {{folder, "02 6E/DF"}, 0, {4}}, // a masked byte: n or N
        {{folder, "--text", "nak"}, 0, {4}},
        {{folder, "--text", "nak", "--ignore-case"}, 0, {3, 4}},
        {{folder, "--text", "NAK", "--ignore-case", "--port", "2"}, 0, {3, 4}},
        {{folder, "--text", "NAK", "--ignore-case", "--port", "1"}, 1, {}},
        {{folder, "--text", "シリアル", "--kind", "events"}, 0, {1}},
        {{folder, "??", "--kind", "sent", "--kind", "received", "--from", "2026-12-13 14:02"},
         0,
         {3, 4, 5}},
        {{folder, "??", "--to", "2026/12/13 14:01:00.000"}, 0, {2}},
        {{folder, "4e414b", "--port", "2", "--kind", "sent"}, 1, {}},
        {{folder, "07"}, 1, {}},
        {{folder, "4e4"}, 2, {}, "odd number of hex digits"},
        {{folder, "zz"}, 2, {}, "\"zz\": at character 1, expected a hex byte"},
        {{folder, "4?"}, 2, {}, "neither a hex byte nor ??"},
        {{folder, "\"nak"}, 2, {}, "at character 5, expected a closing quote"},
        {{folder}, 2, {}, "missing the bytes"},
        {{folder, "06", "--from", "yesterday"}, 2, {}, "is not a time"},
        {{folder, "06", "--port", "3"}, 2, {}, "--port takes 1 or 2"},
        {{folder, "06", "--ignore-case"}, 2, {}, "--ignore-case goes with --text"},
        {{path("nothing"), "06"}, 2, {}, "no such file or folder"},
        {{"/dev/null", "06"}, 2, {}, "not a file nor a folder"},
    };
    // Each expected output is cut from the full `log show` output, so `log find` must print the
    // same rows, with the same journal numbers, as `log show`. Exit 1 means nothing matched and 2
    // means an error.
    for (const Case& c : cases) {
        const ProgramRun run = runQuellmar(QStringList{"log", "find"} + c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err.toStdString();
        EXPECT_EQ(run.outText(), rowsOf(shown.outText(), c.rows)) << name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err)))
            << name << ": " << run.err.toStdString();
    }
}

TEST_F(LogFindFixture, ADamagedFileIsNamedAndTheRestIsStillUsed)
{
    // The earlier file breaks after its second record.
    const qsizetype cut =
        32 + entries({at(14, 0, 0, 0, {}, StatusStarted), at(14, 1, 0, 1, "\x02HELLO\x03")}).size();
    // Four zero bytes go in at the cut, and the third entry follows them. The reader therefore
    // sees entry 3 with length 0 at offset `cut` and stops reading that file. Record 3 is never
    // read, and the one match left is record 4 in the later file.
    const QByteArray damaged = (logFileHeader() + hour14).left(cut) + QByteArray(4, '\0');
    write(folder + "/b2026121314.vkl", damaged + hour14.mid(cut - 32));
    const QString damagedPath = folder + "/b2026121314.vkl";

    const ProgramRun found = runQuellmar({"log", "find", folder, "--text", "nak", "--ignore-case"});
    EXPECT_EQ(found.exitCode, 2);
    EXPECT_EQ(found.outText().count(QLatin1Char('\n')), 1); // the later file's record
    EXPECT_TRUE(found.err.contains(damagedPath + QStringLiteral(": entry 3 at offset %1: entry "
                                                                "length 0")
                                                     .arg(cut)))
        << found.err.toStdString();
    const ProgramRun shown = runQuellmar({"log", "show", folder});
    EXPECT_EQ(shown.exitCode, 2);
    // Four rows: records 1 and 2 from before the break, plus both records of the later file.
    EXPECT_EQ(shown.outText().count(QLatin1Char('\n')), 4);
}

TEST_F(LogFindFixture, ExportsOfAFolderAreTheRecordsOfTheFilesInTimeOrder)
{
    // As a log file: the entries of both files, byte for byte, in time order.
    ASSERT_EQ(runQuellmar({"log", "export", folder, "--vkl", path("all.vkl")}).exitCode, 0);
    // One header, then the entries copied unchanged and put in time order rather than name order.
    EXPECT_EQ(readAll(path("all.vkl")), logFileHeader() + hour14 + hour15);
    // The CSV and text of the folder are those of that one file.
    for (const char* option : {"--csv", "--text"}) {
        ASSERT_EQ(runQuellmar({"log", "export", folder, option, path("folder.out")}).exitCode, 0);
        ASSERT_EQ(
            runQuellmar({"log", "export", path("all.vkl"), option, path("file.out")}).exitCode, 0);
        EXPECT_EQ(readAll(path("folder.out")), readAll(path("file.out"))) << option;
    }
    // A filter keeps its records' journal numbers; several files read as the folder does.
    const ProgramRun port2 = runQuellmar(
        {"log", "show", folder + "/a2026121315.vkl", folder + "/b2026121314.vkl", "--port", "2"});
    // The files are given later-hour first, yet the rows keep journal numbers 3 and 4, the
    // positions they have in the time-ordered whole.
    EXPECT_EQ(port2.exitCode, 0);
    const QStringList lines = port2.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0003\t2:(-)")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0004\t2:(-)")));
    // Nothing left to export writes nothing.
    const ProgramRun none = runQuellmar(
        {"log", "export", folder, "--kind", "events", "--port", "2", "--csv", path("none.csv")});
    // No record is both an event and on port 2, so the result is exit 1 and no CSV file is
    // created.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(QFile::exists(path("none.csv")));
}

// What a folder holds that cannot be read in full is named, the rest is still used, and the
// command exits 2 as `log show` of that file alone does. A file at rest that ends inside a
// record is damaged, whether or not it is the newest.
TEST_F(LogFindFixture, NothingInAFolderIsLeftOutInSilence)
{
    const QByteArray whole = logFileHeader() + entries({at(16, 0, 0, 2, "\x06")});
    QByteArray longer = whole;
    // This raises the length field of the first entry, which sits right after the 32-byte header,
    // by one. The entry is 57 bytes, so the field now claims 58.
    writeLe32(longer.data() + 32, readLe32(longer.constData() + 32) + 1); // one byte too long
    // Opened before the cases because the terminal link captures it by reference. The slave path
    // must exist while that case runs.
    const test::PtyMaster pty = test::openPtyMaster();
    ASSERT_TRUE(pty.ok());
    struct Case
    {
        const char* name;
        QString entry;                            // in the folder
        std::function<bool(const QString&)> make; // false when it cannot be made here
        const char* reason;
    } cases[] = {
        {"a length one byte too long", folder + "/c16.vkl",
         [&](const QString& p) {
             write(p, longer);
             age(p);
             return true;
         },
         "entry 1 at offset 32: entry length 58 is longer than the 57 bytes left"},
        {"ten bytes", folder + "/c16.vkl",
         [&](const QString& p) {
             write(p, "0123456789");
             age(p);
             return true;
         },
         "not a log file: shorter than its 32-byte header"},
        {"an empty file", folder + "/c16.vkl",
         [&](const QString& p) {
             write(p, {});
             age(p);
             return true;
         },
         "not a log file: shorter than its 32-byte header"},
        {"a file that cannot be read", folder + "/c16.vkl",
         [&](const QString& p) {
             // This case counts as made only when the helper returns the same path as the entry.
             return test::makeUnreadableFile(folder, QStringLiteral("c16.vkl")) == p;
         },
         "cannot open the file (Permission denied)"},
        {"a link to a terminal", folder + "/c16.vkl",
         [&](const QString& p) {
             return ::symlink(pty.slavePath.c_str(), QFile::encodeName(p).constData()) == 0;
         },
         "a character device, not a regular file"},
        {"a FIFO", folder + "/c16.vkl",
         [&](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         "a FIFO, not a regular file"},
        {"a link to nothing", folder + "/c16.vkl",
         [&](const QString& p) {
             // A relative target that resolves inside the folder and does not exist there.
             return ::symlink("gone.vkl", QFile::encodeName(p).constData()) == 0;
         },
         "cannot open the file (No such file or directory)"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left. For a link, only the link is removed.
        QFile::remove(c.entry);
        // A case that cannot be built fails the test instead of being skipped, so no reason goes
        // untested.
        if (!c.make(c.entry)) {
            ADD_FAILURE() << c.name << ": cannot be made here";
            continue;
        }
        const ProgramRun alone = runQuellmar({"log", "show", c.entry});
        EXPECT_EQ(alone.exitCode, 2) << c.name << ": " << alone.err.toStdString();
        const QStringList commands[] = {
            {"log", "show", folder},
            {"log", "find", folder, "4e414b"}, // a record matches
            {"log", "export", folder, "--csv", path("all.csv")},
        };
        for (const QStringList& args : commands) {
            const ProgramRun run = runQuellmar(args);
            const std::string name = std::string(c.name) + ": " + args.join(u' ').toStdString();
            // Each folder command must exit as `log show` of the bad entry alone does, which is 2,
            // and must name that entry.
            EXPECT_EQ(run.exitCode, alone.exitCode) << name << ": " << run.err.toStdString();
            EXPECT_TRUE(
                run.err.contains(c.entry + QStringLiteral(": ") + QString::fromUtf8(c.reason)))
                << name << ": " << run.err.toStdString();
        }
        // The good files still give all five rows, and the bad entry adds none, even in the
        // overlong-length case whose file has one entry.
        EXPECT_EQ(runQuellmar({"log", "show", folder}).outText().count(u'\n'), 5) << c.name;
        QFile::remove(c.entry);
    }
    // Export wrote the readable records even though it exited with 2.
    EXPECT_TRUE(QFile::exists(path("all.csv")));
}

// A folder without log files is bad input for every command; a file too short for a log is
// one for log find too.
TEST_F(LogFindFixture, NoLogToReadIsAnError)
{
    ASSERT_TRUE(QDir().mkpath(path("empty")));
    write(path("ten.vkl"), "0123456789");
    // Aged like the folder test's short files, so the size check, not the file's age, decides.
    age(path("ten.vkl"));
    const struct
    {
        QStringList args;
        QString err;
    } cases[] = {
        {{"log", "show", path("empty")}, path("empty") + " holds no log files (*.vkl)"},
        {{"log", "find", path("empty"), "06"}, path("empty") + " holds no log files (*.vkl)"},
        {{"log", "export", path("empty"), "--vkl", path("x.vkl")},
         path("empty") + " holds no log files (*.vkl)"},
        {{"log", "find", path("ten.vkl"), "06"}, "shorter than its 32-byte header"},
        {{"log", "show", path("ten.vkl")}, "shorter than its 32-byte header"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runQuellmar(c.args);
        // A folder without *.vkl files, or a lone file shorter than a header, ends with exit 2 and
        // prints no rows.
        EXPECT_EQ(run.exitCode, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.args.join(u' ').toStdString();
    }
    // The failed export creates no output file.
    EXPECT_FALSE(QFile::exists(path("x.vkl")));
}

} // namespace
