// The window under load, shown on the offscreen platform with auto-scroll on:
//  (a) Port 1 on a pseudo-terminal receives the 115200-baud worst case, 11,520 one-byte
//      records per second, with the real-time auto-save on. Every record must reach the store
//      (the auto-save files hold the whole stream, byte for byte) while a 10 ms timer of the
//      event loop measures how late the window answers (p50, p99, max).
//  (b) RebuildLog of 9,999 records with the view attached.
//  (c) The window's memory while 1,000,000 records pass through a store of the default
//      capacity: it must stay flat.
//
//   QT_QPA_PLATFORM=offscreen bench_gui_window [SECONDS]

#include "../engine/harness.h"

#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"
#include "gui/mainwindow/mainwindow.h"
#include "log/logfile.h"
#include "log/logstore.h"
#include "script/functionlibs.h"
#include "settings/appsettings.h"
#include "settings/setfile.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace quellmar;
using namespace quellmar::bench;

namespace {

constexpr int kBytesPerSecond = 11520;

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return -1;
}

// Every record of the auto-save files of `dir`, in file-name order.
ByteBuffer autoSavedBytes(const QString& dir)
{
    ByteBuffer bytes;
    QStringList files = QDir(dir).entryList({QStringLiteral("*.vkl")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(QDir(dir).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray all = file.readAll();
        for (qsizetype at = kLogFileHeaderSize; at + 4 <= all.size();) {
            const std::uint32_t length = readLe32(all.constData() + at);
            const auto record = parseLogRecord(all.constData() + at + 4, length);
            at += 4 + qsizetype(length);
            if (record && record->kind == KindReceive) bytes += record->data;
        }
    }
    return bytes;
}

int worstCase(int seconds)
{
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    AppSettings settings = defaultAppSettings();
    settings.autoSaveUnit = 1;
    settings.autoSavePath = dir.filePath(QStringLiteral("autosave"));
    QDir().mkpath(settings.autoSavePath);
    LuaFunctionLibraries libraries;
    MainWindow window(settings, store, libraries);
    window.resize(1200, 800);
    window.show();
    window.action(WindowCommand::AutoScroll)->trigger();

    PtyPair pty = openPty();
    CommSet set;
    set.ports[0].portEnabled = 1;
    set.ports[0].devicePath = QByteArray::fromStdString(pty.slave);
    set.ports[0].baudRate = 115200;
    set.ports[0].frameMode = 1;
    set.ports[0].frameSize = 1;
    set.ports[0].rxQueueSize = 65536;
    const QString setPath = dir.filePath(QStringLiteral("bench.vkr"));
    if (!writeCommSetFile(set, setPath) || !window.ApplyCommunicationSet(setPath, true)) {
        std::fprintf(stderr, "cannot apply the set\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return window.router().flags(0).connected; }, 5000)) {
        std::fprintf(stderr, "port 1 did not connect\n");
        return 1;
    }

    const std::uint64_t total = std::uint64_t(kBytesPerSecond) * std::uint64_t(seconds);
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        const auto start = Clock::now();
        const auto byteTime = std::chrono::nanoseconds(1'000'000'000 / kBytesPerSecond);
        std::uint64_t written = 0;
        while (written < total) {
            const std::uint64_t due = std::min<std::uint64_t>(
                total, std::uint64_t((Clock::now() - start) / byteTime) + 1);
            if (due > written) {
                writePattern(pty.master.get(), written, std::size_t(due - written));
                written = due;
            }
            std::this_thread::sleep_until(start + byteTime * std::int64_t(written));
        }
        fed = true;
    });

    // The event loop's answer: how late each 10 ms tick comes.
    std::vector<double> lateMs;
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 10;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        lateMs.push_back(double(std::max<qint64>(0, now - expected)));
        expected = now + 10;
    });
    tick.start();
    while (!fed)
        QTest::qWait(50);
    feeder.join();
    tick.stop();
    // The last bytes reach the store: the newest record is the stream's last byte.
    const bool arrived = QTest::qWaitFor(
        [&] {
            const LogStore& logs = window.logStore();
            const int n = logs.RecordCount();
            return n > 0 && logs.RecordAt(n - 1).kind == KindReceive &&
                   logs.RecordAt(n - 1).data == ByteBuffer(1, char(patternByte(total - 1)));
        },
        10000);
    if (!arrived) std::fprintf(stderr, "the last byte did not reach the store within 10 s\n");
    window.router().StopPort(0);
    if (!QTest::qWaitFor([&] { return !window.router().anyPortRunning(); }, 5000))
        std::fprintf(stderr, "port 1 did not end within 5 s\n");
    window.close(); // the auto-save queue is written out

    const ByteBuffer saved = autoSavedBytes(settings.autoSavePath);
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(total, std::uint64_t(saved.size())); ++i)
        if (static_cast<unsigned char>(saved[qsizetype(i)]) != patternByte(i)) ++wrong;
    // The store holds the newest MAXLOG records: the stream's last bytes, in order.
    const LogStore& logs = window.logStore();
    std::uint64_t storeWrong = 0;
    std::uint64_t offset = total;
    int storeReceived = 0;
    for (int i = logs.RecordCount() - 1; i >= 0 && offset > 0; --i) {
        const LogRecord& r = logs.RecordAt(i);
        if (r.kind != KindReceive) continue;
        ++storeReceived;
        --offset;
        if (r.data.size() != 1 || static_cast<unsigned char>(r.data[0]) != patternByte(offset))
            ++storeWrong;
    }
    std::printf("(a) 115200 baud worst case, %d one-byte records/s for %d s, auto-scroll on\n",
                kBytesPerSecond, seconds);
    std::printf("    auto-save files: %lld of %llu bytes, %llu wrong\n", (long long)saved.size(),
                (unsigned long long)total, (unsigned long long)wrong);
    std::printf("    store: newest %d received records, %llu out of sequence\n", storeReceived,
                (unsigned long long)storeWrong);
    std::printf("    10 ms timer late by: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu ticks)\n",
                percentile(lateMs, 0.5), percentile(lateMs, 0.99), percentile(lateMs, 1.0),
                lateMs.size());
    const bool ok = std::uint64_t(saved.size()) == total && wrong == 0 && storeWrong == 0 &&
                    percentile(lateMs, 0.99) <= 50.0;
    std::printf("    %s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}

LogRecord sample(int i)
{
    LogRecord r;
    r.port = i % 2;
    r.kind = 1 + i % 2;
    r.time = {2026, 12, 0, 13, 9, 5, 7, std::uint16_t(i % 1000)};
    r.data = ByteBuffer(16, char('A' + i % 26));
    return r;
}

void rebuild()
{
    CommSet display;
    LogStore store(display);
    store.setMaxLog(9999);
    LogTableModel model(store);
    LogView view(&model);
    view.resize(1000, 600);
    view.show();
    for (int i = 0; i < 9999; ++i)
        store.AddLog(sample(i), false);
    model.flush();
    std::vector<double> ms;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer t;
        t.start();
        store.RebuildLog();
        model.flush();
        QApplication::processEvents(); // the view lays out and paints what it shows
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("(b) RebuildLog of 9999 records with the view attached: median %.2f ms, max "
                "%.2f ms (20 rounds)\n",
                percentile(ms, 0.5), percentile(ms, 1.0));
}

int memory()
{
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    AppSettings settings = defaultAppSettings();
    LuaFunctionLibraries libraries;
    MainWindow window(settings, store, libraries);
    window.resize(1200, 800);
    window.show();
    window.action(WindowCommand::AutoScroll)->trigger();
    LogStore& logs = window.logStore();
    long at100k = 0;
    long peak = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        logs.AddLog(sample(i), true);
        if (i % 1000 == 999) QApplication::processEvents(); // flushes reach the view
        if (i % 50'000 == 49'999) peak = std::max(peak, residentKiB());
        if (i == 99'999) at100k = residentKiB();
    }
    QTest::qWait(100);
    const long atEnd = residentKiB();
    std::printf("(c) memory with MAXLOG %d: %ld KiB after 100,000 records, %ld KiB after "
                "1,000,000 (peak %ld KiB); %d records, %d rows held\n",
                logs.maxLog(), at100k, atEnd, peak, logs.RecordCount(),
                window.logModel()->rowCount());
    const bool flat = atEnd - at100k < 4096;
    std::printf("    %s\n", flat ? "OK (flat)" : "FAILED (grows)");
    return flat ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QApplication app(argc, argv);
    int failures = worstCase(seconds);
    rebuild();
    failures += memory();
    return failures == 0 ? 0 : 1;
}
