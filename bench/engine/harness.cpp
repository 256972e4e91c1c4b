/*
 * Helpers the engine benchmarks build on: a pseudo-terminal whose master side plays the device,
 * children started with posix_spawn and reaped against a deadline, CPU time read from /proc, and a
 * deterministic byte pattern written in chunks and recomputed later to check what was saved. Waits
 * on the master go through poll with short timeouts, so a silent or vanished peer ends a wait
 * instead of hanging the run.
 */
#include "harness.h"

#include "support/ptymaster.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quellmar::bench {

// Prints errno's text, so it must follow the failing call directly; exits with status 1.
[[noreturn]] static void fail(const std::string& what)
{
    std::fprintf(stderr, "bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

PtyPair openPty()
{
    test::PtyMaster master = test::openPtyMaster();
    if (!master.ok()) fail("posix_openpt");
    PtyPair pty;
    pty.master = std::move(master.fd);
    pty.slave = master.slavePath;
    return pty;
}

unsigned char patternByte(std::uint64_t offset)
{
    // All eight bytes of a block come from this one value and the shift below picks among them:
    // offset 13 is block 1, bits 40 to 47.
    std::uint64_t x = (offset >> 3) * 0x9E3779B97F4A7C15ull + 1;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<unsigned char>(x >> ((offset & 7) * 8));
}

void fillPattern(std::uint64_t offset, char* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = char(patternByte(offset + i));
}

Child spawnChild(const std::vector<std::string>& argv, bool pipeInput,
                 const std::string& stdoutPath, const std::string& stderrPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int inputPipe[2] = {-1, -1};
    // Both pipe ends are close-on-exec, so the child keeps only the copy dup2'd onto descriptor 0;
    // the parent closes the read end and keeps the write end.
    if (pipeInput) {
        if (::pipe2(inputPipe, O_CLOEXEC) != 0) fail("pipe");
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    Child child;
    // posix_spawn does not search PATH, so argv[0] must be a path.
    if (::posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        fail("spawn " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    child.errorPath = stderrPath;
    if (pipeInput) {
        ::close(inputPipe[0]);
        child.input.reset(inputPipe[1]);
    }
    return child;
}

int waitChild(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    // After the deadline the child gets SIGKILL and a blocking waitpid reaps it, so the status
    // then reports the signal.
    while (Clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "bench: process %d did not end in time; killed\n", int(pid));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return status;
}

double processRunMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Each entry other than "." and ".." is one thread; the first field of its schedstat
            // is its CPU time in nanoseconds.
            if (entry->d_name[0] == '.') continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            unsigned long long onCpu = 0;
            if (stat >> onCpu) ns += double(onCpu);
        }
        ::closedir(dir);
    }
    return ns / 1e6;
}

bool waitForByte(int fd, unsigned char byte, std::chrono::milliseconds timeout,
                 const std::function<void()>& poke)
{
    const auto deadline = Clock::now() + timeout;
    auto nextPoke = Clock::now();
    char buffer[4096];
    while (Clock::now() < deadline) {
        if (poke && Clock::now() >= nextPoke) {
            poke();
            nextPoke = Clock::now() + std::chrono::milliseconds(100);
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready <= 0 || !(p.revents & POLLIN)) {
            // A master without an open slave reports a hang-up at once: do not spin.
            if (ready > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && std::memchr(buffer, byte, std::size_t(n))) return true;
    }
    return false;
}

void drainQuiet(int fd, std::chrono::milliseconds quiet)
{
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Also returns on a hang-up without data, on end of file or on a read error.
        if (::poll(&p, 1, int(quiet.count())) <= 0 || !(p.revents & POLLIN)) return;
        if (::read(fd, buffer, sizeof buffer) <= 0) return;
    }
}

void writeAll(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        // On a full descriptor this waits up to 100 ms for room and retries; a zero-byte write or
        // any other error ends the benchmark.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) fail("write to the pseudo-terminal");
        bytes += n;
        count -= std::size_t(n);
    }
}

void writePattern(int fd, std::uint64_t offset, std::size_t count)
{
    // The offset runs on across chunks, so the bytes written do not depend on the split.
    thread_local char chunk[65536]; // one per feeding thread
    while (count > 0) {
        const std::size_t n = std::min(count, sizeof chunk);
        fillPattern(offset, chunk, n);
        writeAll(fd, chunk, n);
        offset += n;
        count -= n;
    }
}

std::string programDir()
{
    char path[PATH_MAX];
    // readlink does not terminate its result, hence the byte kept free.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string dir(path);
    return dir.substr(0, dir.rfind('/'));
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, half up: 4 values at 0.5 give index 2 (0.5 × 3 + 0.5), the upper middle one;
    // 0.99 over 5 values gives index 4.
    const auto index = std::size_t(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

long statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    // Words are compared whole, so the key carries its colon, as "VmRSS:".
    while (status >> word)
        if (word == key) {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return -1;
}

} // namespace quellmar::bench
