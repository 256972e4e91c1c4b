/*
 * Wraps each program under test in a Receiver owning its pseudo-terminal and child: FloorReceiver
 * judges a C floor by its output file, QuellmarReceiver judges quellmar run through an
 * AutoSaveFollower over its auto-save directory. The start functions return a receiver only once
 * the program has signalled readiness on the master. feedTurn and compareRoundTrips then drive
 * receivers through the master, timing wall and scheduler CPU around each turn, and finish ends
 * each program and removes its files.
 */
#include "receivers.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace quellmar::bench {

namespace {

class FloorReceiver final : public Receiver
{
public:
    FloorReceiver(const char* name, PtyPair pty, std::string out)
        : Receiver(name, std::move(pty)), m_out(std::move(out))
    {}
    void start(const std::vector<std::string>& argv) { m_child = spawnChild(argv, false); }

    std::uint64_t savedBytes() override
    {
        struct stat st
        {
        };
        // The echo floor has no output file and reports 0.
        return m_out.empty() || ::stat(m_out.c_str(), &st) != 0 ? 0 : std::uint64_t(st.st_size);
    }

    bool savedInOrder(std::uint64_t bytes, std::size_t) override
    {
        std::ifstream in(m_out, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        // The file is checked against the pattern from offset 0, so the feed must have started
        // there; the record size is ignored, and the byte count must match exactly.
        std::uint64_t offset = 0;
        while (in) {
            in.read(chunk.data(), std::streamsize(chunk.size()));
            for (std::streamsize i = 0; i < in.gcount(); ++i, ++offset)
                if (static_cast<unsigned char>(chunk[std::size_t(i)]) != patternByte(offset))
                    return false;
        }
        return offset == bytes;
    }

    bool finish() override
    {
        m_pty.master.reset(); // the hang-up ends the floor
        // A floor still alive after 30 s is killed and then counts as failed.
        const int status = waitChild(m_child.pid, std::chrono::seconds(30));
        if (!m_out.empty()) ::unlink(m_out.c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    std::string m_out;
};

class QuellmarReceiver final : public Receiver
{
public:
    // m_follower is built from m_dir, which works only because m_dir is declared before it.
    QuellmarReceiver(PtyPair pty, std::string dir, bool autoSave)
        : Receiver("quellmar run", std::move(pty)), m_dir(std::move(dir)),
          m_follower(m_dir + "/autosave"), m_autoSave(autoSave)
    {}

    bool start(const RunPort& port, bool quiet)
    {
        RunPort onPty = port;
        onPty.device = m_pty.slave;
        writeRunSet(m_dir + "/run.vkr", onPty);
        std::vector<std::string> extra;
        if (m_autoSave) {
            ::mkdir((m_dir + "/autosave").c_str(), 0755);
            extra = {"--autosave", m_dir + "/autosave"};
        }
        if (quiet) extra.push_back("--quiet");
        m_child = startQuellmar(m_dir + "/run.vkr", extra);
        return handshake(m_child, master());
    }

    std::uint64_t savedBytes() override
    {
        m_follower.poll();
        return m_follower.bytes();
    }

    bool savedInOrder(std::uint64_t bytes, std::size_t recordSize) override
    {
        m_follower.poll();
        // With a record size, the saved records must tile the bytes exactly: 4096 bytes in 16-byte
        // frames need 256 records.
        const bool records = recordSize == 0 || m_follower.records() * recordSize == bytes;
        return m_follower.bytes() == bytes && m_follower.inOrder() && records;
    }

    bool finish() override
    {
        const int status = quitQuellmar(m_child);
        // The auto-save directory is removed even when quitting failed, so a later receiver in the
        // same directory does not count old logs.
        std::system(("rm -rf '" + m_dir + "/autosave'").c_str());
        ::unlink((m_dir + "/run.vkr").c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool command(const char* line) override
    {
        writeAll(m_child.input.get(), line, std::strlen(line));
        return true;
    }

    std::uint64_t savedRecords() override
    {
        m_follower.poll();
        return m_follower.records();
    }

    std::uint64_t savedOverlongRecords() override
    {
        m_follower.poll();
        return m_follower.markedRecords();
    }

    const AutoSaveFollower& follower() const { return m_follower; }

private:
    std::string m_dir;
    AutoSaveFollower m_follower;
    bool m_autoSave;
};

} // namespace

std::unique_ptr<Receiver> startFloorReader(const std::string& dir, int frame)
{
    PtyPair pty = openPty();
    const std::string slave = pty.slave;
    auto floor =
        std::make_unique<FloorReceiver>("C reader floor", std::move(pty), dir + "/floor.bin");
    // A BYTES argument of "0" makes the reader run until the master hangs up in finish.
    floor->start({programDir() + "/bench_floor_reader", slave, dir + "/floor.bin", "0",
                  std::to_string(frame)});
    // 0x55 is FLOOR_READY_BYTE, written by floor_open_raw once the floor's tty is raw; nullptr
    // after 10 s of silence.
    if (!waitForByte(floor->master(), 0x55, std::chrono::seconds(10))) return nullptr;
    return floor;
}

std::unique_ptr<Receiver> startFloorEcho()
{
    PtyPair pty = openPty();
    const std::string slave = pty.slave;
    auto floor = std::make_unique<FloorReceiver>("C echo floor", std::move(pty), std::string());
    floor->start({programDir() + "/bench_floor_echo", slave, "16"});
    if (!waitForByte(floor->master(), 0x55, std::chrono::seconds(10))) return nullptr;
    return floor;
}

std::unique_ptr<Receiver> startQuellmarReceiver(const std::string& dir, const RunPort& port,
                                                bool autoSave, bool quiet)
{
    auto run = std::make_unique<QuellmarReceiver>(openPty(), dir, autoSave);
    if (!run->start(port, quiet)) {
        run->finish();
        return nullptr;
    }
    return run;
}

double waitUntilSaved(Receiver& receiver, std::uint64_t bytes, std::chrono::seconds timeout)
{
    const auto start = Clock::now();
    // bytes is a running total, since savedBytes counts everything saved so far; the elapsed
    // seconds come back even on a timeout.
    while (receiver.savedBytes() < bytes && Clock::now() - start < timeout)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void feedTurn(Receiver& receiver, std::uint64_t offset, std::uint64_t bytes, TurnFigures& f)
{
    const double cpuStart = processRunMs(receiver.pid());
    const auto start = Clock::now();
    writePattern(receiver.master(), offset, bytes);
    const double waited = waitUntilSaved(receiver, offset + bytes, std::chrono::seconds(120));
    f.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    f.cpuMs += processRunMs(receiver.pid()) - cpuStart;
    // waitUntilSaved returns at least 120 only when the wait timed out; the turn's times are still
    // added.
    if (waited >= 120) f.ok = false;
}

bool roundTrips(int master, int frameSize, int first, int count, std::vector<double>& micros)
{
    std::vector<char> frame(static_cast<std::size_t>(frameSize));
    std::vector<char> answer(static_cast<std::size_t>(frameSize));
    for (int round = first; round < first + count; ++round) {
        // Round r sends the pattern at offset r × frameSize: with 16-byte frames round 0 sends
        // bytes 0–15 and round 1 bytes 16–31.
        fillPattern(std::uint64_t(round) * std::uint64_t(frameSize), frame.data(), frame.size());
        const auto start = Clock::now();
        writeAll(master, frame.data(), frame.size());
        int got = 0;
        // The answer may arrive in pieces; the time runs until its last byte is read, and a second
        // without data fails the run.
        while (got < frameSize) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
            const ssize_t n = ::read(master, answer.data() + got, std::size_t(frameSize - got));
            if (n <= 0) return false;
            got += int(n);
        }
        // The time is recorded before the comparison, so a wrong answer still adds its sample.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (frame != answer) return false;
    }
    return true;
}

double medianTurnRatio(const RoundTripFigures& a, const RoundTripFigures& b)
{
    std::vector<double> ratios;
    // Turns pair up by index up to the shorter list, skipping those where b used no CPU: a = 30,
    // 40, 50 and b = 10, 20, 0 give ratios 3 and 2, median 3.
    for (std::size_t t = 0; t < std::min(a.turnCpuMicros.size(), b.turnCpuMicros.size()); ++t)
        if (b.turnCpuMicros[t] > 0) ratios.push_back(a.turnCpuMicros[t] / b.turnCpuMicros[t]);
    return percentile(ratios, 0.5);
}

std::vector<RoundTripFigures> compareRoundTrips(const std::vector<Receiver*>& receivers,
                                                int frameSize, int rounds, int turnRounds)
{
    const std::size_t count = receivers.size();
    std::vector<std::vector<double>> micros(count);
    std::vector<double> cpuMs(count, 0.0);
    std::vector<RoundTripFigures> figures(count);
    for (int t = 0; t < rounds / turnRounds; ++t)
        for (std::size_t k = 0; k < count; ++k) {
            // Rotates who goes first: with two receivers, turn 0 runs 0 then 1 and turn 1 runs 1
            // then 0.
            const std::size_t side = (std::size_t(t) + k) % count;
            Receiver& receiver = *receivers[side];
            const double cpuStart = processRunMs(receiver.pid());
            // Once a side has failed, && skips its later round trips, but its CPU per turn is
            // still measured and recorded.
            figures[side].ok =
                figures[side].ok &&
                roundTrips(receiver.master(), frameSize, t * turnRounds, turnRounds, micros[side]);
            const double turnMs = processRunMs(receiver.pid()) - cpuStart;
            cpuMs[side] += turnMs;
            figures[side].turnCpuMicros.push_back(turnMs * 1000.0 / turnRounds);
        }
    for (std::size_t side = 0; side < count; ++side) {
        figures[side].ok = receivers[side]->finish() && figures[side].ok;
        figures[side].p50 = percentile(micros[side], 0.5);
        figures[side].p99 = percentile(micros[side], 0.99);
        figures[side].cpuMicros = rounds > 0 ? cpuMs[side] * 1000.0 / rounds : 0.0;
    }
    return figures;
}

} // namespace quellmar::bench
