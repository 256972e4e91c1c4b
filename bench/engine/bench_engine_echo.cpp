// Automatic reply round trip: the device sends 16 bytes and waits for the 16 bytes of the
// answer, 10,000 times; p50 and p99 of the round trip, for `quellmar run` (fixed-size frames of
// 16, reply kind 1 to the receiving port, rows to /dev/null) and for the C echo floor. Both run
// side by side and take turns of 500 round trips, so that both see the same machine.
//
//   bench_engine_echo [ROUNDS] [--quiet]

#include "receivers.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using namespace quellmar::bench;

namespace {

constexpr int kFrame = 16;
constexpr int kRounds = 10000;
constexpr int kTurnRounds = 500;

} // namespace

int main(int argc, char** argv)
{
    int rounds = kRounds;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else
            rounds = std::max(kTurnRounds, std::atoi(argv[i]) / kTurnRounds * kTurnRounds);
    }
    char dirTemplate[] = "/tmp/quellmar-bench-echo-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    std::printf("(c) reply round trip, %d x %d bytes in turns of %d%s\n", rounds, kFrame,
                kTurnRounds, quiet ? ", --quiet" : ", rows to /dev/null");

    auto floor = startFloorEcho();
    auto run = startQuellmarReceiver(dir, {{}, 1, kFrame, true}, false, quiet);
    if (!floor || !run) {
        std::fprintf(stderr, "bench: a receiver did not get ready\n");
        return 1;
    }
    const Receiver* receivers[2] = {floor.get(), run.get()};
    const auto f = compareRoundTrips(*floor, *run, kFrame, rounds, kTurnRounds);
    for (int side = 0; side < 2; ++side)
        std::printf("    %-14s p50 %8.1f us   p99 %8.1f us%s\n", receivers[side]->name(),
                    f[side].p50, f[side].p99, f[side].ok ? "" : "   FAILED");
    const double r50 = f[1].p50 / f[0].p50;
    const double r99 = f[1].p99 / f[0].p99;
    std::printf("    ratio          p50 %7.2fx (goal <= 1.5x)  p99 %5.2fx (goal <= 5x)   %s\n", r50,
                r99, r50 <= 1.5 && r99 <= 5.0 ? "goal met" : "GOAL MISSED");
    ::rmdir(dir.c_str());
    return f[0].ok && f[1].ok ? 0 : 1;
}
