// Receive throughput: 64 MiB fed into a pseudo-terminal as fast as it takes them, received by
// `quellmar run` with raw framing and the real-time auto-save on, and by the C floor, which
// appends every read to a file it opens and closes each time. Every byte must be in the files,
// in order.
//
//   bench_engine_rx [BYTES] [--quiet]   (--quiet: quellmar prints no rows; else to /dev/null)

#include "runharness.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

using namespace quellmar::bench;

namespace {

constexpr std::uint64_t kDefaultBytes = 64ull << 20;

struct Figures
{
    double seconds = 0;
    double cpuMs = 0;
    bool ok = false;
    double mbPerSecond(std::uint64_t bytes) const { return double(bytes) / 1048576.0 / seconds; }
    double cpuMsPerMb(std::uint64_t bytes) const { return cpuMs / (double(bytes) / 1048576.0); }
};

bool fileHasPattern(const std::string& path, std::uint64_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    std::uint64_t offset = 0;
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i, ++offset)
            if (static_cast<unsigned char>(chunk[std::size_t(i)]) != patternByte(offset))
                return false;
    }
    return offset == bytes;
}

Figures measureFloor(std::uint64_t bytes, const std::string& dir)
{
    const std::string out = dir + "/floor.bin";
    PtyPair pty = openPty();
    Child child = spawnChild(
        {programDir() + "/bench_floor_reader", pty.slave, out, std::to_string(bytes), "0"}, false);
    Figures f;
    if (!waitForByte(pty.master.get(), 0x55, std::chrono::seconds(10))) return f;
    const double cpuStart = processCpuMs(child.pid);
    const auto start = Clock::now();
    writePattern(pty.master.get(), 0, bytes);
    struct stat st
    {
    };
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while ((::stat(out.c_str(), &st) != 0 || std::uint64_t(st.st_size) < bytes) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int status = 0;
    rusage usage{};
    ::wait4(child.pid, &status, 0, &usage);
    f.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0 - cpuStart;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fileHasPattern(out, bytes);
    ::unlink(out.c_str());
    return f;
}

Figures measureQuellmar(std::uint64_t bytes, const std::string& dir, bool quiet)
{
    const std::string autoSave = dir + "/autosave";
    ::mkdir(autoSave.c_str(), 0755);
    PtyPair pty = openPty();
    writeRunSet(dir + "/rx.vkr", {pty.slave, 0, 0, false});
    std::vector<std::string> extra = {"--autosave", autoSave};
    if (quiet) extra.push_back("--quiet");
    Child quellmar = startQuellmar(dir + "/rx.vkr", extra);
    Figures f;
    if (!handshake(quellmar, pty.master.get())) {
        quitQuellmar(quellmar);
        return f;
    }
    AutoSaveFollower follower(autoSave);
    const double cpuStart = processCpuMs(quellmar.pid);
    const auto start = Clock::now();
    writePattern(pty.master.get(), 0, bytes);
    const auto end = waitForSaved(follower, bytes, std::chrono::seconds(120));
    f.cpuMs = processCpuMs(quellmar.pid) - cpuStart;
    f.seconds = std::chrono::duration<double>(end - start).count();
    const int status = quitQuellmar(quellmar);
    follower.poll();
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && follower.bytes() == bytes &&
           follower.inOrder();
    std::printf("    (quellmar: %llu records in %zu auto-save file(s), bytes %s)\n",
                (unsigned long long)follower.records(), follower.files(),
                follower.bytes() == bytes && follower.inOrder() ? "all in order" : "MISSING");
    std::system(("rm -rf '" + autoSave + "'").c_str());
    ::unlink((dir + "/rx.vkr").c_str());
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t bytes = kDefaultBytes;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quiet")
            quiet = true;
        else
            bytes = std::strtoull(argv[i], nullptr, 0);
    }
    char dirTemplate[] = "/tmp/quellmar-bench-rx-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    std::printf("(a) receive throughput, %.0f MiB, raw framing, auto-save%s\n",
                double(bytes) / 1048576.0, quiet ? ", --quiet" : ", rows to /dev/null");
    const Figures floor = measureFloor(bytes, dir);
    const Figures run = measureQuellmar(bytes, dir, quiet);
    const double speed = run.mbPerSecond(bytes) / floor.mbPerSecond(bytes);
    const double cpu = run.cpuMsPerMb(bytes) / floor.cpuMsPerMb(bytes);
    std::printf("    C reader floor %8.1f MB/s   %6.2f CPU ms/MB%s\n", floor.mbPerSecond(bytes),
                floor.cpuMsPerMb(bytes), floor.ok ? "" : "   FAILED");
    std::printf("    quellmar run   %8.1f MB/s   %6.2f CPU ms/MB%s\n", run.mbPerSecond(bytes),
                run.cpuMsPerMb(bytes), run.ok ? "" : "   FAILED");
    const bool met = speed >= 0.7 && cpu <= 2.5;
    std::printf("    ratio          %8.2fx (goal >= 0.70x)  %5.2fx (goal <= 2.50x)   %s\n", speed,
                cpu, met ? "goal met" : "GOAL MISSED");
    ::rmdir(dir.c_str());
    return floor.ok && run.ok ? 0 : 1;
}
