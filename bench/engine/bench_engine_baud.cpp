// 115200-baud worst case: 11,520 one-byte records per second for 10 s with the real-time
// auto-save on, received by `quellmar run` (fixed-size frames of 1 byte, rows to /dev/null) and
// by the C floor, which appends every byte to a file it opens and closes each time. None may
// be lost; the figure is the CPU use of the receiving process.
//
//   bench_engine_baud [SECONDS] [--quiet]

#include "runharness.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <thread>

using namespace quellmar::bench;

namespace {

constexpr int kBytesPerSecond = 11520;
constexpr int kDefaultSeconds = 10;

// Feeds `seconds` at the byte rate, each byte written when it is due (a late writer catches up
// with the bytes due by then). Returns the number of bytes written.
std::uint64_t feedPaced(int master, int seconds)
{
    const std::uint64_t total = std::uint64_t(kBytesPerSecond) * std::uint64_t(seconds);
    const auto start = Clock::now();
    std::uint64_t written = 0;
    const auto byteTime = std::chrono::nanoseconds(1'000'000'000 / kBytesPerSecond);
    while (written < total) {
        const auto elapsed = Clock::now() - start;
        const std::uint64_t due =
            std::min<std::uint64_t>(total, std::uint64_t(elapsed / byteTime) + 1);
        if (due > written) {
            writePattern(master, written, std::size_t(due - written));
            written = due;
        }
        std::this_thread::sleep_until(start + byteTime * std::int64_t(written));
    }
    return written;
}

struct Figures
{
    double cpuMs = 0;
    double seconds = 0;
    std::uint64_t received = 0;
    bool ok = false;
};

bool fileHasPattern(const std::string& path, std::uint64_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() != bytes) return false;
    for (std::uint64_t i = 0; i < bytes; ++i)
        if (static_cast<unsigned char>(text[std::size_t(i)]) != patternByte(i)) return false;
    return true;
}

Figures measureFloor(int seconds, const std::string& dir)
{
    const std::string out = dir + "/floor.bin";
    const std::uint64_t total = std::uint64_t(kBytesPerSecond) * std::uint64_t(seconds);
    PtyPair pty = openPty();
    Child child = spawnChild(
        {programDir() + "/bench_floor_reader", pty.slave, out, std::to_string(total), "1"}, false);
    Figures f;
    if (!waitForByte(pty.master.get(), 0x55, std::chrono::seconds(10))) return f;
    const double cpuStart = processCpuMs(child.pid);
    const auto start = Clock::now();
    feedPaced(pty.master.get(), seconds);
    int status = 0;
    rusage usage{};
    ::wait4(child.pid, &status, 0, &usage);
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0 - cpuStart;
    struct stat st
    {
    };
    f.received = ::stat(out.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fileHasPattern(out, total);
    ::unlink(out.c_str());
    return f;
}

Figures measureQuellmar(int seconds, const std::string& dir, bool quiet)
{
    const std::string autoSave = dir + "/autosave";
    ::mkdir(autoSave.c_str(), 0755);
    const std::uint64_t total = std::uint64_t(kBytesPerSecond) * std::uint64_t(seconds);
    PtyPair pty = openPty();
    writeRunSet(dir + "/baud.vkr", {pty.slave, 1, 1, false});
    std::vector<std::string> extra = {"--autosave", autoSave};
    if (quiet) extra.push_back("--quiet");
    Child quellmar = startQuellmar(dir + "/baud.vkr", extra);
    Figures f;
    if (!handshake(quellmar, pty.master.get())) {
        quitQuellmar(quellmar);
        return f;
    }
    AutoSaveFollower follower(autoSave);
    const double cpuStart = processCpuMs(quellmar.pid);
    const auto start = Clock::now();
    feedPaced(pty.master.get(), seconds);
    const auto end = waitForSaved(follower, total, std::chrono::seconds(60));
    f.cpuMs = processCpuMs(quellmar.pid) - cpuStart;
    f.seconds = std::chrono::duration<double>(end - start).count();
    const int status = quitQuellmar(quellmar);
    follower.poll();
    f.received = follower.bytes();
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && follower.bytes() == total &&
           follower.records() == total && follower.inOrder();
    std::system(("rm -rf '" + autoSave + "'").c_str());
    ::unlink((dir + "/baud.vkr").c_str());
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = kDefaultSeconds;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quiet")
            quiet = true;
        else
            seconds = std::atoi(argv[i]);
    }
    char dirTemplate[] = "/tmp/quellmar-bench-baud-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::uint64_t total = std::uint64_t(kBytesPerSecond) * std::uint64_t(seconds);
    std::printf("(b) 115200 baud worst case, %d one-byte records/s for %d s, auto-save%s\n",
                kBytesPerSecond, seconds, quiet ? ", --quiet" : ", rows to /dev/null");
    const Figures floor = measureFloor(seconds, dir);
    const Figures run = measureQuellmar(seconds, dir, quiet);
    const auto line = [&](const char* who, const Figures& f) {
        std::printf("    %s %llu/%llu one-byte records kept in order   CPU %5.1f %%%s\n", who,
                    (unsigned long long)f.received, (unsigned long long)total,
                    100.0 * f.cpuMs / (f.seconds * 1000.0), f.ok ? "" : "   FAILED (lost)");
    };
    line("C reader floor", floor);
    line("quellmar run  ", run);
    ::rmdir(dir.c_str());
    return floor.ok && run.ok ? 0 : 1;
}
