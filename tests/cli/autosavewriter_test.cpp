// The auto-save writer of quellmar run: records leave the workers' threads and reach their
// files in order, also when the queue is full.

#include "cli/autosavewriter.h"
#include "log/logstore.h"
#include "settings/commset.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace quellmar::cli {
namespace {

// Gives the data a size that varies with i: the decimal digits of i repeated 1 + i % 7 times, so i
// = 12 gives "12" six times, "121212121212".
LogRecord received(int i, std::uint16_t hour)
{
    LogRecord r;
    r.kind = 2;
    r.time = {2024, 5, 3, 17, hour, 0, 0, 0};
    r.data = QByteArray::number(i).repeated(1 + i % 7);
    return r;
}

// The limit is raised to kMaxMaxLog so that none of the 600 records is dropped on reading. A file
// that cannot be read gives an empty list, which then fails the size checks.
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
            // The first 400 records carry hour 9 and the rest hour 10, so the writer has to switch
            // to a second file, whose name carries the new hour.
            const LogRecord r = received(i, i < 400 ? 9 : 10); // the hour changes at 400
            writer.add(r);
            expected[i < 400 ? 0 : 1].push_back(r);
        }
    });
    // Every add has returned before finish is called, so finish has to drain all that is still
    // queued.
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
    // A queue of 16 bytes is smaller than any record, so the record of one mebibyte has to pass
    // through it anyway.
    AutoSaveWriter writer({1, dir.path(), "BIG"}, 16);
    LogRecord big = received(1, 3);
    big.data = QByteArray(1 << 20, 'x');
    writer.add(big);
    writer.add(received(2, 3));
    writer.finish();
    const auto records = recordsOf(dir.filePath(QStringLiteral("BIG2024051703.vkl")));
    ASSERT_EQ(records.size(), 2u);
    // The data of the large record is compared byte for byte; the small one only has to be
    // counted.
    EXPECT_EQ(records[0].data, big.data);
}

} // namespace
} // namespace quellmar::cli
