#include "log/journal.h"
#include "log/logfile.h"
#include "logtestutil.h"
#include "support/logentries.h"
#include "support/oddpaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// A received record of Port 1 at 14:mm:ss of the test day, its data saying where it is from.
LogRecord at(int minute, int second, const QByteArray& data)
{
    LogRecord r = dataRecord(0, 2, data);
    r.time = timeOf(2015, 3, 7, 14, minute, second, 0);
    return r;
}

QByteArray entry(const LogRecord& r)
{
    return test::logFileEntries({r});
}

QByteArray logBytes(const std::vector<LogRecord>& records)
{
    QByteArray out = logFileHeader();
    for (const LogRecord& r : records)
        out += entry(r);
    return out;
}

struct JournalFixture : ::testing::Test
{
    QTemporaryDir dir;

    // The file as a writer left it an hour ago.
    static void age(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    // A folder of two good files around `odd`: every odd path is a fault naming it and what it
    // is, the good files are read whole, and nothing waits on what is no file.
    void expectNamed(const std::vector<test::OddPath>& odd)
    {
        ASSERT_FALSE(odd.empty());
        write("1.vkl", logBytes({at(0, 0, "first")}));
        write("9.vkl", logBytes({at(30, 0, "last")}));
        Journal journal({dir.path()});
        ASSERT_TRUE(journal.open());
        journal.index();
        EXPECT_EQ(datas(journal), (QList<QByteArray>{"first", "last"}));
        // A link and the entry it names are one file, named once.
        const auto node = [](const QString& path) {
            const QString canonical = QFileInfo(path).canonicalFilePath();
            return canonical.isEmpty() ? path : canonical;
        };
        QStringList named;
        for (const JournalFault& fault : journal.faults())
            named << node(fault.path);
        for (const test::OddPath& path : odd) {
            const qsizetype at = named.indexOf(node(path.path));
            ASSERT_GE(at, 0) << path.label << " is not named: " << named.join(u' ').toStdString();
            EXPECT_TRUE(describeJournalFault(journal.faults().at(at)).contains(path.kind))
                << describeJournalFault(journal.faults().at(at)).toStdString();
        }
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes, bool append = false)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The data of every record, in journal order.
    static QList<QByteArray> datas(const Journal& journal)
    {
        QList<QByteArray> out;
        for (qint64 i = 0; i < journal.recordCount(); ++i) {
            const auto r = journal.record(i);
            out << (r ? r->data : QByteArray("<missing>"));
            if (r) {
                EXPECT_EQ(r->number, i);
            }
        }
        return out;
    }
};

TEST_F(JournalFixture, AFolderReadsAsOneHistoryInTimeOrder)
{
    // The names sort the other way round from the times; other files are no part of it.
    write("b.vkl", logBytes({at(0, 1, "b1"), at(0, 2, "b2")}));
    write("a.vkl", logBytes({at(10, 0, "a1")}));
    write("c.vkl", logBytes({})); // a header only
    write("notes.txt", "not a log");
    Journal journal({dir.path()});
    ASSERT_TRUE(journal.open());
    journal.index();
    EXPECT_EQ(datas(journal), (QList<QByteArray>{"b1", "b2", "a1"}));
    EXPECT_TRUE(journal.faults().isEmpty());
    EXPECT_TRUE(journal.isIndexed());
    EXPECT_EQ(journal.bytesIndexed(), journal.bytesTotal());
    EXPECT_EQ(journal.positionOfTime(timeOf(2015, 3, 7, 14, 0, 2, 0)), 1);
    EXPECT_EQ(journal.positionOfTime(timeOf(2015, 3, 7, 14, 5, 0, 0)), 2);
    EXPECT_EQ(journal.positionOfTime(timeOf(2015, 3, 7, 15, 0, 0, 0)), 3);

    // Files given one by one, the same file twice: the same history.
    Journal listed({path("a.vkl"), path("b.vkl"), path("a.vkl")});
    ASSERT_TRUE(listed.open());
    listed.index();
    EXPECT_EQ(datas(listed), (QList<QByteArray>{"b1", "b2", "a1"}));

    Journal missing({path("nothing.vkl")});
    QString problem;
    EXPECT_FALSE(missing.open(&problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("nothing.vkl"))) << problem.toStdString();
}

TEST_F(JournalFixture, DamageIsReportedWithFileAndOffsetAndTheRestIsRead)
{
    const QByteArray good = logBytes({at(1, 0, "f1"), at(1, 1, "f2")});
    const qint64 damageAt = good.size();
    struct Case
    {
        const char* name;
        QByteArray middle; // the file between two good ones
        LogFileError::Kind kind;
        qint64 offset;
        QList<QByteArray> records;
    } cases[] = {
        {"zero length",
         good + QByteArray(4, '\0') + entry(at(1, 0, "lost")),
         LogFileError::ZeroLength,
         damageAt,
         {"f1", "f2"}},
        {"length below a record",
         good + hex("14000000") + QByteArray(20, 'x'),
         LogFileError::LengthTooShort,
         damageAt,
         {"f1", "f2"}},
        {"truncated entry",
         good + entry(at(1, 0, "cut")).left(30),
         LogFileError::LengthPastEnd,
         damageAt,
         {"f1", "f2"}},
        {"ends inside a length",
         good + "\x01\x02",
         LogFileError::ShortLength,
         damageAt,
         {"f1", "f2"}},
        {"not a log file", "plain text of some other program", LogFileError::WrongMark, 0, {}},
        {"short header", "\x64", LogFileError::ShortHeader, 0, {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const auto put = [&folder](const char* name, const QByteArray& bytes) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        put("1.vkl", logBytes({at(0, 0, "first")}));
        put("2.vkl", c.middle);
        put("3.vkl", logBytes({at(30, 0, "last")}));
        Journal journal(
            {folder.filePath("1.vkl"), folder.filePath("2.vkl"), folder.filePath("3.vkl")});
        ASSERT_TRUE(journal.open());
        journal.index();
        QList<QByteArray> expected{"first"};
        expected += c.records;
        expected += "last";
        if (c.records.isEmpty()) expected = {"first", "last"};
        EXPECT_EQ(datas(journal), expected) << c.name;
        ASSERT_EQ(journal.faults().size(), 1) << c.name;
        const JournalFault fault = journal.faults().first();
        EXPECT_EQ(fault.path, folder.filePath("2.vkl")) << c.name;
        EXPECT_EQ(fault.error.kind, c.kind) << c.name;
        EXPECT_EQ(fault.error.offset, c.offset) << c.name;
        EXPECT_TRUE(describeJournalFault(fault).startsWith(folder.filePath("2.vkl") + ": "));
        EXPECT_EQ(journal.bytesIndexed(), journal.bytesTotal()) << c.name;
    }
}

TEST_F(JournalFixture, AGrowingFileIsReadToItsLastWholeRecordAndFollowed)
{
    write("2015030714.vkl", logBytes({at(0, 0, "one")}) + entry(at(0, 1, "two")).left(10));
    Journal journal({dir.path()});
    ASSERT_TRUE(journal.open());
    journal.index();
    EXPECT_EQ(datas(journal), (QList<QByteArray>{"one"}));
    EXPECT_TRUE(journal.faults().isEmpty()); // still being written: no damage
    EXPECT_EQ(journal.pendingBytes(), 10);

    // The writer finishes the record and adds one; the next hour starts a new file.
    write("2015030714.vkl", entry(at(0, 1, "two")).mid(10) + entry(at(59, 0, "three")), true);
    EXPECT_EQ(journal.follow(), 2);
    write("2015030715.vkl", logBytes({at(0, 0, "four")}).left(40)); // header and a piece
    EXPECT_EQ(journal.follow(), 0);
    write("2015030715.vkl", logBytes({at(0, 0, "four")}).mid(40), true);
    EXPECT_EQ(journal.follow(), 1);
    EXPECT_EQ(datas(journal), (QList<QByteArray>{"one", "two", "three", "four"}));
    EXPECT_TRUE(journal.faults().isEmpty());
    EXPECT_EQ(journal.pendingBytes(), 0);

    // A file left with a torn record once a newer file exists is damaged.
    write("2015030715.vkl", entry(at(1, 0, "torn")).left(20), true);
    journal.follow();
    write("2015030716.vkl", logBytes({at(0, 0, "five")}));
    journal.follow();
    EXPECT_EQ(datas(journal).last(), "five");
    ASSERT_EQ(journal.faults().size(), 1);
    EXPECT_EQ(journal.faults().first().error.kind, LogFileError::LengthPastEnd);
}

TEST_F(JournalFixture, IndexingCanBeCancelledAndResumedAndScansSpanPieces)
{
    // More than one piece of the reader, and a record longer than a piece.
    std::vector<LogRecord> records;
    for (int i = 0; i < 60000; ++i)
        records.push_back(at(i / 1000 % 60, i % 60, QByteArray::number(i).leftJustified(40, '.')));
    records.push_back(at(59, 59, QByteArray(5 << 20, 'L')));
    records.push_back(at(59, 59, "after the large one"));
    write("big.vkl", logBytes(records));

    Journal journal({path("big.vkl")});
    ASSERT_TRUE(journal.open());
    std::atomic_bool cancel{false};
    int calls = 0;
    journal.index(&cancel, [&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        if (++calls == 1) cancel = true;
    });
    const qint64 partial = journal.recordCount();
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, qint64(records.size()));
    EXPECT_FALSE(journal.isIndexed());
    cancel = false;
    journal.index(&cancel);
    ASSERT_EQ(journal.recordCount(), qint64(records.size()));
    EXPECT_TRUE(journal.isIndexed());

    qint64 expected = 59990;
    const bool all = journal.scan(
        59990, journal.recordCount(), [&](qint64 position, const char* record, qsizetype size) {
            EXPECT_EQ(position, expected++);
            const auto parsed = parseLogRecord(record, size);
            EXPECT_EQ(parsed->data, records[std::size_t(position)].data) << position;
            return true;
        });
    EXPECT_TRUE(all);
    EXPECT_EQ(expected, qint64(records.size()));
    EXPECT_EQ(journal.record(60000)->data.size(), 5 << 20);
    EXPECT_FALSE(journal.record(qint64(records.size())).has_value());
}

// A file that cannot be opened and an entry that is no regular file (a FIFO, a socket, a link to
// one or to nothing, a loop of links) are named with what they are instead of being passed over;
// folders inside the folder are no part of it.
TEST_F(JournalFixture, EveryEntryThatCannotBeReadIsNamed)
{
    std::vector<test::OddPath> odd;
    for (const test::OddPath& path : test::makeOddPaths(dir.path(), QStringLiteral(".vkl")))
        if (path.kind != QLatin1String("a directory")) odd.push_back(path);
    const QString unreadable = test::makeUnreadableFile(dir.path(), QStringLiteral("secret.vkl"));
    if (!unreadable.isEmpty())
        odd.push_back({"unreadable file", unreadable, QStringLiteral("Permission denied")});
    const QString nowhere = dir.filePath(QStringLiteral("nowhere.vkl"));
    ASSERT_EQ(::symlink("gone.vkl", QFile::encodeName(nowhere).constData()), 0);
    odd.push_back({"link to nothing", nowhere, QStringLiteral("No such file")});
    expectNamed(odd);
}

// Device nodes are named as devices and never opened: opening a terminal changes its lines, and
// reading one (or /dev/ptmx) would wait.
TEST_F(JournalFixture, DeviceNodesInAFolderAreNamedAndNotOpened)
{
    if (!test::canMakeDeviceNodes()) GTEST_SKIP() << test::kDeviceNodesNeedRoot;
    expectNamed(test::makeDeviceNodes(dir.path(), QStringLiteral(".vkl")));
}

// The newest file may end inside a record only while it changes: at rest, a piece of a record
// or of the header at its end is damage, named as in any other file.
TEST_F(JournalFixture, TheNewestFileEndsInARecordOnlyWhileItChanges)
{
    const QByteArray whole = logBytes({at(0, 0, "one"), at(0, 1, "two")});
    QByteArray lengthPastEnd = whole;
    writeLe32(lengthPastEnd.data() + 32, std::uint32_t(whole.size())); // the first length
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool atRest;
        std::optional<LogFileError::Kind> fault; // none: the rest may still come
        QList<QByteArray> records;
    } cases[] = {
        {"a torn record, just written",
         whole + entry(at(0, 2, "x")).left(20),
         false,
         {},
         {"one", "two"}},
        {"part of a header, just written", logFileHeader().left(10), false, {}, {}},
        {"a torn record at rest",
         whole + entry(at(0, 2, "x")).left(20),
         true,
         LogFileError::LengthPastEnd,
         {"one", "two"}},
        {"part of a length at rest",
         whole + "\x3c\x00",
         true,
         LogFileError::ShortLength,
         {"one", "two"}},
        {"a first length past the end at rest",
         lengthPastEnd,
         true,
         LogFileError::LengthPastEnd,
         {}},
        {"part of a header at rest", logFileHeader().left(10), true, LogFileError::ShortHeader, {}},
        {"an empty file at rest", QByteArray(), true, LogFileError::ShortHeader, {}},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QString newest = folder.filePath(QStringLiteral("2.vkl"));
        QFile file(newest);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();
        if (c.atRest) age(newest);
        Journal journal({newest});
        ASSERT_TRUE(journal.open());
        journal.index();
        EXPECT_EQ(datas(journal), c.records) << c.name;
        EXPECT_EQ(journal.hasUnfinishedRecord(), !c.fault) << c.name;
        if (!c.fault) {
            EXPECT_TRUE(journal.faults().isEmpty()) << c.name;
            EXPECT_GT(journal.pendingBytes(), 0) << c.name;
            continue;
        }
        ASSERT_EQ(journal.faults().size(), 1) << c.name;
        EXPECT_EQ(journal.faults().first().error.kind, *c.fault) << c.name;
        EXPECT_EQ(journal.pendingBytes(), 0) << c.name;
    }
}

// A reader that looks once waits for an unfinished record only until its file has rested for
// kWriterPause; then the record is damage.
TEST_F(JournalFixture, SettleEndsWithAWholeRecordOrADamagedFile)
{
    write("2.vkl", logBytes({at(0, 0, "one")}) + entry(at(0, 1, "two")).left(30));
    Journal journal({path("2.vkl")});
    ASSERT_TRUE(journal.open());
    journal.index();
    ASSERT_TRUE(journal.hasUnfinishedRecord());
    journal.settle();
    EXPECT_FALSE(journal.hasUnfinishedRecord());
    ASSERT_EQ(journal.faults().size(), 1);
    EXPECT_EQ(journal.faults().first().error.kind, LogFileError::LengthPastEnd);
    EXPECT_EQ(journal.faults().first().error.offset, logBytes({at(0, 0, "one")}).size());
    EXPECT_EQ(datas(journal), QList<QByteArray>{"one"});
}

// A folder without log files is told apart from one with empty logs.
TEST_F(JournalFixture, FoldersWithoutLogFilesAreListed)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("none")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("some")));
    write("none/notes.txt", "not a log");
    write("some/a.vkl", logBytes({}));
    Journal journal({path("none"), path("some")});
    ASSERT_TRUE(journal.open());
    EXPECT_EQ(journal.emptyFolders(), QStringList{path("none")});
    EXPECT_EQ(journal.files(), QStringList{path("some/a.vkl")});
}

} // namespace
