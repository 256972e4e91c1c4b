// Automatic reply round trip: the device sends 16 bytes and waits for the 16 bytes of the
// answer, 10,000 times; p50 and p99 of the round trip and the CPU time per round trip of the
// answering process, for the C echo floor and for `quellmar run` (fixed-size frames of 16, rows
// to /dev/null) answering with reply kind 1 to the receiving port without reply rules, and
// answering by one reply rule (match `*`, reply `$0`) with the automatic reply off. All three
// run side by side and take turns of 500 round trips, so that all see the same machine. The
// CPU goal is judged on the median over the turns of the reply's CPU against the floor's in
// the same turn; the ratio of the run's totals is shown beside it, and a burst of other load
// on the machine moves it more.
//
//   bench_engine_echo [ROUNDS] [--quiet]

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

// The goals against the C echo of the same run.
constexpr double kReplyP50Goal = 1.25; // the automatic reply, no rules
constexpr double kReplyCpuGoal = 1.5;
constexpr double kRuleP50Goal = 1.4; // one reply rule on
constexpr double kP99Goal = 5.0;

std::string tempDir(const char* name)
{
    std::string pattern = std::string("/tmp/quellmar-bench-") + name + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

const char* verdict(bool met)
{
    return met ? "goal met" : "GOAL MISSED";
}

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
    const std::string dirs[2] = {tempDir("echo"), tempDir("echo-rule")};
    std::printf("(c) reply round trip, %d x %d bytes in turns of %d%s\n", rounds, kFrame,
                kTurnRounds, quiet ? ", --quiet" : ", rows to /dev/null");

    RunPort byRule{{}, 1, kFrame, false};
    byRule.rules = {echoRule()};
    auto floor = startFloorEcho();
    auto reply = startQuellmarReceiver(dirs[0], {{}, 1, kFrame, true}, false, quiet);
    auto rule = startQuellmarReceiver(dirs[1], byRule, false, quiet);
    if (!floor || !reply || !rule) {
        std::fprintf(stderr, "bench: a receiver did not get ready\n");
        return 1;
    }
    const auto f =
        compareRoundTrips({floor.get(), reply.get(), rule.get()}, kFrame, rounds, kTurnRounds);
    const char* names[3] = {"C echo floor", "reply, rules off", "one reply rule"};
    for (int side = 0; side < 3; ++side)
        std::printf("    %-17s p50 %7.1f us   p99 %7.1f us   CPU %6.2f us/round trip%s\n",
                    names[side], f[side].p50, f[side].p99, f[side].cpuMicros,
                    f[side].ok ? "" : "   FAILED");
    const auto ratio = [&](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double replyP50 = ratio(f[1].p50, f[0].p50);
    const double replyP99 = ratio(f[1].p99, f[0].p99);
    const double replyCpuTotal = ratio(f[1].cpuMicros, f[0].cpuMicros);
    const double replyCpu = medianTurnRatio(f[1], f[0]);
    const double ruleP50 = ratio(f[2].p50, f[0].p50);
    const double ruleP99 = ratio(f[2].p99, f[0].p99);
    const double ruleCpuTotal = ratio(f[2].cpuMicros, f[0].cpuMicros);
    const double ruleCpu = medianTurnRatio(f[2], f[0]);
    const bool replyMet =
        replyP50 <= kReplyP50Goal && replyCpu <= kReplyCpuGoal && replyP99 <= kP99Goal;
    const bool ruleMet = ruleP50 <= kRuleP50Goal && ruleP99 <= kP99Goal;
    std::printf("    reply / floor     p50 %5.2fx (goal <= %.2fx)  CPU %5.2fx (goal <= %.2fx)  "
                "p99 %5.2fx (goal <= %.0fx)   %s\n",
                replyP50, kReplyP50Goal, replyCpu, kReplyCpuGoal, replyP99, kP99Goal,
                verdict(replyMet));
    std::printf("    rule / floor      p50 %5.2fx (goal <= %.2fx)  CPU %5.2fx                 "
                "p99 %5.2fx (goal <= %.0fx)   %s\n",
                ruleP50, kRuleP50Goal, ruleCpu, ruleP99, kP99Goal, verdict(ruleMet));
    std::printf("    CPU / floor, the run's totals: reply %5.2fx, rule %5.2fx\n", replyCpuTotal,
                ruleCpuTotal);
    for (const std::string& dir : dirs)
        ::rmdir(dir.c_str());
    return f[0].ok && f[1].ok && f[2].ok ? 0 : 1;
}
