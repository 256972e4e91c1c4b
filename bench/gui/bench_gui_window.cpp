// The window under load, with auto-scroll on and the detail pane and both COM control panes in
// view:
//  (a) streams into the ports through pseudo-terminals, with the real-time auto-save on:
//      b115200  11,520 one-byte records per second (one record per byte), the worst case of
//               a 115200-baud line;
//      b921600  92,160 bytes per second in 1 ms portions of 92 bytes, raw (a record a read);
//      flood    text as fast as the pseudo-terminal takes it.
//      Each on Port 1 alone and on both ports at once, and each with the accessibility bridge
//      off and on. Every record must reach the store and the auto-save files, byte for byte,
//      while a 10 ms timer of the event loop measures how late the window answers (p50, p99,
//      max). Also: the CPU of the whole process (workers, auto-save and window) per core, the
//      peak memory above the window's own, and how long the window needed after the stream to
//      show its last byte.
//      Each case runs as a child process of this program on a private X server (xvfb-run)
//      with a private session bus (dbus-run-session), on which Qt finds the accessibility bus
//      (at-spi-bus-launcher); the bridge is on with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Without
//      xvfb-run the cases run on the offscreen platform, bridge off only.
//  (b) RebuildLog of 9,999 records with the view attached.
//  (c) The window's memory while 1,000,000 records pass through a store of the default
//      capacity: it must stay flat.
//
//   bench_gui_window [SECONDS]          every case; (a) runs for SECONDS (10) per stream
//   bench_gui_window --case STREAM PORTS SECONDS   one case of (a) in this process; with
//                                                  QUELLMAR_BENCH_PAINTS set, it also prints
//                                                  the paint events and pixels per second of
//                                                  each kind of widget (its class and its
//                                                  three nearest ancestors')

#include "../engine/harness.h"

#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"
#include "gui/mainwindow/mainwindow.h"
#include "log/logfile.h"
#include "log/logstore.h"
#include "script/functionlibs.h"
#include "settings/appsettings.h"
#include "settings/setfile.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

using namespace quellmar;
using namespace quellmar::bench;

namespace {

// With QUELLMAR_BENCH_PAINTS set, a case counts the paint events of every kind of widget (its
// class and its ancestors': which scroll bar, which header) and the pixels they cover, and
// prints them after its RESULT line: where the window's painting goes.
class PaintCensus final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QRegion& region = static_cast<QPaintEvent*>(event)->region();
            long pixels = 0;
            for (const QRect& rect : region)
                pixels += long(rect.width()) * rect.height();
            // The widget and three of its ancestors: which scroll bar, which header.
            std::string name = watched->metaObject()->className();
            int depth = 0;
            for (const QObject* up = watched->parent(); up && depth < 3; up = up->parent(), ++depth)
                name += std::string("<") + up->metaObject()->className();
            Count& count = m_counts[name];
            ++count.events;
            count.pixels += pixels;
        }
        return false;
    }
    void print(double seconds) const
    {
        for (const auto& [name, count] : m_counts)
            std::printf("PAINTS %-50s %8.1f/s %12.0f px/s\n", name.c_str(),
                        double(count.events) / seconds, double(count.pixels) / seconds);
    }

private:
    struct Count
    {
        long events = 0;
        long pixels = 0;
    };
    std::map<std::string, Count> m_counts;
};

// The paced streams: bytes a second and bytes a portion, each portion written at its time.
struct Pace
{
    int bytesPerSecond;
    int portion;
};
Pace paceOf(const std::string& stream)
{
    return stream == "b921600" ? Pace{92160, 92} : Pace{11520, 1};
}

long residentKiB()
{
    return statusKiB("VmRSS:");
}

// The peak resident size starts again from the current one.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The CPU time of the process, or of the calling thread.
double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The data of `port`'s received records in the auto-save files of `dir`, in file-name order.
ByteBuffer autoSavedBytes(const QString& dir, int port)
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
            if (record && record->kind == KindReceive && record->port == port)
                bytes += record->data;
        }
    }
    return bytes;
}

std::uint64_t patternMismatches(const ByteBuffer& bytes, std::uint64_t total)
{
    std::uint64_t wrong = 0;
    const std::uint64_t n = std::min<std::uint64_t>(total, std::uint64_t(bytes.size()));
    for (std::uint64_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(bytes[qsizetype(i)]) != patternByte(i)) {
            if (wrong == 0) {
                std::fprintf(stderr, "auto-save: %lld of %llu bytes, first wrong at %llu\n",
                             (long long)bytes.size(), (unsigned long long)total,
                             (unsigned long long)i);
                for (std::uint64_t k = i > 4 ? i - 4 : 0; k < std::min(n, i + 6); ++k)
                    std::fprintf(stderr, "  %llu: %02x want %02x\n", (unsigned long long)k,
                                 static_cast<unsigned char>(bytes[qsizetype(k)]), patternByte(k));
            }
            ++wrong;
        }
    return wrong + (std::uint64_t(bytes.size()) == total ? 0 : 1);
}

// The newest received records of `port` in the store, read backwards from the stream's end:
// how many there are and how many are not the stream's bytes at their place.
std::pair<std::uint64_t, std::uint64_t> storeCheck(const LogStore& logs, int port,
                                                   std::uint64_t total)
{
    std::uint64_t offset = total;
    std::uint64_t bytes = 0;
    std::uint64_t wrong = 0;
    for (int i = logs.RecordCount() - 1; i >= 0 && offset > 0; --i) {
        const LogRecord& r = logs.RecordAt(i);
        if (r.kind != KindReceive || r.port != port) continue;
        for (qsizetype k = r.data.size() - 1; k >= 0 && offset > 0; --k) {
            --offset;
            ++bytes;
            if (static_cast<unsigned char>(r.data[k]) != patternByte(offset)) ++wrong;
        }
    }
    return {bytes, wrong};
}

// The detail pane and both COM control panes side by side, each in view.
void showPanes(MainWindow& window)
{
    QDockWidget* previous = nullptr;
    for (PaneId id : {PaneId::DetailLogData, PaneId::ComControl1, PaneId::ComControl2}) {
        QDockWidget* dock = window.pane(id);
        window.removeDockWidget(dock);
        if (previous)
            window.splitDockWidget(previous, dock, Qt::Horizontal);
        else
            window.addDockWidget(Qt::BottomDockWidgetArea, dock);
        dock->show();
        previous = dock;
    }
}

struct CaseResult
{
    std::map<std::string, std::string> values;
    void set(const std::string& key, double value, int decimals = 1)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        values[key] = text;
    }
    std::string line() const
    {
        std::string out = "RESULT";
        for (const auto& [key, value] : values)
            out += " " + key + "=" + value;
        return out;
    }
};

// Runs the event loop as exec() does (QTest's waits sleep between passes, which spares the
// window wake-ups and delays its answers) until `done` holds, looked at every millisecond, or
// `ms` have passed. Without `done`, for `ms` with no timer of its own.
bool runEventLoop(int ms, const std::function<bool()>& done = {})
{
    if (done && done()) return true;
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    if (done) look.start();
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return !done || done();
}

// One stream into `ports` ports for `seconds`; prints one RESULT line. 0 when every byte
// arrived.
int runCase(const std::string& stream, int ports, int seconds)
{
    const bool flood = stream == "flood";
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    AppSettings settings = defaultAppSettings();
    settings.autoSaveUnit = 1;
    settings.autoSavePath = dir.filePath(QStringLiteral("autosave"));
    QDir().mkpath(settings.autoSavePath);
    MainWindow window(settings, store);
    window.resize(1200, 800);
    showPanes(window);
    window.show();
    window.action(WindowCommand::AutoScroll)->trigger();

    std::vector<PtyPair> ptys;
    CommSet set;
    for (int port = 0; port < ports; ++port) {
        ptys.push_back(openPty());
        PortSettings& p = set.ports[std::size_t(port)];
        p.portEnabled = 1;
        p.devicePath = QByteArray::fromStdString(ptys.back().slave);
        p.baudRate = 115200;
        // The paced stream: one record per byte whatever a read brings. The flood: raw, one
        // record per read.
        p.frameMode = flood || stream == "b921600" ? 0 : 1;
        p.frameSize = 1;
        p.rxQueueSize = 65536;
    }
    const QString setPath = dir.filePath(QStringLiteral("bench.vkr"));
    if (!writeCommSetFile(set, setPath) || !window.ApplyCommunicationSet(setPath, true)) {
        std::fprintf(stderr, "cannot apply the set\n");
        return 1;
    }
    for (int port = 0; port < ports; ++port)
        if (!QTest::qWaitFor([&] { return window.router().flags(port).connected; }, 5000)) {
            std::fprintf(stderr, "port %d did not connect\n", port + 1);
            return 1;
        }
    QTest::qWait(500); // the window has settled
    PaintCensus census;
    const bool countPaints = qEnvironmentVariableIsSet("QUELLMAR_BENCH_PAINTS");
    long flushes = 0;
    if (countPaints) {
        qApp->installEventFilter(&census);
        QObject::connect(window.logModel(), &QAbstractItemModel::rowsInserted, &census,
                         [&flushes] { ++flushes; });
    }
    const long baseKiB = residentKiB();
    resetPeak();

    std::atomic<bool> stop{false};
    std::vector<std::uint64_t> written(std::size_t(ports), 0);
    std::vector<std::thread> feeders;
    std::mutex feederMutex;
    double feederCpu = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    for (int port = 0; port < ports; ++port) {
        feeders.emplace_back([&, port] {
            // The feeders play the devices: their time is not the window's.
            struct Count
            {
                std::mutex& mutex;
                double& total;
                ~Count()
                {
                    std::lock_guard lock(mutex);
                    total += cpuSeconds(RUSAGE_THREAD);
                }
            } count{feederMutex, feederCpu};
            const int fd = ptys[std::size_t(port)].master.get();
            std::uint64_t& sent = written[std::size_t(port)];
            if (flood) {
                constexpr std::size_t kChunk = 4096;
                while (Clock::now() < end) {
                    writePattern(fd, sent, kChunk);
                    sent += kChunk;
                }
                return;
            }
            const Pace pace = paceOf(stream);
            const std::uint64_t total = std::uint64_t(pace.bytesPerSecond) * std::uint64_t(seconds);
            const auto portionTime =
                std::chrono::nanoseconds(1'000'000'000LL * pace.portion / pace.bytesPerSecond);
            std::uint64_t portions = 0;
            while (sent < total && !stop) {
                const std::uint64_t due = std::min<std::uint64_t>(
                    total, (std::uint64_t((Clock::now() - start) / portionTime) + 1) *
                               std::uint64_t(pace.portion));
                if (due > sent) {
                    writePattern(fd, sent, std::size_t(due - sent));
                    sent = due;
                }
                portions = sent / std::uint64_t(pace.portion);
                std::this_thread::sleep_until(start + portionTime * std::int64_t(portions));
            }
        });
    }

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
    const double cpuBefore = cpuSeconds();
    tick.start();
    runEventLoop(seconds * 1000);
    // The feeders end by themselves; the event loop keeps running while they do.
    std::atomic<int> ended{0};
    std::thread joiner([&] {
        for (auto& feeder : feeders)
            feeder.join();
        ended = 1;
    });
    if (!runEventLoop(60000, [&] { return ended.load() == 1; }))
        std::fprintf(stderr, "the feeders did not end within 60 s\n");
    joiner.join();
    const auto fedAt = Clock::now();
    // The last bytes reach the store.
    const auto arrived = [&] {
        const LogStore& logs = window.logStore();
        for (int port = 0; port < ports; ++port) {
            const std::uint64_t total = written[std::size_t(port)];
            bool found = false;
            for (int i = logs.RecordCount() - 1; i >= 0; --i) {
                const LogRecord& r = logs.RecordAt(i);
                if (r.kind != KindReceive || r.port != port) continue;
                found = !r.data.isEmpty() &&
                        static_cast<unsigned char>(r.data.back()) == patternByte(total - 1) &&
                        storeCheck(logs, port, total).second == 0;
                break;
            }
            if (!found) return false;
        }
        return true;
    };
    const bool caughtUp = runEventLoop(30000, arrived);
    const double afterMs = std::chrono::duration<double, std::milli>(Clock::now() - fedAt).count();
    const double streamS = std::chrono::duration<double>(Clock::now() - start).count();
    tick.stop();
    const double cpu = cpuSeconds() - cpuBefore - feederCpu;
    const long peakKiB = statusKiB("VmHWM:");

    std::uint64_t totalBytes = 0;
    for (const std::uint64_t w : written)
        totalBytes += w;
    for (int port = 0; port < ports; ++port)
        window.router().StopPort(port);
    if (!QTest::qWaitFor([&] { return !window.router().anyPortRunning(); }, 5000))
        std::fprintf(stderr, "the ports did not end within 5 s\n");
    const LogStore& logs = window.logStore();
    std::uint64_t storeWrong = 0;
    std::uint64_t storeBytes = 0;
    for (int port = 0; port < ports; ++port) {
        const auto [bytes, wrong] = storeCheck(logs, port, written[std::size_t(port)]);
        storeBytes += bytes;
        storeWrong += wrong;
    }
    if (!caughtUp || storeWrong != 0) {
        for (int i = 0; i < logs.RecordCount(); ++i) {
            const LogRecord& r = logs.RecordAt(i);
            if (r.kind == KindMessage)
                std::fprintf(stderr, "port %d: message %d (error %d)\n", r.port + 1, r.code,
                             r.error);
        }
    }
    window.close(); // the auto-save queue is written out
    std::uint64_t savedWrong = 0;
    for (int port = 0; port < ports; ++port)
        savedWrong += patternMismatches(autoSavedBytes(settings.autoSavePath, port),
                                        written[std::size_t(port)]);

    CaseResult result;
    result.values["stream"] = stream;
    result.values["ports"] = std::to_string(ports);
    result.values["bridge"] = QAccessible::isActive() ? "on" : "off";
    result.values["platform"] = QGuiApplication::platformName().toStdString();
    result.set("MBps", double(totalBytes) / 1e6 / streamS, 3);
    result.set("cpu_pct", 100.0 * cpu / streamS);
    result.set("late_p50_ms", percentile(lateMs, 0.5));
    result.set("late_p99_ms", percentile(lateMs, 0.99));
    result.set("late_max_ms", percentile(lateMs, 1.0));
    result.set("after_stream_ms", afterMs, 0);
    result.set("peak_above_base_MiB", double(peakKiB - baseKiB) / 1024.0);
    result.values["store_bytes_checked"] = std::to_string(storeBytes);
    result.values["store_wrong"] = std::to_string(storeWrong);
    result.values["autosave_wrong"] = std::to_string(savedWrong);
    result.values["caught_up"] = caughtUp ? "yes" : "no";
    std::printf("%s\n", result.line().c_str());
    if (countPaints) {
        std::printf("PAINTS %-50s %8.1f/s\n", "log rows added", double(flushes) / streamS);
        census.print(streamS);
    }
    std::fflush(stdout);
    return caughtUp && storeWrong == 0 && savedWrong == 0 ? 0 : 1;
}

// Runs one case in a child process: on a private X server and session bus when xvfb-run and
// dbus-run-session are there, with the bridge `on` or off. The child's RESULT line, parsed.
std::map<std::string, std::string> childCase(const std::string& stream, int ports, int seconds,
                                             bool bridge, bool onX)
{
    const std::string self = programDir() + "/bench_gui_window";
    const std::string run = "'" + self + "' --case " + stream + " " + std::to_string(ports) + " " +
                            std::to_string(seconds);
    std::string command;
    if (onX) {
        // The accessibility bus is started before the program; Qt finds it through the
        // session bus (it must not be told its address). The bus ends with the session.
        command = "xvfb-run -a -s '-screen 0 1600x1000x24' dbus-run-session -- sh -c '"
                  "/usr/libexec/at-spi-bus-launcher --launch-immediately & bus=$!; sleep 1; "
                  "env -u AT_SPI_BUS_ADDRESS -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON "
                  "QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 " +
                  std::string(bridge ? "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 " : "") +
                  "\"$@\"; status=$?; kill $bus; exit $status' sh " + run + " 2>/dev/null";
    } else {
        command = "env QT_QPA_PLATFORM=offscreen " + run + " 2>/dev/null";
    }
    std::map<std::string, std::string> values;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[2048];
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::strncmp(line, "RESULT ", 7) != 0) continue;
        std::istringstream words(line + 7);
        std::string word;
        while (words >> word) {
            const auto eq = word.find('=');
            if (eq != std::string::npos) values[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    const int status = ::pclose(pipe);
    values["exit"] = std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return values;
}

bool haveTool(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int streams(int seconds)
{
    const bool onX = haveTool("xvfb-run") && haveTool("dbus-run-session") &&
                     haveTool("/usr/libexec/at-spi-bus-launcher");
    std::printf("(a) streams into the window, auto-save and auto-scroll on, detail and COM "
                "control panes in view, %d s each%s\n",
                seconds, onX ? ", on a private X server" : ", offscreen (no xvfb-run)");
    std::printf("    %-8s %-5s %-6s %8s %6s %21s %9s %9s %s\n", "stream", "ports", "bridge", "MB/s",
                "CPU%", "late p50/p99/max ms", "after ms", "peak MiB", "store, auto-save");
    int failures = 0;
    for (const std::string stream : {"b115200", "b921600", "flood"}) {
        for (const int ports : {1, 2}) {
            for (const bool bridge : {false, true}) {
                if (bridge && !onX) continue;
                auto v = childCase(stream, ports, seconds, bridge, onX);
                if (v["exit"] != "0") ++failures;
                const std::string late =
                    v["late_p50_ms"] + " / " + v["late_p99_ms"] + " / " + v["late_max_ms"];
                std::printf("    %-8s %-5d %-6s %8s %6s %21s %9s %9s %s\n", stream.c_str(), ports,
                            v["bridge"].empty() ? (bridge ? "on?" : "off?") : v["bridge"].c_str(),
                            v["MBps"].c_str(), v["cpu_pct"].c_str(), late.c_str(),
                            v["after_stream_ms"].c_str(), v["peak_above_base_MiB"].c_str(),
                            v["exit"] == "0" ? "exact" : "FAILED");
                std::fflush(stdout);
            }
        }
    }
    return failures;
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
    MainWindow window(settings, store);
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
    if (argc == 5 && std::strcmp(argv[1], "--case") == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication app(argc, argv);
        return runCase(argv[2], std::clamp(std::atoi(argv[3]), 1, 2),
                       std::max(1, std::atoi(argv[4])));
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    int failures = streams(seconds);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    rebuild();
    failures += memory();
    return failures == 0 ? 0 : 1;
}
