/*
 * Checks the automatic saving of log records into one file per time slot, where the slot and the
 * file name come from the unit, the directory, the prefix and the record's own time. Records are
 * appended to the slot's file after a header that is written once, and files with a bad header, or
 * links to anything that is not a log file, are left untouched. AutoSaveRecord saves one record
 * per call, while an AutoSaver is kept over several saves, reports errno through lastError, and
 * must notice outside changes to its file. Failures are silent, the next record tries again, and a
 * record either reaches the file whole or not at all.
 */
#include "log/logfile.h"
#include "log/logstore.h"
#include "logtestutil.h"
#include "settings/commset.h"
#include "support/filesizelimit.h"
#include "support/oddpaths.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// A receive record with the given data, timed at hour:minute and 5 seconds on one fixed day; only
// hour and minute vary, so each test picks the slot through them.
LogRecord at(int hour, int minute, const QByteArray& data)
{
    LogRecord r = dataRecord(0, KindReceive, data);
    r.time = timeOf(2015, 3, 7, hour, minute, 5, 0);
    return r;
}

struct AutoSaveFixture : ::testing::Test
{
    QTemporaryDir dir;
    // Unit 1 names each file by the hour, so the records of one hour share a file in dir, named
    // with the AUTOSAVE prefix.
    AutoSaveSettings settings{1, dir.path(), "AUTOSAVE"};

    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The slot's file name taken by a link to each path: the record is not saved ("not a log
    // file"), and neither the link nor what it names is opened or replaced.
    void expectSlotRefused(const std::vector<test::OddPath>& paths)
    {
        ASSERT_FALSE(paths.empty());
        // The file of a record at 14:00 under unit 1.
        const QString slot = file("AUTOSAVE2015030714.vkl");
        for (const test::OddPath& odd : paths) {
            // The link from the previous path is removed first, because symlink fails on a name
            // that already exists.
            QFile::remove(slot);
            ASSERT_EQ(::symlink(QFile::encodeName(odd.path).constData(),
                                QFile::encodeName(slot).constData()),
                      0);
            // Taken before the save and compared afterwards, so any change to the target shows as
            // a difference.
            const std::string node = test::nodeOf(odd.path);
            AutoSaver saver(settings);
            EXPECT_FALSE(saver.save(at(14, 0, "x"))) << odd.label;
            // lastError reports EBADMSG when the name at the slot is not a log file.
            EXPECT_EQ(saver.lastError(), EBADMSG) << odd.label;
            EXPECT_EQ(test::nodeOf(odd.path), node) << odd.label;
            EXPECT_EQ(QFile::symLinkTarget(slot), odd.path) << odd.label;
        }
    }
};

} // namespace

// At 14:37, unit 1 ends the name with the hour, 14, and unit 2 with the minute rounded down to
// ten, 1430, so 9:59 gives 0950. Units 0 and 3 give an empty path, an empty directory gives a bare
// file name, and a trailing slash adds no second one.
TEST_F(AutoSaveFixture, FileNamesFollowTheUnitAndTheRecordsOwnTime)
{
    const LocalTime t = timeOf(2015, 3, 7, 14, 37, 5, 0);
    const struct
    {
        int unit;
        QString directory;
        const char* name;
    } cases[] = {
        {1, "/logs", "/logs/AUTOSAVE2015030714.vkl"},
        {2, "/logs/", "/logs/AUTOSAVE201503071430.vkl"},
        {2, "", "AUTOSAVE201503071430.vkl"},
        {0, "/logs", ""},
        {3, "/logs", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autoSaveFilePath({c.unit, c.directory, "AUTOSAVE"}, t), c.name) << c.unit;
    EXPECT_EQ(autoSaveFilePath({2, "/l", "x"}, timeOf(2015, 3, 7, 9, 59, 0, 0)),
              "/l/x201503070950.vkl");
    EXPECT_EQ(autoSaveFilePath({1, "/l", "\x83\x8D\x83\x4F"}, t), // "ログ" in Shift-JIS
              QString::fromUtf8("/l/ログ2015030714.vkl"));
}

TEST_F(AutoSaveFixture, RecordsAppendToTheFileOfTheirSlotAndLoadBack)
{
    const struct
    {
        int unit;
        std::vector<std::pair<const char*, int>> filesAndCounts;
    } cases[] = {
        {1, {{"AUTOSAVE2015030714.vkl", 3}, {"AUTOSAVE2015030715.vkl", 1}}},
        {2,
         {{"AUTOSAVE201503071430.vkl", 1},
          {"AUTOSAVE201503071440.vkl", 2},
          {"AUTOSAVE201503071500.vkl", 1}}},
    };
    // Four records of 1 to 4 bytes: 14:39 and 14:40 fall in different ten-minute slots of the same
    // hour, and 15:00 starts a new hour, giving 3 and 1 records under unit 1 and 1, 2 and 1 under
    // unit 2.
    const std::vector<LogRecord> records = {at(14, 39, "a"), at(14, 40, "bb"), at(14, 49, "ccc"),
                                            at(15, 0, "dddd")};
    for (const auto& c : cases)
        for (const bool oneSaver : {false, true}) {
            QTemporaryDir here;
            const AutoSaveSettings unitSettings{c.unit, here.path(), "AUTOSAVE"};
            AutoSaver saver(unitSettings);
            for (const LogRecord& r : records)
                EXPECT_TRUE(oneSaver ? saver.save(r) : AutoSaveRecord(unitSettings, r));
            EXPECT_EQ(QDir(here.path()).entryList(QDir::Files).size(),
                      qsizetype(c.filesAndCounts.size()));
            qsizetype dataBytes = 0;
            for (const auto& [name, count] : c.filesAndCounts) {
                CommSet display;
                LogStore loaded{display};
                ASSERT_TRUE(ReadLogFile(loaded, here.filePath(QString::fromLatin1(name)))) << name;
                EXPECT_EQ(loaded.RecordCount(), count) << name;
                for (int i = 0; i < loaded.RecordCount(); ++i)
                    dataBytes += loaded.RecordAt(i).data.size();
            }
            // A total of 1+2+3+4 data bytes shows that every record was written exactly once
            // across the files.
            EXPECT_EQ(dataBytes, 1 + 2 + 3 + 4);
        }
}

TEST_F(AutoSaveFixture, TheFileHoldsTheHeaderAndTheEntriesOfEveryRecord)
{
    const LogRecord first = at(14, 1, "x");
    const LogRecord second = at(14, 2, "yz");
    ASSERT_TRUE(AutoSaveRecord(settings, first));
    ASSERT_TRUE(AutoSaveRecord(settings, second));
    // The file is a 32-byte header written once, then for each record a 4-byte prefix and its
    // serialized form, in the order saved.
    const QByteArray expected = hex("64000000") + QByteArray(28, '\0') + hex("39000000") +
                                serializeLogRecord(first) + hex("3A000000") +
                                serializeLogRecord(second);
    EXPECT_EQ(readAll(file("AUTOSAVE2015030714.vkl")), expected);
}

TEST_F(AutoSaveFixture, AFileWithoutAValidHeaderIsNeverAppendedTo)
{
    // A header whose first value differs, a header cut short, and an empty file: each is left byte
    // for byte as it was, and the save reports failure.
    const QByteArray contents[] = {hex("65000000") + QByteArray(28, '\0'), hex("6400"), {}};
    for (const QByteArray& bytes : contents) {
        QFile f(file("AUTOSAVE2015030714.vkl"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_FALSE(AutoSaveRecord(settings, at(14, 0, "x")));
        EXPECT_EQ(readAll(file("AUTOSAVE2015030714.vkl")), bytes);
    }
}

TEST_F(AutoSaveFixture, WhatIsNoFileAtTheSlotsNameIsNeitherOpenedNorReplaced)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("odd"));
    expectSlotRefused(test::makeOddPaths(dir.filePath("odd"), QStringLiteral(".vkl")));
}

TEST_F(AutoSaveFixture, ADeviceAtTheSlotsNameIsNeitherOpenedNorReplaced)
{
    // Making device nodes needs privileges; without them the test is skipped rather than failed.
    if (!test::canMakeDeviceNodes()) GTEST_SKIP() << test::kDeviceNodesNeedRoot;
    ASSERT_TRUE(QDir(dir.path()).mkdir("odd"));
    expectSlotRefused(test::makeDeviceNodes(dir.filePath("odd"), QStringLiteral(".vkl")));
}

TEST_F(AutoSaveFixture, FailuresAreSilentAndTheNextRecordTriesAgain)
{
    AutoSaveSettings missing = settings;
    missing.directory = dir.filePath("later");
    // The directory does not exist yet, so the save fails and creates nothing; once it exists the
    // next record is saved, and only that record ends up in the file.
    EXPECT_FALSE(AutoSaveRecord(missing, at(14, 0, "lost")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("later"));
    EXPECT_TRUE(AutoSaveRecord(missing, at(14, 1, "kept")));
    CommSet display;
    LogStore loaded{display};
    ASSERT_TRUE(ReadLogFile(loaded, missing.directory + "/AUTOSAVE2015030714.vkl"));
    ASSERT_EQ(loaded.RecordCount(), 1);
    EXPECT_EQ(loaded.RecordAt(0).data, QByteArray("kept"));

    AutoSaveSettings off = settings;
    off.unit = 0;
    // Unit 0 names no file, so nothing is written and the save reports failure.
    EXPECT_FALSE(AutoSaveRecord(off, at(14, 0, "x")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(AutoSaveFixture, TheStoreSavesLiveRecordsThroughItsHook)
{
    CommSet display;
    LogStore store{display};
    // The hook runs only for records added as live, so the record added with false never reaches
    // the file: two records are saved, the second being "live too".
    store.setLiveRecordHook([this](const LogRecord& r) { AutoSaveRecord(settings, r); });
    store.AddLog(at(14, 0, "live"), true);
    store.AddLog(at(14, 0, "loaded"), false);
    store.AddLog(at(14, 0, "live too"), true);
    LogStore loaded{display};
    ASSERT_TRUE(ReadLogFile(loaded, file("AUTOSAVE2015030714.vkl")));
    ASSERT_EQ(loaded.RecordCount(), 2);
    EXPECT_EQ(loaded.RecordAt(1).data, QByteArray("live too"));
}

TEST_F(AutoSaveFixture, ASaverReadsTheHeaderAgainOnceAnotherProgramChangedTheFile)
{
    const QString path = file("AUTOSAVE2015030714.vkl");
    const QByteArray header = hex("64000000") + QByteArray(28, '\0');
    const QByteArray wrongHeader = hex("65000000") + QByteArray(28, '\0');
    const LogRecord first = at(14, 1, "1");
    const LogRecord second = at(14, 2, "2");
    const QByteArray firstEntry = hex("39000000") + serializeLogRecord(first);
    const QByteArray secondEntry = hex("39000000") + serializeLogRecord(second);
    const auto writeFile = [](const QString& to, const QByteArray& bytes, bool append) {
        QFile f(to);
        ASSERT_TRUE(
            f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const struct
    {
        const char* change;
        std::function<void()> apply;
        bool saved;
        // Whether the second save succeeds, and the exact bytes of the file afterwards.
        QByteArray after; // the file after the second record
    } cases[] = {
        {"nothing", [] {}, true, header + firstEntry + secondEntry},
        {"replaced by a file with a wrong mark",
         [&] {
             writeFile(path + ".new", wrongHeader, false);
             ASSERT_TRUE(::rename(QFile::encodeName(path + ".new"), QFile::encodeName(path)) == 0);
         },
         false, wrongHeader},
        {"emptied in place", [&] { writeFile(path, {}, false); }, false, {}},
        {"rewritten in place with a wrong mark", [&] { writeFile(path, wrongHeader, false); },
         false, wrongHeader},
        {"removed", [&] { QFile::remove(path); }, true, header + secondEntry},
        {"appended to by someone else", [&] { writeFile(path, firstEntry, true); }, true,
         header + firstEntry + firstEntry + secondEntry},
    };
    // Each case starts with no file and a new saver whose first save creates the file; the change
    // then happens outside the saver. A removed file is made anew with a header, a file emptied or
    // given a wrong mark is not appended to, and an entry appended by someone else stays in front
    // of the second record.
    for (const auto& c : cases) {
        QFile::remove(path);
        AutoSaver saver(settings);
        ASSERT_TRUE(saver.save(first)) << c.change;
        c.apply();
        EXPECT_EQ(saver.save(second), c.saved) << c.change;
        EXPECT_EQ(readAll(path), c.after) << c.change;
    }
}

TEST_F(AutoSaveFixture, ARecordThatCannotBeWrittenWholeLeavesNoPartBehind)
{
    const QString path = file("AUTOSAVE2015030714.vkl");
    const LogRecord small = at(14, 1, "1");
    const LogRecord large = at(14, 2, QByteArray(100, 'L'));
    AutoSaver saver(settings);
    {
        const FileSizeLimit limit(50); // not even the header and the first entry fit
        EXPECT_FALSE(saver.save(small));
    }
    EXPECT_FALSE(QFile::exists(path)) << "a new file without its first record is not kept";
    ASSERT_TRUE(saver.save(small));
    const QByteArray saved = readAll(path);
    {
        // The limit lets the file grow by only 60 bytes, less than the 100 data bytes of the large
        // record, so the save fails and the file must stay exactly as it was before the attempt.
        const FileSizeLimit limit(rlim_t(saved.size()) + 60);
        EXPECT_FALSE(saver.save(large));
    }
    EXPECT_EQ(readAll(path), saved);
    // Once the limit is gone, the same saver appends the large record after the small one, so the
    // failed attempt left it able to save.
    ASSERT_TRUE(saver.save(large));
    CommSet display;
    LogStore loaded{display};
    ASSERT_TRUE(ReadLogFile(loaded, path));
    ASSERT_EQ(loaded.RecordCount(), 2);
    EXPECT_EQ(loaded.RecordAt(1).data, large.data);
}
