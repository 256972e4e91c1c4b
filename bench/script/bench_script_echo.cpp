// Script answer round trip: the device sends 16 bytes and waits for the 16 bytes of the answer,
// 10,000 times; p50 and p99 of the round trip for the C echo floor, for `quellmar run` answering
// with the standard loop's automatic reply, and for `quellmar run` whose script answers every
// frame with SendData(recv) (fixed-size frames of 16, rows to /dev/null).
//
//   bench_script_echo [ROUNDS] [--quiet]
//
// QUELLMAR_BENCH_WRAP="/usr/bin/perf record -g -o FILE --" profiles the script's run (only
// that one).

#include "../engine/runharness.h"
#include "platform/codepage.h"
#include "settings/setfile.h"

#include <sys/wait.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quellmar;
using namespace quellmar::bench;

namespace {

constexpr int kFrame = 16;
constexpr int kRounds = 10000;

// OnSendPush serves the harness's handshake (editor 55, send 1).
const char* const kEchoScript = "function OnConnected() end\n"
                                "function OnReceive(recv) SendData(recv) end\n"
                                "function OnSendPush() SendData(GetEditorData()) end\n"
                                "function OnTimer(id) end\n"
                                "function OnDisConnected() end\n";

// One round trip in microseconds; a negative value when the answer did not come within a
// second or differs.
double roundTrip(int master, int round)
{
    char frame[kFrame];
    char answer[kFrame];
    fillPattern(std::uint64_t(round) * kFrame, frame, kFrame);
    const auto start = Clock::now();
    writeAll(master, frame, kFrame);
    int got = 0;
    while (got < kFrame) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return -1;
        const ssize_t n = ::read(master, answer + got, std::size_t(kFrame - got));
        if (n <= 0) return -1;
        got += int(n);
    }
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return std::memcmp(frame, answer, kFrame) == 0 ? micros : -1;
}

// Port 1 on the pty with fixed-size frames of 16; the script answers, or else the automatic
// reply echoes.
void writeSet(const std::string& path, const std::string& device, bool script)
{
    CommSet set;
    PortSettings& p = set.ports[0];
    p.portEnabled = 1;
    p.devicePath = QByteArray::fromStdString(device);
    p.baudRate = 115200;
    p.rxLimit = 65536;
    p.rxQueueSize = 65536;
    p.txQueueSize = 65536;
    p.frameMode = 1;
    p.frameSize = kFrame;
    p.scriptMode = script ? 1 : 0;
    p.replyOnReceive = script ? 0 : 1;
    p.replyKind = 1;
    set.scriptTexts[0] = qStringToSjis(QString::fromLatin1(kEchoScript));
    if (!writeCommSetFile(set, QString::fromStdString(path))) {
        std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// One answering program on a pty of its own, with its round trips.
struct Subject
{
    const char* name = "";
    PtyPair pty;
    Child child;
    bool quellmar = false;
    std::string dir;
    std::vector<double> micros;
    bool ok = false;
};

void startFloor(Subject& s)
{
    s.pty = openPty();
    s.child = spawnChild({programDir() + "/bench_floor_echo", s.pty.slave, "16"}, false);
    s.ok = waitForByte(s.pty.master.get(), 0x55, std::chrono::seconds(10));
}

void startRun(Subject& s, bool script, bool quiet)
{
    char dirTemplate[] = "/tmp/quellmar-bench-script-XXXXXX";
    s.dir = ::mkdtemp(dirTemplate);
    s.quellmar = true;
    s.pty = openPty();
    writeSet(s.dir + "/echo.vkr", s.pty.slave, script);
    std::vector<std::string> extra;
    if (quiet) extra.push_back("--quiet");
    s.child = startQuellmar(s.dir + "/echo.vkr", extra);
    s.ok = handshake(s.child, s.pty.master.get());
}

void finish(Subject& s)
{
    if (s.quellmar) {
        const int status = quitQuellmar(s.child);
        s.ok = s.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::unlink((s.dir + "/echo.vkr").c_str());
        ::rmdir(s.dir.c_str());
    } else {
        s.pty.master.reset();
        waitChild(s.child.pid, std::chrono::seconds(10));
    }
}

void printRow(const Subject& s)
{
    std::printf("    %-22s p50 %8.1f us   p99 %8.1f us%s\n", s.name, percentile(s.micros, 0.5),
                percentile(s.micros, 0.99), s.ok ? "" : "   FAILED");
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
    std::printf("script answer round trip, %d x %d bytes%s\n", rounds, kFrame,
                quiet ? ", --quiet" : ", rows to /dev/null");
    // The three run side by side and take their turns round by round, so that the machine's
    // moods (other processes, frequency changes) reach all of them alike.
    Subject subjects[3];
    subjects[0].name = "C echo floor";
    subjects[1].name = "quellmar run, reply";
    subjects[2].name = "quellmar run, script";
    startFloor(subjects[0]);
    const char* wrap = std::getenv("QUELLMAR_BENCH_WRAP");
    const std::string wrapper = wrap ? wrap : "";
    ::unsetenv("QUELLMAR_BENCH_WRAP");
    startRun(subjects[1], false, quiet);
    if (!wrapper.empty()) ::setenv("QUELLMAR_BENCH_WRAP", wrapper.c_str(), 1);
    startRun(subjects[2], true, quiet);
    for (int round = 0; round < rounds; ++round) {
        for (Subject& s : subjects) {
            if (!s.ok) continue;
            const double micros = roundTrip(s.pty.master.get(), round);
            if (micros < 0) {
                std::fprintf(stderr, "bench: %s did not answer round %d\n", s.name, round);
                s.ok = false;
            }
            s.micros.push_back(micros);
        }
    }
    for (Subject& s : subjects) {
        finish(s);
        printRow(s);
    }
    const Subject& floor = subjects[0];
    const Subject& script = subjects[2];
    const double p50 = percentile(script.micros, 0.5) / percentile(floor.micros, 0.5);
    const double p99 = percentile(script.micros, 0.99) / percentile(floor.micros, 0.99);
    const bool met = p50 <= 1.5 && p99 <= 5.0;
    std::printf(
        "    script / floor         p50 %7.2fx (goal <= 1.5x)  p99 %5.2fx (goal <= 5x)   %s\n", p50,
        p99, met ? "goal met" : "GOAL MISSED");
    return floor.ok && subjects[1].ok && script.ok ? 0 : 1;
}
