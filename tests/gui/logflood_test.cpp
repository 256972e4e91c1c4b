// A flood through a pseudo-terminal into the window, with auto-scroll, the detail pane and the
// real-time auto-save on: the store ends with the stream's newest bytes, the view with the
// store's rows, the commands with the port's state, and the auto-save file holds the whole
// stream, byte for byte.

#include "guifixture.h"

#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"
#include "log/logfile.h"
#include "support/serialrig.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <thread>

namespace quellmar::test {
namespace {

// Not a repeating pattern: a lost, doubled or reordered block shows.
ByteBuffer streamBytes(qsizetype size)
{
    ByteBuffer bytes(size, Qt::Uninitialized);
    std::uint32_t x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// The data of Port 1's received records in the auto-save files of `dir`, in file-name order.
ByteBuffer autoSavedBytes(const QString& dir)
{
    ByteBuffer bytes;
    const QStringList files =
        QDir(dir).entryList({QStringLiteral("*.vkl")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(QDir(dir).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        qsizetype at = kLogFileHeaderSize;
        while (at + 4 <= all.size()) {
            const std::uint32_t length = readLe32(all.constData() + at);
            const auto record = parseLogRecord(all.constData() + at + 4, length);
            EXPECT_TRUE(record) << "entry at " << at << " of " << name.toStdString();
            if (!record) break;
            at += 4 + qsizetype(length);
            if (record->kind == KindReceive && record->port == 0) bytes += record->data;
        }
        EXPECT_EQ(at, all.size()) << name.toStdString() << " ends inside an entry";
    }
    return bytes;
}

TEST_F(WindowFixture, AFloodLeavesTheNewestRecordsAndTheAutoSaveFileByteExact)
{
    const QString saveDir = path(QStringLiteral("autosave"));
    ASSERT_TRUE(QDir().mkpath(saveDir));
    settings.autoSaveUnit = 1;
    settings.autoSavePath = saveDir;
    settings.maxLog = 100; // far fewer than the stream brings
    MainWindow& w = openWindow();
    w.show();
    w.action(WindowCommand::AutoScroll)->trigger();

    PtyPeer device;
    CommSet set;
    set.ports[0].portEnabled = 1;
    set.ports[0].devicePath = QByteArray::fromStdString(device.slavePath());
    set.ports[0].frameMode = 0; // one record per read
    set.ports[0].rxQueueSize = 65536;
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), true));
    ASSERT_TRUE(waitForPort(0, true, true));

    const ByteBuffer stream = streamBytes(3 << 20);
    std::thread feeder([&] {
        // The device writes as fast as the line takes it: the pty is full most of the time.
        constexpr qsizetype kPortion = 4096;
        for (qsizetype at = 0; at < stream.size(); at += kPortion)
            device.write(stream.mid(at, kPortion));
    });
    const LogStore& logs = w.logStore();
    const auto lastByteShown = [&] {
        const int n = logs.RecordCount();
        return n > 0 && logs.RecordAt(n - 1).kind == KindReceive &&
               logs.RecordAt(n - 1).data.endsWith(stream.right(1)) &&
               !w.logModel()->hasPendingRows();
    };
    const bool arrived = QTest::qWaitFor(lastByteShown, 60000);
    feeder.join();
    ASSERT_TRUE(arrived) << logs.RecordCount() << " records";

    // The store holds the newest records: read back to front they are the stream's end.
    ASSERT_EQ(logs.RecordCount(), 100);
    ByteBuffer newest;
    for (int i = 0; i < logs.RecordCount(); ++i) {
        const LogRecord& r = logs.RecordAt(i);
        if (r.kind == KindReceive && r.port == 0) newest += r.data;
    }
    ASSERT_GT(newest.size(), 0);
    EXPECT_TRUE(stream.endsWith(newest)) << newest.size() << " bytes in the store";
    // The view shows the store's rows, the newest selected.
    EXPECT_EQ(w.logModel()->rowCount(), logs.rowCount());
    EXPECT_EQ(w.logView()->currentIndex().row(), logs.rowCount() - 1);
    // The commands follow the port and the log through the stream.
    const auto enabled = [&](WindowCommand command) { return w.action(command)->isEnabled(); };
    EXPECT_TRUE(enabled(WindowCommand::DeleteLog));
    EXPECT_TRUE(enabled(WindowCommand::StopPort1));
    EXPECT_FALSE(enabled(WindowCommand::StartPort1));
    EXPECT_FALSE(enabled(WindowCommand::SaveLog));

    w.router().StopPort(0);
    ASSERT_TRUE(waitForPort(0, false, false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled(WindowCommand::StartPort1); }, 5000));
    EXPECT_TRUE(enabled(WindowCommand::SaveLog));
    EXPECT_FALSE(enabled(WindowCommand::StopPort1));
    closeWindow(); // the auto-save queue is written out
    const ByteBuffer saved = autoSavedBytes(saveDir);
    EXPECT_EQ(saved.size(), stream.size());
    EXPECT_TRUE(saved == stream) << "the auto-save files differ from the stream";
}

} // namespace
} // namespace quellmar::test
