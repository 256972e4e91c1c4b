// Reply rules against the automatic reply, both in `quellmar run` on a pseudo-terminal each,
// alive side by side and fed in turns so that both see the same machine:
//
//  (e) round trip: the device sends 16 bytes and waits for the 16 bytes of the answer, 10,000
//      times; one run echoes by the automatic reply (reply kind 1), the other by a rule that
//      answers every record with itself (match `*`, reply `$0`). p50, p99 and the CPU time per
//      round trip; goal: the rule within 1.2x of the automatic reply.
//  (f) receive throughput: 32 MiB, raw framing, auto-save on; one run without rules, the other
//      with 100 rules that never match (equals, starts with, contains and ends with patterns of
//      eight bytes that the fed stream does not hold). Goal: within 5 %.
//
//   bench_engine_rules [ROUNDS [BYTES]] [--quiet]

#include "receivers.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using namespace quellmar;
using namespace quellmar::bench;

namespace {

constexpr int kFrame = 16;
constexpr int kRounds = 10000;
constexpr int kTurnRounds = 500;
constexpr std::uint64_t kBytes = 32ull << 20;
constexpr int kTurns = 8;
constexpr int kIdleRules = 100;

// Rules whose patterns the pattern stream never holds: eight bytes of 0xA5 with a varying last
// byte (the xorshift stream repeats no byte eight times in a row in 32 MiB), every way of
// matching, wildcards and masks included.
std::vector<ReplyRule> idleRules()
{
    std::vector<ReplyRule> rules;
    const char* shapes[] = {"A5 A5 A5 A5 A5 A5 A5 %02X", "A5 A5 A5 ?? A5 A5 A5 %02X",
                            "A5/FF A5 A5 A5 A5 A5 A5 %02X", "A5 A5 A5 A5 * A5 A5 A5 %02X"};
    for (int i = 0; i < kIdleRules; ++i) {
        ReplyRule rule;
        rule.name = "idle " + QByteArray::number(i);
        char pattern[64];
        std::snprintf(pattern, sizeof pattern, shapes[i % 4], i);
        rule.match = pattern;
        rule.how = i % 4;
        rule.reply = "00";
        rules.push_back(rule);
    }
    return rules;
}

std::string tempDir(const char* name)
{
    std::string pattern = std::string("/tmp/quellmar-bench-") + name + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

bool roundTripFigures(int rounds, bool quiet)
{
    std::printf("(e) reply round trip, rule against automatic reply, %d x %d bytes in turns of "
                "%d%s\n",
                rounds, kFrame, kTurnRounds, quiet ? ", --quiet" : ", rows to /dev/null");
    const std::string dirs[2] = {tempDir("auto"), tempDir("rule")};
    RunPort automatic{{}, 1, kFrame, true};
    RunPort byRule{{}, 1, kFrame, false};
    byRule.rules = {echoRule()};
    auto a = startQuellmarReceiver(dirs[0], automatic, false, quiet);
    auto b = startQuellmarReceiver(dirs[1], byRule, false, quiet);
    if (!a || !b) {
        std::fprintf(stderr, "bench: a receiver did not get ready\n");
        return false;
    }
    const char* names[2] = {"automatic reply", "reply rule"};
    const auto f = compareRoundTrips({a.get(), b.get()}, kFrame, rounds, kTurnRounds);
    for (int side = 0; side < 2; ++side) {
        std::printf("    %-16s p50 %8.1f us   p99 %8.1f us   CPU %6.2f us/round trip%s\n",
                    names[side], f[side].p50, f[side].p99, f[side].cpuMicros,
                    f[side].ok ? "" : "   FAILED");
        ::rmdir(dirs[side].c_str());
    }
    const double r50 = f[1].p50 / f[0].p50;
    const double r99 = f[1].p99 / f[0].p99;
    std::printf("    ratio            p50 %7.2fx  p99 %5.2fx (goal <= 1.2x)   %s\n", r50, r99,
                r50 <= 1.2 && r99 <= 1.2 ? "goal met" : "GOAL MISSED");
    return f[0].ok && f[1].ok;
}

bool throughputFigures(std::uint64_t bytes, bool quiet)
{
    const std::uint64_t turn = bytes / kTurns;
    bytes = turn * kTurns;
    std::printf("(f) receive throughput, %d rules that never match against none, %.0f MiB in %d "
                "turns, raw framing, auto-save%s\n",
                kIdleRules, double(bytes) / 1048576.0, kTurns,
                quiet ? ", --quiet" : ", rows to /dev/null");
    const std::string dirs[2] = {tempDir("none"), tempDir("idle")};
    RunPort none{{}, 0, 0, false};
    RunPort idle{{}, 0, 0, false};
    idle.rules = idleRules();
    auto a = startQuellmarReceiver(dirs[0], none, true, quiet);
    auto b = startQuellmarReceiver(dirs[1], idle, true, quiet);
    if (!a || !b) {
        std::fprintf(stderr, "bench: a receiver did not get ready\n");
        return false;
    }
    Receiver* receivers[2] = {a.get(), b.get()};
    const char* names[2] = {"no rules", "100 idle rules"};
    TurnFigures figures[2];
    for (int t = 0; t < kTurns; ++t)
        for (int k = 0; k < 2; ++k) {
            const int side = (t + k) % 2;
            feedTurn(*receivers[side], std::uint64_t(t) * turn, turn, figures[side]);
        }
    const double mb = double(bytes) / 1048576.0;
    for (int side = 0; side < 2; ++side) {
        figures[side].ok = figures[side].ok && receivers[side]->savedInOrder(bytes, 0);
        figures[side].ok = receivers[side]->finish() && figures[side].ok;
        std::printf("    %-16s %8.1f MB/s   %6.2f CPU ms/MB%s\n", names[side],
                    mb / figures[side].seconds, figures[side].cpuMs / mb,
                    figures[side].ok ? "   every byte saved in order" : "   FAILED");
        ::rmdir(dirs[side].c_str());
    }
    const double speed = figures[0].seconds / figures[1].seconds;
    const double cpu = figures[1].cpuMs / figures[0].cpuMs;
    std::printf("    ratio            %8.3fx speed (goal >= 0.95x)  %5.3fx CPU   %s\n", speed, cpu,
                speed >= 0.95 ? "goal met" : "GOAL MISSED");
    return figures[0].ok && figures[1].ok;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = kRounds;
    std::uint64_t bytes = kBytes;
    bool quiet = false;
    int number = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else if (number++ == 0)
            rounds = std::max(kTurnRounds, std::atoi(argv[i]) / kTurnRounds * kTurnRounds);
        else
            bytes = std::strtoull(argv[i], nullptr, 0);
    }
    const bool roundTripOk = roundTripFigures(rounds, quiet);
    const bool throughputOk = throughputFigures(bytes, quiet);
    return roundTripOk && throughputOk ? 0 : 1;
}
