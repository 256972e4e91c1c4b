/*
 * Tests the binary log file format. WriteLogFile writes a LogStore as a 32-byte header followed by
 * one length-prefixed entry per record. ReadLogFile loads such a file into a store, either from a
 * path or from any QIODevice. The tests pin down the exact bytes, the file size, the numbering of
 * loaded records, and how each kind of damage is reported with its offset on both random-access
 * and sequential devices. They also cover the error texts and UI message ids, the question asked
 * when a file holds more records than maxLog, and what a failed or empty save leaves on disk.
 */
#include "log/logfile.h"
#include "log/logstore.h"
#include "log/statuscodes.h"
#include "logtestutil.h"
#include "settings/commset.h"
#include "support/filesizelimit.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// Replaces the file's content; a failed open or a short write fails the calling test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The 32-byte header: a 4-byte mark followed by 28 zero bytes. The "short header" case cuts it to
// 31 bytes, and "wrong mark" changes the first four.
const QByteArray kHeader = hex("64000000") + QByteArray(28, '\0');
// The 16 time bytes shared by both records. Together with the 40 field bytes before them they make
// up an entry's 56 fixed bytes, which come ahead of its data.
const QByteArray kTimeBytes = hex("DF07 0300 0600 0700 0E00 2500 0500 7B00");

// Record 0: a send of "ABC" on Port 1. Record 1: a message of Port 2 with every field set.
const QByteArray kTwoRecordFile = kHeader + hex("3B000000") +
                                  hex("00000000 00000000 01000000 00000000 00000000"
                                      "00000000 00000000 00000000 00000000 FFFFFFFF") +
                                  kTimeBytes + "ABC" + hex("3F000000") +
                                  hex("01000000 01000000 00000000 02000000 424E0000"
                                      "05000000 01000000 78563412 C0A80104 88130000") +
                                  kTimeBytes + QByteArray("SETRTS\0", 7);

// Sets each field that has a place in an entry, so the round trip and the second record of
// kTwoRecordFile check every byte of the layout.
LogRecord fullMessage()
{
    LogRecord r = messageRecord(1, StatusLineCommandError, "SETRTS");
    r.subId = 2;
    r.error = 5;
    r.target = 1;
    r.reserved = 0x12345678;
    r.address = 0x0401A8C0;
    r.remotePort = 5000;
    return r;
}

struct FileFixture : ::testing::Test
{
    QTemporaryDir dir;
    CommSet display;
    LogStore store{display};

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(FileFixture, SavedLogHasTheExactBytesAndLoadsBackUnchanged)
{
    store.AddLog(dataRecord(0, KindSend, "ABC"), false);
    store.AddLog(fullMessage(), false);
    ASSERT_TRUE(WriteLogFile(store, path("two.vkl")));
    // Comparing hex separated by spaces makes a failure show which byte differs.
    EXPECT_EQ(readAll(path("two.vkl")).toHex(' '), kTwoRecordFile.toHex(' '));

    // A second store with the same display settings must get back records equal to the ones that
    // were saved.
    LogStore loaded{display};
    const auto read = ReadLogFile(loaded, path("two.vkl"));
    ASSERT_TRUE(read) << describeLogFileError(read.error()).toStdString();
    EXPECT_EQ(read->recordsRead, 2);
    ASSERT_EQ(loaded.RecordCount(), 2);
    EXPECT_EQ(loaded.RecordAt(0), store.RecordAt(0));
    EXPECT_EQ(loaded.RecordAt(1), store.RecordAt(1));
}

TEST_F(FileFixture, SizeIs32PlusSixtyPerRecordPlusTheData)
{
    // Three entries, each of 4 length bytes and 56 fixed bytes, plus 0, 1 and 300 data bytes: 32 +
    // 180 + 301 = 513 bytes.
    for (const int size : {0, 1, 300})
        store.AddLog(dataRecord(0, KindReceive, QByteArray(size, 'x')), false);
    ASSERT_TRUE(WriteLogFile(store, path("three.vkl")));
    EXPECT_EQ(readAll(path("three.vkl")).size(), 32 + 3 * 60 + 0 + 1 + 300);
}

TEST_F(FileFixture, LoadingRenumbersFromZero)
{
    QByteArray file = kHeader;
    // The stored numbers are out of order and one is negative; loading ignores them.
    for (const int stored : {7000, 12, -5}) {
        LogRecord r = dataRecord(0, KindSend, "q");
        r.number = stored;
        file += hex("39000000") + serializeLogRecord(r);
    }
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    // The record already in the store does not survive the load: three numbers come back, 0 to 2,
    // not four.
    store.AddLog(dataRecord(0, KindSend, "old"), false);
    ASSERT_TRUE(ReadLogFile(store, buffer));
    EXPECT_EQ(storeNumbers(store), (std::vector<int>{0, 1, 2}));
}

TEST_F(FileFixture, BadFilesFailCleanlyAndKeepWhatCameBefore)
{
    // The header, the first length field and record 0's 59-byte entry. Its size, 32 + 4 + 59 = 95,
    // is the offset where every appended fault begins.
    const QByteArray good = kTwoRecordFile.left(32 + 4 + 59);
    const struct
    {
        const char* name;
        QByteArray bytes;
        std::optional<LogFileError::Kind> error; // nullopt: loads
        int records;                             // in the store afterwards; -1: left as it was
        qint64 offset = 0;
    } cases[] = {
        {"header only", kHeader, std::nullopt, 0},
        {"empty file", {}, LogFileError::ShortHeader, -1},
        {"short header", kHeader.left(31), LogFileError::ShortHeader, -1},
        {"wrong mark", hex("65000000") + kHeader.mid(4) + good.mid(32), LogFileError::WrongMark,
         -1},
        {"length cut short", good + hex("3B00"), LogFileError::ShortLength, 1, 95},
        {"length 0", good + hex("00000000") + good.mid(36), LogFileError::ZeroLength, 1, 95},
        {"length 55", good + hex("37000000") + QByteArray(55, 'x'), LogFileError::LengthTooShort, 1,
         95},
        {"length 56 without data", good + hex("38000000") + QByteArray(56, '\0'), std::nullopt, 2},
        {"truncated entry", good + hex("3B000000") + good.mid(36, 20), LogFileError::LengthPastEnd,
         1, 95},
        {"absurd length", good + hex("F0FFFFFF") + good.mid(36), LogFileError::LengthPastEnd, 1,
         95},
        {"absurd first length", kHeader + hex("FFFFFFFF"), LogFileError::LengthPastEnd, 0, 32},
        {"negative as signed", kHeader + hex("00000080") + QByteArray(100, 'x'),
         LogFileError::LengthPastEnd, 0, 32},
    };
    // Each case runs once on a QBuffer, which knows its size, and once on PipeLikeDevice, which
    // reads sequentially.
    for (const bool sequential : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sequential ? " (sequential)" : ""));
            // This store starts with two records, which shows whether a failure keeps them
            // (records -1) or replaces them with what was read before the fault.
            LogStore target{display};
            target.AddLog(dataRecord(0, KindSend, "kept"), false);
            target.AddLog(dataRecord(0, KindSend, "kept"), false);
            QByteArray bytes = c.bytes;
            std::unique_ptr<QIODevice> device;
            if (sequential)
                device = std::make_unique<PipeLikeDevice>(bytes);
            else
                device = std::make_unique<QBuffer>(&bytes);
            device->open(QIODevice::ReadOnly);
            const auto read = ReadLogFile(target, *device);
            EXPECT_EQ(read.ok(), !c.error.has_value());
            if (!read.ok() && c.error) {
                // A pipe cannot tell how much is left: a length above the largest record the
                // program writes is refused as too long before anything is read.
                const bool tooLong = c.bytes.size() >= c.offset + 4 &&
                                     qFromLittleEndian<quint32>(c.bytes.constData() + c.offset) >
                                         quint32(kRecordFixedSize + kMaxRecordDataSize);
                const auto expected =
                    sequential && *c.error == LogFileError::LengthPastEnd && tooLong
                        ? LogFileError::LengthTooLong
                        : *c.error;
                EXPECT_EQ(read.error().kind, expected)
                    << describeLogFileError(read.error()).toStdString();
                // The offset is the same on both devices: it is where the bad entry's length field
                // starts.
                EXPECT_EQ(read.error().offset, c.offset);
                // Every read fault maps to the one LogReadError message.
                EXPECT_EQ(logFileErrorMessageId(read.error()), UiMessage::LogReadError);
            }
            // A value of -1 means both "kept" records remain, because faults in the header leave
            // the store untouched.
            EXPECT_EQ(target.RecordCount(), c.records < 0 ? 2 : c.records);
            if (c.records > 0) {
                // Whenever a record was loaded, record 0 of good ("ABC") comes first.
                EXPECT_EQ(target.RecordAt(0).data, QByteArray("ABC"));
            }
        }
    }
}

TEST_F(FileFixture, ErrorsAreDescribedForTheCommandLine)
{
    // The length field claims far more than the 100 bytes that follow it.
    writeAll(path("bad.vkl"), kHeader + hex("F0FFFFFF") + QByteArray(100, 'x'));
    const auto read = ReadLogFile(store, path("bad.vkl"));
    ASSERT_FALSE(read);
    // The text counts entries from 1, and its offset is the byte position of the length field.
    EXPECT_EQ(describeLogFileError(read.error()),
              "entry 1 at offset 32: entry length 4294967280 is longer than the 100 bytes left in "
              "the file");
    const auto missing = ReadLogFile(store, path("missing.vkl"));
    ASSERT_FALSE(missing);
    // A missing file gives CannotOpen, and its description starts with a fixed phrase followed by
    // a parenthesis.
    EXPECT_EQ(missing.error().kind, LogFileError::CannotOpen);
    EXPECT_TRUE(describeLogFileError(missing.error()).startsWith("cannot open the file ("));
}

TEST_F(FileFixture, MoreRecordsThanMaxLogAskBeforeEveryFurtherMaxLogRecords)
{
    const int total = 2500;
    LogStore source{display};
    // A limit of 9999 keeps all 2500 records in the source, so the file holds every one of them.
    source.setMaxLog(9999);
    for (int i = 0; i < total; ++i)
        source.AddLog(dataRecord(0, KindSend, QByteArray::number(i)), false);
    ASSERT_TRUE(WriteLogFile(source, path("many.vkl")));

    const struct
    {
        std::vector<bool> answers;
        std::vector<int> askedAt;
        int firstData, firstNumber;
        bool stopped;
    } cases[] = {
        {{true, true}, {1000, 2000}, 1500, 1500, false},
        {{false}, {1000}, 0, 0, true},
        {{true, false}, {1000, 2000}, 1000, 1000, true},
    };
    // The target keeps the newest 1000 records. Yes at 1000 and 2000 reads to the end, so record
    // 1500 comes first. No at 1000 stops with records 0 to 999. Yes then no stops at 2000 with
    // records 1000 to 1999.
    for (const auto& c : cases) {
        LogStore target{display};
        target.setMaxLog(1000);
        std::vector<int> askedAt;
        // The callback receives the number of records read so far and returns whether to go on;
        // askedAt.size() - 1 picks the answer for this question.
        const auto read = ReadLogFile(target, path("many.vkl"), [&](int recordsRead) {
            askedAt.push_back(recordsRead);
            return c.answers[askedAt.size() - 1];
        });
        ASSERT_TRUE(read);
        EXPECT_EQ(askedAt, c.askedAt);
        EXPECT_EQ(read->stoppedByAnswer, c.stopped);
        EXPECT_EQ(target.RecordCount(), 1000);
        EXPECT_EQ(target.RecordAt(0).data, QByteArray::number(c.firstData));
        // Numbers follow a record's position in the file, not its place in the store: in the first
        // case the first kept record is number 1500.
        EXPECT_EQ(target.RecordAt(0).number, c.firstNumber);
    }

    LogStore exact{display};
    exact.setMaxLog(2500);
    int questions = 0;
    // With maxLog equal to the record count, no question is asked.
    ASSERT_TRUE(ReadLogFile(exact, path("many.vkl"), [&](int) { return ++questions, true; }));
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(exact.RecordCount(), total);
}

TEST_F(FileFixture, SavingAnEmptyLogLeavesTheFileAlone)
{
    // The existing content must survive an attempt to save an empty store.
    writeAll(path("keep.vkl"), "precious");
    const auto written = WriteLogFile(store, path("keep.vkl"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, LogFileError::EmptyLog);
    // An empty save maps to LogNoData rather than to LogWriteError.
    EXPECT_EQ(logFileErrorMessageId(written.error()), UiMessage::LogNoData);
    EXPECT_EQ(readAll(path("keep.vkl")), "precious");
}

// A failed save names the reason and leaves the old file whole; what is no regular file (a
// device such as /dev/full) is refused, not written into and not replaced.
TEST_F(FileFixture, WriteFailuresAreReported)
{
    // The 100000 data bytes exceed the 4096-byte size limit used in the third case.
    store.AddLog(dataRecord(0, KindSend, QByteArray(100000, 'x')), false);
    writeAll(path("old.vkl"), "the old file");
    const struct
    {
        QString path;
        LogFileError::Kind kind;
        const char* reason;
        qint64 sizeLimit = 0; // the file size limit while it is written, 0 for none
    } cases[] = {
        {path("no/such/dir/x.vkl"), LogFileError::CannotCreate, ""},
        {"/dev/full", LogFileError::CannotCreate,
         "/dev/full is a character device, not a regular file"},
        {path("old.vkl"), LogFileError::WriteFailed, "File too large", 4096},
    };
    for (const auto& c : cases) {
        // The limit is lifted right after the write, so readAll and the later cases run without
        // it.
        std::optional<test::FileSizeLimit> limit;
        if (c.sizeLimit > 0) limit.emplace(rlim_t(c.sizeLimit));
        const auto written = WriteLogFile(store, c.path);
        limit.reset();
        ASSERT_FALSE(written) << c.path.toStdString();
        EXPECT_EQ(written.error().kind, c.kind) << c.path.toStdString();
        // An empty reason, as in the first case, matches any description.
        EXPECT_TRUE(describeLogFileError(written.error()).contains(QLatin1String(c.reason)))
            << describeLogFileError(written.error()).toStdString();
        EXPECT_EQ(logFileErrorMessageId(written.error()), UiMessage::LogWriteError);
    }
    // The write to old.vkl failed with File too large, yet its old content is intact.
    EXPECT_EQ(readAll(path("old.vkl")), "the old file");
}
