#pragma once
// The two programs a benchmark compares, each on its own pseudo-terminal and alive side by side
// for the whole benchmark, so that both see the same machine: the C floor and `quellmar run`.
// The benchmark feeds them in turns and reads how far each has saved what it was fed.

#include "runharness.h"

#include <memory>
#include <optional>
#include <vector>

namespace quellmar::bench {

class Receiver
{
public:
    virtual ~Receiver() = default;
    const char* name() const { return m_name; }
    int master() const { return m_pty.master.get(); }
    pid_t pid() const { return m_child.pid; }
    // Bytes of the fed pattern that have reached the receiver's files so far.
    virtual std::uint64_t savedBytes() = 0;
    // Whether what was saved is the pattern, in order, in records of `recordSize` bytes when
    // that is not 0.
    virtual bool savedInOrder(std::uint64_t bytes, std::size_t recordSize) = 0;
    // Ends the program (the floor by a hang-up, quellmar by `quit`); true when it ended well.
    virtual bool finish() = 0;
    // A command line for the program's standard input (quellmar run: "flush 1\n"); false when
    // the program takes none.
    virtual bool command(const char* /*line*/) { return false; }
    // Records of received data saved so far, and those of them marked overlong (quellmar).
    virtual std::uint64_t savedRecords() { return 0; }
    virtual std::uint64_t savedOverlongRecords() { return 0; }

protected:
    Receiver(const char* name, PtyPair pty) : m_name(name), m_pty(std::move(pty)) {}
    const char* m_name;
    PtyPair m_pty;
    Child m_child;
};

// bench_floor_reader appending to DIR/floor.bin, one append per read (frame 0) or per byte
// (frame 1); nullopt when it does not get ready.
std::unique_ptr<Receiver> startFloorReader(const std::string& dir, int frame);
// bench_floor_echo answering 16-byte frames; savedBytes is 0.
std::unique_ptr<Receiver> startFloorEcho();

// The reply rule the reply benchmarks measure: every frame answered with itself.
inline ReplyRule echoRule()
{
    ReplyRule rule;
    rule.name = "echo";
    rule.match = "*";
    rule.reply = "$0";
    return rule;
}
// quellmar run with Port 1 on its pty, auto-save into DIR/autosave when `autoSave`.
std::unique_ptr<Receiver> startQuellmarReceiver(const std::string& dir, const RunPort& port,
                                                bool autoSave, bool quiet);

// Waits until `receiver` has saved `bytes` or `timeout` passed; the time it took.
double waitUntilSaved(Receiver& receiver, std::uint64_t bytes, std::chrono::seconds timeout);

// The wall and CPU time of a receiver's turns, and whether every turn was saved in time.
struct TurnFigures
{
    double seconds = 0;
    double cpuMs = 0;
    bool ok = true;
};

// Feeds one turn of `bytes` from `offset` and waits until it is saved; adds its times.
void feedTurn(Receiver& receiver, std::uint64_t offset, std::uint64_t bytes, TurnFigures& f);

// Round trips `first`..`first + count - 1` of `frameSize`-byte frames that the other end
// answers with the same bytes, appended in microseconds; false when an answer did not come
// within a second or was not the frame sent.
bool roundTrips(int master, int frameSize, int first, int count, std::vector<double>& micros);

// The round trips of receivers compared: p50 and p99 in microseconds, the CPU time of the
// receiver's process per round trip in microseconds (all its threads, from the scheduler's
// count before and after each of its turns), and whether every answer came and the receiver
// ended well.
struct RoundTripFigures
{
    double p50 = 0;
    double p99 = 0;
    double cpuMicros = 0;
    std::vector<double> turnCpuMicros; // the same for each turn, in the order of the turns
    bool ok = true;
};
// The median over the turns of `a`'s CPU per round trip against `b`'s in the same turn: the
// receivers of one turn index run right after each other, so a burst of other load on the
// machine spoils a few turns' pairs rather than the whole run's totals.
double medianTurnRatio(const RoundTripFigures& a, const RoundTripFigures& b);
// `rounds` round trips of `frameSize`-byte frames for each receiver, fed in turns of
// `turnRounds` whose order rotates from turn to turn; every receiver is finished at the end.
std::vector<RoundTripFigures> compareRoundTrips(const std::vector<Receiver*>& receivers,
                                                int frameSize, int rounds, int turnRounds);

} // namespace quellmar::bench
