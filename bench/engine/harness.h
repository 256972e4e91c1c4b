#pragma once
// What the engine benchmarks share: a pseudo-terminal whose master side plays the device, the
// programs measured as child processes (the floors and `quellmar run`), their CPU time, and the
// byte pattern fed and checked.

#include "platform/uniquefd.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quellmar::bench {

using Clock = std::chrono::steady_clock;

struct PtyPair
{
    UniqueFd master; // blocking; the benchmark writes the device's bytes here
    std::string slave;
};
PtyPair openPty();

// A figure of this process's /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when missing.
long statusKiB(const char* key);

// The byte at `offset` of the fed stream: a 64-bit xorshift over the offset's 8-byte block, so
// a lost, doubled or reordered byte shows.
unsigned char patternByte(std::uint64_t offset);
void fillPattern(std::uint64_t offset, char* out, std::size_t count);

struct Child
{
    pid_t pid = -1;
    UniqueFd input;        // the write end of its standard input, when asked for
    std::string errorPath; // its standard error, when it goes to a file
};
// Starts argv[0] with standard output to /dev/null (or `stdoutPath`), standard error to
// `stderrPath` (inherited when empty) and, with `pipeInput`, standard input from a pipe.
Child spawnChild(const std::vector<std::string>& argv, bool pipeInput,
                 const std::string& stdoutPath = "/dev/null", const std::string& stderrPath = {});
// Waits for the child's end at most `timeout`; kills it after that. Returns the wait status.
int waitChild(pid_t pid, std::chrono::milliseconds timeout);

// The time the threads of a running process have spent on a CPU, in milliseconds with
// nanosecond resolution (the scheduler's own count; threads that ended are not in it).
double processRunMs(pid_t pid);

// Waits until `byte` arrives on `fd`, calling `poke` every 100 ms until then (for example to
// send it again); false after `timeout`. Everything else read meanwhile is dropped.
bool waitForByte(int fd, unsigned char byte, std::chrono::milliseconds timeout,
                 const std::function<void()>& poke = {});
// Reads and drops whatever arrives on `fd` until it has been quiet for `quiet`.
void drainQuiet(int fd, std::chrono::milliseconds quiet);

// Writes `count` pattern bytes starting at `offset` (all of them; the call blocks while the
// tty is full).
void writePattern(int fd, std::uint64_t offset, std::size_t count);
void writeAll(int fd, const char* bytes, std::size_t count);

// The directory of the benchmark programs (where quellmar and the floors are built).
std::string programDir();

double percentile(std::vector<double> values, double fraction);

} // namespace quellmar::bench
