// The journal on a generated history of auto-save files: how soon the first rows are there,
// how fast the index is built next to the disk's sequential read speed (dd in the same run),
// the index's memory per record, a hex search over every record and the rows of one screen at
// random positions (what a repaint of the journal needs).
//
//     build/bench_log_journal [RECORDS] [FOLDER] [cold]   (default 10000000 records, a
//                                                  temporary folder that is removed at the end)
//
// The files are written just before they are read, so they are in the page cache for dd and
// for the index alike; the ratio compares the two on equal terms. With "cold", the files'
// pages are dropped from the cache (posix_fadvise, these files only) before dd and again before
// the index, so that both read from the disk.

#include "../engine/harness.h"

#include "log/journal.h"
#include "log/logfile.h"
#include "log/logmatch.h"
#include "log/statuscodes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

using namespace quellmar;

namespace {

constexpr qint64 kRecordsPerFile = 1000000;
constexpr int kScreenRows = 50;

// Hourly files of received and sent records of 8..90 bytes, and now and then an event; one
// record in 100000 holds the bytes 02 15 ?? 03 that the search looks for.
qint64 generate(const QString& folder, qint64 records, qint64& needles)
{
    std::mt19937 random(22);
    qint64 bytes = 0;
    LogRecord r;
    r.time = {2026, 12, 0, 13, 0, 0, 0, 0};
    for (qint64 first = 0; first < records; first += kRecordsPerFile) {
        const int hour = int(first / kRecordsPerFile);
        QFile file(
            QStringLiteral("%1/J20261213%2.vkl").arg(folder).arg(hour, 2, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) return -1;
        ByteBuffer out = logFileHeader();
        for (qint64 i = first; i < std::min(records, first + kRecordsPerFile); ++i) {
            r.port = int(random() % 2);
            r.kind = i % 50 == 0 ? 0 : 1 + int(random() % 2);
            r.code = StatusStarted;
            r.time.day = std::uint16_t(13 + hour / 24);
            r.time.hour = std::uint16_t(hour % 24);
            r.time.minute = std::uint16_t(i % kRecordsPerFile * 60 / kRecordsPerFile);
            r.time.second = std::uint16_t(i % 60);
            r.data.resize(r.kind == 0 ? 0 : 8 + qsizetype(random() % 83));
            for (char& c : r.data)
                c = char('A' + random() % 26);
            if (r.kind != 0 && i % 100000 == 7) {
                r.data.replace(0, 4, QByteArray("\x02\x15\x30\x03", 4));
                ++needles;
            }
            const ByteBuffer serial = serializeLogRecord(r);
            appendLe32(out, std::uint32_t(serial.size()));
            out += serial;
            if (out.size() > (32 << 20)) {
                file.write(out);
                out.clear();
            }
        }
        file.write(out);
        bytes += file.size();
    }
    return bytes;
}

// Drops the cached pages of the folder's files, so that the next reading comes from the disk.
void dropFromCache(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.vkl")}, QDir::Files)) {
        const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                              O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double ddMegabytesPerSecond(const QString& folder, qint64 bytes)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.vkl")}, QDir::Files)) {
        QProcess dd;
        dd.start(QStringLiteral("dd"), {QStringLiteral("if=") + folder + QLatin1Char('/') + name,
                                        QStringLiteral("of=/dev/null"), QStringLiteral("bs=4M")});
        dd.waitForFinished(-1);
    }
    return double(bytes) / 1e6 / (double(timer.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 records = argc > 1 ? std::atoll(argv[1]) : 10000000;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(folder);

    QElapsedTimer timer;
    timer.start();
    qint64 needles = 0;
    const qint64 bytes = generate(folder, records, needles);
    if (bytes < 0) {
        std::fprintf(stderr, "cannot write into %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("journal: %lld records, %.1f MB in %lld files (generated in %.1f s)\n",
                static_cast<long long>(records), double(bytes) / 1e6,
                static_cast<long long>((records + kRecordsPerFile - 1) / kRecordsPerFile),
                double(timer.elapsed()) / 1000);

    const bool cold = argc > 3 && std::string(argv[3]) == "cold";
    if (cold) dropFromCache(folder);
    const double dd = ddMegabytesPerSecond(folder, bytes);
    std::printf("dd (bs=4M, same files, %s): %.0f MB/s\n", cold ? "from the disk" : "page cache",
                dd);
    if (cold) dropFromCache(folder);

    const long baseline = bench::statusKiB("VmRSS:");
    Journal journal({folder});
    timer.restart();
    if (!journal.open()) return 1;
    std::atomic_bool cancel{false};
    std::thread indexer([&] { journal.index(&cancel); });
    // The first screen: the first rows indexed and read.
    while (journal.recordCount() < kScreenRows && !journal.isIndexed())
        std::this_thread::yield();
    for (int row = 0; row < kScreenRows; ++row)
        (void)journal.record(row);
    const double firstRows = double(timer.nsecsElapsed()) / 1e6;
    indexer.join();
    const double indexSeconds = double(timer.nsecsElapsed()) / 1e9;
    const long indexed = bench::statusKiB("VmRSS:");
    const double indexSpeed = double(bytes) / 1e6 / indexSeconds;
    std::printf("first %d rows shown after %.2f ms (goal 500 ms)\n", kScreenRows, firstRows);
    std::printf("index of %lld records complete in %.2f s: %.0f MB/s, %.2f x dd (goal 0.5 x)\n",
                static_cast<long long>(journal.recordCount()), indexSeconds, indexSpeed,
                indexSpeed / dd);
    std::printf("memory: %.1f bytes per record beyond the baseline (goal 24)\n",
                double(indexed - baseline) * 1024 / double(journal.recordCount()));

    LogMatcher matcher;
    matcher.pattern = *LogPattern::fromHex(QStringLiteral("02 15 ?? 03"));
    qint64 found = 0;
    timer.restart();
    journal.scan(0, journal.recordCount(), [&](qint64, const char* record, qsizetype size) {
        found += matcher.matchesSerialized(record, size) ? 1 : 0;
        return true;
    });
    std::printf("hex search \"02 15 ?? 03\" over every record: %.2f s, %lld found of %lld "
                "planted (goal 2 s)\n",
                double(timer.nsecsElapsed()) / 1e9, static_cast<long long>(found),
                static_cast<long long>(needles));

    std::mt19937_64 random(17);
    double worst = 0;
    double total = 0;
    constexpr int kJumps = 200;
    for (int jump = 0; jump < kJumps; ++jump) {
        const qint64 top = qint64(random() % std::uint64_t(journal.recordCount() - kScreenRows));
        timer.restart();
        for (int row = 0; row < kScreenRows; ++row)
            (void)journal.record(top + row);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("rows of one screen (%d) at %d random positions: %.3f ms on average, %.3f ms at "
                "worst (goal 16 ms for a repaint)\n",
                kScreenRows, kJumps, total / kJumps, worst);
    return 0;
}
