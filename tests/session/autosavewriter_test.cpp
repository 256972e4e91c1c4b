// The auto-save writer of quellmar run: records leave the workers' threads and reach their
// files in order, also when the queue is full.

#include "log/logstore.h"
#include "session/autosavewriter.h"
#include "settings/commset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace quellmar {
namespace {

// Every record has the same time apart from the hour field, which alone decides the file. The data
// is i's digits repeated 1 + i % 7 times; for example, i = 12 gives "12" six times, so
// neighbouring records differ in length.
LogRecord received(int i, std::uint16_t hour)
{
    LogRecord r;
    r.kind = 2;
    r.time = {2024, 5, 3, 17, hour, 0, 0, 0};
    r.data = QByteArray::number(i).repeated(1 + i % 7);
    return r;
}

// The store's limit is raised to kMaxMaxLog so the read keeps every record. An unreadable or
// absent file returns an empty list, which the size assertions then report.
std::vector<LogRecord> recordsOf(const QString& path)
{
    CommSet display;
    LogStore store(display);
    store.setMaxLog(LogStore::kMaxMaxLog);
    std::vector<LogRecord> records;
    if (!ReadLogFile(store, path)) return records;
    for (int i = 0; i < store.RecordCount(); ++i)
        records.push_back(store.RecordAt(i));
    return records;
}

TEST(AutoSaveWriter, WritesEveryRecordInOrderThroughAFullQueue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const AutoSaveSettings settings{1, dir.path(), "RUN"};
    // A queue of a few records: the producer waits for room most of the time.
    AutoSaveWriter writer(settings, 3 * sizeof(LogRecord));
    std::vector<LogRecord> expected[2];
    std::thread producer([&] {
        for (int i = 0; i < 600; ++i) {
            // The first 400 records carry hour 9 and the last 200 hour 10, so the writer must
            // split them into two files named by prefix and time.
            const LogRecord r = received(i, i < 400 ? 9 : 10); // the hour changes at 400
            writer.add(r);
            expected[i < 400 ? 0 : 1].push_back(r);
        }
    });
    // The join comes first so that every add has returned before finish is called.
    producer.join();
    writer.finish();

    const auto nine = recordsOf(dir.filePath(QStringLiteral("RUN2024051709.vkl")));
    const auto ten = recordsOf(dir.filePath(QStringLiteral("RUN2024051710.vkl")));
    ASSERT_EQ(nine.size(), expected[0].size());
    ASSERT_EQ(ten.size(), expected[1].size());
    for (std::size_t i = 0; i < nine.size(); ++i)
        EXPECT_EQ(nine[i].data, expected[0][i].data) << i;
    for (std::size_t i = 0; i < ten.size(); ++i)
        EXPECT_EQ(ten[i].data, expected[1][i].data) << i;
}

TEST(AutoSaveWriter, RecordLargerThanTheQueueIsWrittenAndFinishWaitsForIt)
{
    QTemporaryDir dir;
    // The queue holds 16 bytes, far less than the 1 << 20 = 1048576-byte record added next.
    AutoSaveWriter writer({1, dir.path(), "BIG"}, 16);
    LogRecord big = received(1, 3);
    big.data = QByteArray(1 << 20, 'x');
    writer.add(big);
    writer.add(received(2, 3));
    writer.finish();
    const auto records = recordsOf(dir.filePath(QStringLiteral("BIG2024051703.vkl")));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, big.data);
}

// What a stream that stands for standard error received.
QString textOf(std::FILE* stream)
{
    // The flush and rewind make each call read everything written so far, which is why the second
    // read still contains the first messages.
    std::fflush(stream);
    std::rewind(stream);
    QByteArray text;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        text.append(chunk, qsizetype(n));
    return QString::fromLocal8Bit(text);
}

TEST(AutoSaveWriter, FailuresAreToldOncePerCauseWithTheRecordsNotSaved)
{
    // The disk fills after five records, and later the directory's permission goes.
    int calls = 0;
    const auto save = [&](const LogRecord&) {
        ++calls;
        // Calls 1–5 succeed, calls 6–12 fail with ENOSPC (7 records), calls 13–14 fail with EACCES
        // (2 records), and calls 15–20 succeed again, for 9 failures in all.
        return calls <= 5 ? 0 : calls <= 12 ? ENOSPC : calls <= 14 ? EACCES : 0;
    };
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    AutoSaveWriter writer(save, QStringLiteral("/mnt/full"));
    writer.setErrorStream(errors);
    for (int i = 0; i < 20; ++i)
        writer.add(received(i, 1));
    writer.finish();
    EXPECT_EQ(writer.failedRecords(), 9u);
    const QString early = textOf(errors);
    // Only two lines are written for 9 failures, one for each distinct cause.
    EXPECT_EQ(early.count(QStringLiteral("\n")), 2) << early.toStdString();
    EXPECT_TRUE(early.contains(QStringLiteral("cannot write to /mnt/full: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))));
    // The summary gives per-cause counts, expected as 7 for ENOSPC and 2 for EACCES.
    writer.reportFailures();
    const QString all = textOf(errors);
    EXPECT_TRUE(all.contains(QStringLiteral("7 records were not saved to /mnt/full: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("2 records were not saved to /mnt/full: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(EACCES)))))
        << all.toStdString();
    std::fclose(errors);
}

TEST(AutoSaveWriter, TheSaverNamesTheCauseOfAFailure)
{
    QTemporaryDir dir;
    // The folder "gone" is never created, so the save fails with ENOENT.
    AutoSaver missing({1, dir.filePath(QStringLiteral("gone")), "A"});
    EXPECT_FALSE(missing.save(received(1, 2)));
    EXPECT_EQ(missing.lastError(), ENOENT);

    // A file of 64 'x' bytes already sits at the name this saver would use for hour 2, and as it
    // is not a log the save fails with EBADMSG.
    QFile foreign(dir.filePath(QStringLiteral("B2024051702.vkl")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(QByteArray(64, 'x'));
    foreign.close();
    AutoSaver notALog({1, dir.path(), "B"});
    EXPECT_FALSE(notALog.save(received(1, 2)));
    EXPECT_EQ(notALog.lastError(), EBADMSG);
}

} // namespace
} // namespace quellmar
