// 115200-baud worst case: 11,520 one-byte records per second for 10 s with the real-time
// auto-save on, received by `quellmar run` (fixed-size frames of 1 byte, rows to /dev/null) and
// by the C floor, which appends every byte to a file it opens and closes each time. Both are fed
// at the same time, byte by byte as each falls due. None may be lost; the figure is the CPU
// use of the receiving process over the feeding time.
//
//   bench_engine_baud [SECONDS] [--quiet]

#include "receivers.h"

#include <cstdio>
#include <cstring>
#include <thread>

using namespace quellmar::bench;

namespace {

constexpr int kBytesPerSecond = 11520;
constexpr int kDefaultSeconds = 10;

// Feeds `total` bytes at the byte rate to every master, each byte written when it is due (a
// late writer catches up with the bytes due by then). Returns the feeding time in seconds.
double feedPaced(const std::vector<int>& masters, std::uint64_t total)
{
    const auto start = Clock::now();
    const auto byteTime = std::chrono::nanoseconds(1'000'000'000 / kBytesPerSecond);
    std::uint64_t written = 0;
    while (written < total) {
        const std::uint64_t due =
            std::min<std::uint64_t>(total, std::uint64_t((Clock::now() - start) / byteTime) + 1);
        if (due > written) {
            for (const int master : masters)
                writePattern(master, written, std::size_t(due - written));
            written = due;
        }
        std::this_thread::sleep_until(start + byteTime * std::int64_t(written));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = kDefaultSeconds;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else
            seconds = std::max(1, std::atoi(argv[i]));
    }
    const std::uint64_t total = std::uint64_t(kBytesPerSecond) * std::uint64_t(seconds);
    char dirTemplate[] = "/tmp/quellmar-bench-baud-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    std::printf("(b) 115200 baud worst case, %d one-byte records/s for %d s, auto-save%s\n",
                kBytesPerSecond, seconds, quiet ? ", --quiet" : ", rows to /dev/null");

    auto floor = startFloorReader(dir, 1);
    auto run = startQuellmarReceiver(dir, {{}, 1, 1, false}, true, quiet);
    if (!floor || !run) {
        std::fprintf(stderr, "bench: a receiver did not get ready\n");
        return 1;
    }
    Receiver* receivers[2] = {floor.get(), run.get()};
    double cpuStart[2];
    for (int side = 0; side < 2; ++side)
        cpuStart[side] = processRunMs(receivers[side]->pid());
    const double fed = feedPaced({floor->master(), run->master()}, total);
    bool allOk = true;
    for (int side = 0; side < 2; ++side) {
        const double drained = waitUntilSaved(*receivers[side], total, std::chrono::seconds(60));
        const double cpu = processRunMs(receivers[side]->pid()) - cpuStart[side];
        const std::uint64_t saved = receivers[side]->savedBytes();
        bool ok = receivers[side]->savedInOrder(total, side == 1 ? 1 : 0);
        ok = receivers[side]->finish() && ok;
        allOk = allOk && ok;
        std::printf("    %-14s %llu/%llu one-byte records saved in order   CPU %5.1f %% "
                    "(%.0f ms in %.1f s)%s\n",
                    receivers[side]->name(), (unsigned long long)saved, (unsigned long long)total,
                    100.0 * cpu / (fed * 1000.0), cpu, fed,
                    ok ? "" : "   FAILED (lost or out of order)");
        if (drained > 1)
            std::printf("    (%s needed %.1f s after the feed)\n", receivers[side]->name(),
                        drained);
    }
    ::rmdir(dir.c_str());
    return allOk ? 0 : 1;
}
