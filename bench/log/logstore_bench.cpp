// The log at its largest: adding at capacity, rebuilding, loading and exporting 9999 records of
// 64 data bytes.
#include "log/logfile.h"
#include "log/logrows.h"
#include "log/logstore.h"
#include "settings/commset.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

using namespace quellmar;

namespace {

constexpr int kFull = 9999;
constexpr qsizetype kDataSize = 64;

LogRecord sampleRecord(int i)
{
    LogRecord r;
    r.port = i % 2;
    r.kind = 1 + i % 2;
    r.time = {2015, 3, 6, 7, 14, 37, 5, std::uint16_t(i % 1000)};
    r.data = ByteBuffer(kDataSize, char('A' + i % 26));
    return r;
}

void fill(LogStore& store, int count)
{
    store.setMaxLog(kFull);
    for (int i = 0; i < count; ++i)
        store.AddLog(sampleRecord(i), false);
}

// Records that share their buffers with a small pool: the store's own cost.
void BM_AddLogAtCapacity(benchmark::State& state)
{
    CommSet display;
    LogStore store(display);
    fill(store, kFull);
    std::vector<LogRecord> pool;
    for (int i = 0; i < 64; ++i)
        pool.push_back(sampleRecord(i));
    std::size_t i = 0;
    for (auto _ : state)
        store.AddLog(pool[i++ & 63], false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLogAtCapacity);

// Every record with a buffer of its own, as a port worker hands them over.
void BM_AddLogAtCapacityFreshBuffers(benchmark::State& state)
{
    CommSet display;
    LogStore store(display);
    fill(store, kFull);
    const LogRecord model = sampleRecord(1);
    for (auto _ : state) {
        LogRecord r = model;
        r.data = ByteBuffer(model.data.constData(), kDataSize);
        store.AddLog(std::move(r), true);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLogAtCapacityFreshBuffers);

void BM_RebuildLog(benchmark::State& state)
{
    CommSet display;
    display.ports[0].logShow[KindSend] = 0; // half the rows go away, then come back
    LogStore store(display);
    fill(store, kFull);
    for (auto _ : state)
        store.RebuildLog();
    state.SetItemsProcessed(state.iterations() * kFull);
}
BENCHMARK(BM_RebuildLog)->Unit(benchmark::kMillisecond);

void BM_ReadLogFile(benchmark::State& state)
{
    CommSet display;
    LogStore source(display);
    fill(source, kFull);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.vkl"));
    if (!WriteLogFile(source, path)) {
        state.SkipWithError("cannot write the log file");
        return;
    }
    LogStore store(display);
    store.setMaxLog(kFull);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadLogFile(store, path).ok());
    state.SetItemsProcessed(state.iterations() * kFull);
}
BENCHMARK(BM_ReadLogFile)->Unit(benchmark::kMillisecond);

void BM_ExportCsv(benchmark::State& state)
{
    CommSet display;
    LogStore store(display);
    fill(store, kFull);
    for (auto _ : state) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        benchmark::DoNotOptimize(ExportCsv(store, buffer).ok());
    }
    state.SetItemsProcessed(state.iterations() * kFull);
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

// The four column texts of every row, as "quellmar log show" prints them.
void BM_RowTexts(benchmark::State& state)
{
    CommSet display;
    LogStore store(display);
    fill(store, kFull);
    for (auto _ : state)
        for (int row = 0; row < store.rowCount(); ++row)
            benchmark::DoNotOptimize(logRowTexts(*store.recordOfRow(row), display));
    state.SetItemsProcessed(state.iterations() * kFull);
}
BENCHMARK(BM_RowTexts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
