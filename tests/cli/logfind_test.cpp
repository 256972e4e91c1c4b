// log find, and log show / log export over a folder of log files or several of them.

#include "log/logfile.h"
#include "log/statuscodes.h"

#include "support/logentries.h"
#include "support/programrun.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace quellmar;
using quellmar::test::ProgramRun;
using quellmar::test::readAll;
using quellmar::test::runQuellmar;

namespace {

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
    QByteArray hour14, hour15; // the entries of the two files

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Two hourly files of an auto-save folder; the later hour sorts first by name.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        hour14 = entries({at(14, 0, 0, 0, {}, StatusStarted), at(14, 1, 0, 1, "\x02HELLO\x03"),
                          at(14, 2, 1, 2, "\x15NAK")});
        hour15 = entries({at(15, 0, 1, 1, "\x02nak\x03"), at(15, 30, 0, 2, "\x06")});
        write(folder + "/b2026121314.vkl", logFileHeader() + hour14);
        write(folder + "/a2026121315.vkl", logFileHeader() + hour15);
    }
};

// The rows of the records (1-based journal positions) as log show prints them.
QString rowsOf(const QString& shown, const std::vector<int>& positions)
{
    const QStringList lines = shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString out;
    for (const int p : positions)
        out += lines.value(p - 1) + QLatin1Char('\n');
    return out;
}

TEST_F(LogFindFixture, FindPrintsTheMatchingRowsAndExitsAsGrepDoes)
{
    const ProgramRun shown = runQuellmar({"log", "show", folder});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    ASSERT_EQ(shown.outText().count(QLatin1Char('\n')), 5);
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
    EXPECT_EQ(shown.outText().count(QLatin1Char('\n')), 4);
}

TEST_F(LogFindFixture, ExportsOfAFolderAreTheRecordsOfTheFilesInTimeOrder)
{
    // As a log file: the entries of both files, byte for byte, in time order.
    ASSERT_EQ(runQuellmar({"log", "export", folder, "--vkl", path("all.vkl")}).exitCode, 0);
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
    EXPECT_EQ(port2.exitCode, 0);
    const QStringList lines = port2.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0003\t2:(-)")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0004\t2:(-)")));
    // Nothing left to export writes nothing.
    const ProgramRun none = runQuellmar(
        {"log", "export", folder, "--kind", "events", "--port", "2", "--csv", path("none.csv")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(QFile::exists(path("none.csv")));
}

} // namespace
