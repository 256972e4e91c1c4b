// Receive throughput: 64 MiB fed into a pseudo-terminal as fast as it takes them, received by
// `quellmar run` with raw framing and the real-time auto-save on, and by the C floor, which
// appends every read to a file it opens and closes each time. Both run side by side and are fed
// in turns, 8 MiB at a time, so that both see the same machine. Every byte must be in the
// files, in order.
//
//   bench_engine_rx [BYTES] [--quiet]   (--quiet: quellmar prints no rows; else to /dev/null)

#include "receivers.h"

#include <cstdio>
#include <cstring>

using namespace quellmar::bench;

namespace {

constexpr std::uint64_t kDefaultBytes = 64ull << 20;
constexpr int kTurns = 8;

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t bytes = kDefaultBytes;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else
            bytes = std::strtoull(argv[i], nullptr, 0);
    }
    const std::uint64_t turn = bytes / kTurns;
    bytes = turn * kTurns;
    char dirTemplate[] = "/tmp/quellmar-bench-rx-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    std::printf("(a) receive throughput, %.0f MiB in %d turns, raw framing, auto-save%s\n",
                double(bytes) / 1048576.0, kTurns, quiet ? ", --quiet" : ", rows to /dev/null");

    auto floor = startFloorReader(dir, 0);
    auto run = startQuellmarReceiver(dir, {{}, 0, 0, false}, true, quiet);
    if (!floor || !run) {
        std::fprintf(stderr, "bench: a receiver did not get ready\n");
        return 1;
    }
    TurnFigures figures[2];
    Receiver* receivers[2] = {floor.get(), run.get()};
    for (int t = 0; t < kTurns; ++t)
        for (int k = 0; k < 2; ++k) {
            const int side = (t + k) % 2; // each goes first in every other turn
            feedTurn(*receivers[side], std::uint64_t(t) * turn, turn, figures[side]);
        }
    for (int side = 0; side < 2; ++side) {
        figures[side].ok = figures[side].ok && receivers[side]->savedInOrder(bytes, 0);
        figures[side].ok = receivers[side]->finish() && figures[side].ok;
    }

    const double mb = double(bytes) / 1048576.0;
    for (int side = 0; side < 2; ++side)
        std::printf("    %-14s %8.1f MB/s   %6.2f CPU ms/MB%s\n", receivers[side]->name(),
                    mb / figures[side].seconds, figures[side].cpuMs / mb,
                    figures[side].ok ? "   every byte saved in order" : "   FAILED");
    const double speed = figures[0].seconds / figures[1].seconds;
    const double cpu = figures[1].cpuMs / figures[0].cpuMs;
    std::printf("    ratio          %8.2fx (goal >= 0.70x)  %5.2fx (goal <= 2.50x)   %s\n", speed,
                cpu, speed >= 0.7 && cpu <= 2.5 ? "goal met" : "GOAL MISSED");
    ::rmdir(dir.c_str());
    return figures[0].ok && figures[1].ok ? 0 : 1;
}
