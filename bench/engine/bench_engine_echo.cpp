// Automatic reply round trip: the device sends 16 bytes and waits for the 16 bytes of the
// answer, 10,000 times; p50 and p99 of the round trip, for `quellmar run` (fixed-size frames of
// 16, reply kind 1 to the receiving port, rows to /dev/null) and for the C echo floor.
//
//   bench_engine_echo [ROUNDS] [--quiet]

#include "runharness.h"
#include <sys/wait.h>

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

Figures measureQuellmar(int rounds, bool quiet)
{
    char dirTemplate[] = "/tmp/quellmar-bench-echo-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    PtyPair pty = openPty();
    writeRunSet(dir + "/echo.vkr", {pty.slave, 1, kFrame, true});
    std::vector<std::string> extra;
    if (quiet) extra.push_back("--quiet");
    Child quellmar = startQuellmar(dir + "/echo.vkr", extra);
    Figures f;
    if (handshake(quellmar, pty.master.get())) {
        const auto micros = roundTrips(pty.master.get(), rounds);
        f = {percentile(micros, 0.5), percentile(micros, 0.99), !micros.empty()};
    }
    const int status = quitQuellmar(quellmar);
    f.ok = f.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::unlink((dir + "/echo.vkr").c_str());
    ::rmdir(dir.c_str());
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = kRounds;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quiet")
            quiet = true;
        else
            rounds = std::atoi(argv[i]);
    }
    std::printf("(c) reply round trip, %d x %d bytes%s\n", rounds, kFrame,
                quiet ? ", --quiet" : ", rows to /dev/null");
    const Figures floor = measureFloor(rounds);
    const Figures run = measureQuellmar(rounds, quiet);
    std::printf("    C echo floor   p50 %8.1f us   p99 %8.1f us%s\n", floor.p50, floor.p99,
                floor.ok ? "" : "   FAILED");
    std::printf("    quellmar run   p50 %8.1f us   p99 %8.1f us%s\n", run.p50, run.p99,
                run.ok ? "" : "   FAILED");
    const double p50 = run.p50 / floor.p50;
    const double p99 = run.p99 / floor.p99;
    const bool met = p50 <= 1.5 && p99 <= 5.0;
    std::printf("    ratio          p50 %7.2fx (goal <= 1.5x)  p99 %5.2fx (goal <= 5x)   %s\n", p50,
                p99, met ? "goal met" : "GOAL MISSED");
    return floor.ok && run.ok ? 0 : 1;
}
