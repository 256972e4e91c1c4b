// Framing under a flood: 40 MiB fed into a pseudo-terminal as fast as it takes them, received by
// `quellmar run` with the real-time auto-save on, once for each way of framing: raw, two that
// find frame ends (fixed size 1024, delimiter 0a, which the pattern holds once in 256 bytes on
// average) and four that never find one (a fixed size above the most a frame holds, no
// delimiter characters, an eight-byte sequence the pattern never holds, an idle gap that never
// comes). The programs run side by side and are fed in turns, so that all see the same machine.
// Bytes that never end a frame become overlong records of at most 128 KiB; their cost per MB
// must stay about that of the framed floods, however much was fed.
//
// Then (b): with what waits for its frame left as the flood left it, a trickle of 11,520 bytes a
// second for a few seconds, the CPU use of each program over that time.
//
// At the end a data flush delivers what still waits, and every byte must be in the auto-save
// files, in order.
//
//   bench_engine_frames [MIB] [--quiet]   (--quiet: quellmar prints no rows; else to /dev/null)

#include "receivers.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <thread>

using namespace quellmar::bench;

namespace {

constexpr std::uint64_t kDefaultMiB = 40;
constexpr int kTurns = 8;
// What may still wait for its frame after a turn: the most a frame holds, less one byte.
constexpr std::uint64_t kMostWaiting = 128 * 1024 - 1;
constexpr int kTrickleBytesPerSecond = 11520;
constexpr int kTrickleSeconds = 3;
constexpr int kReadLimit = 1 << 20;

struct Framing
{
    const char* name;
    RunPort port;
    bool takesEveryTurn; // every turn's bytes are framed, none waits after it
    bool endsFrames;     // the pattern holds frame ends
};

struct Figures
{
    TurnFigures turns;
    double trickleCpuMs = 0;
};

// Waits until `receiver` saved at least `bytes`; false after `timeout`.
bool waitSaved(Receiver& receiver, std::uint64_t bytes, std::chrono::seconds timeout)
{
    return waitUntilSaved(receiver, bytes, timeout) < double(timeout.count());
}

// Feeds one turn and waits until all but what may wait for its frame is saved.
void feedFloodTurn(Receiver& receiver, bool takesEveryTurn, std::uint64_t offset,
                   std::uint64_t bytes, TurnFigures& f)
{
    const double cpuStart = processRunMs(receiver.pid());
    const auto start = Clock::now();
    writePattern(receiver.master(), offset, bytes);
    const std::uint64_t end = offset + bytes;
    const std::uint64_t least = takesEveryTurn || end < kMostWaiting ? end : end - kMostWaiting;
    const bool saved = waitSaved(receiver, least, std::chrono::seconds(120));
    f.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    f.cpuMs += processRunMs(receiver.pid()) - cpuStart;
    f.ok = f.ok && saved;
}

// Feeds `total` bytes from `offset` at the trickle's rate to every master, each byte when it
// is due.
void feedTrickle(const std::vector<int>& masters, std::uint64_t offset, std::uint64_t total)
{
    const auto start = Clock::now();
    const auto byteTime = std::chrono::nanoseconds(1'000'000'000 / kTrickleBytesPerSecond);
    std::uint64_t written = 0;
    while (written < total) {
        const std::uint64_t due =
            std::min<std::uint64_t>(total, std::uint64_t((Clock::now() - start) / byteTime) + 1);
        if (due > written) {
            for (const int master : masters)
                writePattern(master, offset + written, std::size_t(due - written));
            written = due;
        }
        std::this_thread::sleep_until(start + byteTime * std::int64_t(written));
    }
}

// Data flushes until everything fed is saved (a flush may come before the last bytes were
// read); false when it is not within `timeout`.
bool flushAll(Receiver& receiver, std::uint64_t total, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (receiver.savedBytes() < total) {
        if (Clock::now() > deadline) return false;
        receiver.command("flush 1\n");
        waitUntilSaved(receiver, total, std::chrono::seconds(1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t mib = kDefaultMiB;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else
            mib = std::max<std::uint64_t>(1, std::strtoull(argv[i], nullptr, 0));
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::uint64_t turn = (mib << 20) / kTurns;
    const std::uint64_t flood = turn * kTurns;
    const std::uint64_t trickle = std::uint64_t(kTrickleBytesPerSecond) * kTrickleSeconds;
    const std::uint64_t total = flood + trickle;
    char dirTemplate[] = "/tmp/quellmar-bench-frames-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    std::printf("(a) a flood of %.0f MiB in %d turns per framing, auto-save%s\n",
                double(flood) / 1048576.0, kTurns, quiet ? ", --quiet" : ", rows to /dev/null");

    // Frame modes by number: 0 raw, 1 fixed size, 2 delimiters, 3 a sequence, 4 an idle gap.
    const std::vector<Framing> framings = {
        {"raw", {{}, 0, 0}, true, true},
        {"fixed size 1024", {{}, 1, 1024}, true, true},
        {"delimiter 0a", {{}, 2, 0, false, {}, "\n"}, false, true},
        {"fixed size 1 GiB", {{}, 1, 1 << 30}, false, false},
        {"no delimiter", {{}, 2, 0}, false, false},
        {"absent sequence",
         {{}, 3, 0, false, {}, "\xfe\xed\xfa\xce\xca\xfe\xbe\xef"},
         false,
         false},
        {"no idle gap", {{}, 4, 0, false, {}, {}, 65535}, false, false},
    };
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (std::size_t i = 0; i < framings.size(); ++i) {
        const std::string sub = dir + "/" + std::to_string(i);
        ::mkdir(sub.c_str(), 0755);
        // A pseudo-terminal holds some 68 KiB while the port hands a record over: a read may
        // find more than 64 KiB waiting, which must not end the connection here.
        RunPort port = framings[i].port;
        port.rxLimit = kReadLimit;
        receivers.push_back(startQuellmarReceiver(sub, port, true, quiet));
        if (!receivers.back()) {
            std::fprintf(stderr, "bench: quellmar (%s) did not get ready\n", framings[i].name);
            return 1;
        }
    }
    const std::size_t count = receivers.size();
    std::vector<Figures> figures(count);
    for (int t = 0; t < kTurns; ++t)
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t side = (std::size_t(t) + k) % count; // the first rotates
            feedFloodTurn(*receivers[side], framings[side].takesEveryTurn, std::uint64_t(t) * turn,
                          turn, figures[side].turns);
        }

    std::vector<int> masters;
    std::vector<double> cpuStart;
    for (const auto& receiver : receivers) {
        masters.push_back(receiver->master());
        cpuStart.push_back(processRunMs(receiver->pid()));
    }
    const auto trickleStart = Clock::now();
    feedTrickle(masters, flood, trickle);
    const double trickleSeconds =
        std::chrono::duration<double>(Clock::now() - trickleStart).count();
    for (std::size_t side = 0; side < count; ++side)
        figures[side].trickleCpuMs = processRunMs(receivers[side]->pid()) - cpuStart[side];

    bool allOk = true;
    const double mb = double(flood) / 1048576.0;
    std::printf("    %-17s %9s %12s %9s %9s   %s\n", "framing", "MB/s", "CPU ms/MB", "records",
                "overlong", "(b) trickle CPU");
    double framedCpu = 0;
    for (std::size_t side = 0; side < count; ++side) {
        Receiver& receiver = *receivers[side];
        Figures& f = figures[side];
        f.turns.ok = flushAll(receiver, total, std::chrono::seconds(30)) && f.turns.ok;
        f.turns.ok = receiver.savedInOrder(total, 0) && f.turns.ok;
        const std::uint64_t records = receiver.savedRecords();
        const std::uint64_t overlong = receiver.savedOverlongRecords();
        f.turns.ok = receiver.finish() && f.turns.ok;
        allOk = allOk && f.turns.ok;
        const double cpuPerMb = f.turns.cpuMs / mb;
        if (side == 1) framedCpu = cpuPerMb;
        std::printf("    %-17s %9.1f %12.2f %9llu %9llu   %5.1f %%%s\n", framings[side].name,
                    mb / f.turns.seconds, cpuPerMb, (unsigned long long)records,
                    (unsigned long long)overlong,
                    100.0 * f.trickleCpuMs / (trickleSeconds * 1000.0),
                    f.turns.ok ? "" : "   FAILED (lost, out of order or late)");
    }
    // The goal: a flood without frame ends costs at most 1.5 times the CPU per MB of fixed
    // frames of 1024 bytes.
    double worst = 0;
    for (std::size_t side = 0; side < count; ++side)
        if (!framings[side].endsFrames)
            worst = std::max(worst, figures[side].turns.cpuMs / mb / framedCpu);
    std::printf("    no frame end / fixed size 1024: %.2fx CPU per MB (goal <= 1.50x)   %s\n",
                worst, worst <= 1.5 ? "goal met" : "GOAL MISSED");
    std::system(("rm -rf '" + dir + "'").c_str());
    return allOk ? 0 : 1;
}
