// Automatic reply round trip: the device sends 16 bytes and waits for the 16 bytes of the
// answer, 10,000 times; p50 and p99 of the round trip, for the C echo floor.

#include "harness.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using namespace quellmar::bench;

namespace {

constexpr int kFrame = 16;
constexpr int kRounds = 10000;

// The round trips in microseconds; empty when an answer did not come within a second.
std::vector<double> roundTrips(int master, int rounds)
{
    std::vector<double> micros;
    micros.reserve(std::size_t(rounds));
    char frame[kFrame];
    char answer[kFrame];
    for (int round = 0; round < rounds; ++round) {
        fillPattern(std::uint64_t(round) * kFrame, frame, kFrame);
        const auto start = Clock::now();
        writeAll(master, frame, kFrame);
        int got = 0;
        while (got < kFrame) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return {};
            const ssize_t n = ::read(master, answer + got, std::size_t(kFrame - got));
            if (n <= 0) return {};
            got += int(n);
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (std::memcmp(frame, answer, kFrame) != 0) {
            std::fprintf(stderr, "bench: round %d answered with other bytes\n", round);
            return {};
        }
    }
    return micros;
}

struct Figures
{
    double p50 = 0, p99 = 0;
    bool ok = false;
};

Figures measureFloor(int rounds)
{
    PtyPair pty = openPty();
    Child child = spawnChild({programDir() + "/bench_floor_echo", pty.slave, "16"}, false);
    Figures f;
    if (waitForByte(pty.master.get(), 0x55, std::chrono::seconds(10))) {
        const auto micros = roundTrips(pty.master.get(), rounds);
        f = {percentile(micros, 0.5), percentile(micros, 0.99), !micros.empty()};
    }
    pty.master.reset();
    waitChild(child.pid, std::chrono::seconds(10));
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kRounds;
    const Figures floor = measureFloor(rounds);
    std::printf("(c) reply round trip, %d x %d bytes\n", rounds, kFrame);
    std::printf("    C echo floor   p50 %8.1f us   p99 %8.1f us%s\n", floor.p50, floor.p99,
                floor.ok ? "" : "   FAILED");
    return floor.ok ? 0 : 1;
}
