/*
 * Runs one shell command on a worker thread and relays its decoded output to the thread that owns
 * the CommandRun. start resets the shared events and counters, then launches work(). work spawns
 * the shell onto a pipe and polls the abort event, the child's pidfd, the pipe and the piece-taken
 * event until the child is reaped. Read text collects in a pending string that goes out as queued
 * workerOutput signals. The on-thread slots lower the in-flight count and set pieceTaken, which
 * lets a held-back worker read again. The destructor sets abort and joins, so the worker never
 * outlives the object it captures.
 */
#include "tools/commandrun.h"

#include "platform/uniquefd.h"
#include "tools/outputdecoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace quellmar {

namespace {

using Clock = std::chrono::steady_clock;
// This period also caps the poll timeout, so the loop wakes at least every 100 ms to hand over
// pending text and post progress.
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);
constexpr qsizetype kPieceChars = 16 * 1024; // a piece is handed over when it grows this big
// With two pieces queued, the pipe leaves the poll set; once the pipe fills, the command blocks on
// its writes.
constexpr int kMaxPiecesInFlight = 2;
constexpr std::size_t kReadBytes = 64 * 1024;

struct Child
{
    pid_t pid = -1;
    UniqueFd exitFd; // pidfd: readable once the process has ended; invalid on old kernels
};

// Starts `/bin/sh -c command` as the leader of a new process group, its standard output and
// error on `pipeWrite`, its standard input on /dev/null. Returns the error number on failure.
int spawnShell(const QByteArray& command, int pipeWrite, Child& child)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Both pipe ends are O_CLOEXEC, so only the duplicated descriptors 1 and 2 reach the shell.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeWrite, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeWrite, STDERR_FILENO);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // The shell starts with no blocked signals and with SIGPIPE, SIGINT and SIGTERM at their
    // default actions, whatever this process has set for them.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child's pid its group id, which is the group that kill(-child.pid, ...)
    // targets.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    // argv needs non-const char pointers, and `command` is const, so a copy supplies them.
    QByteArray text = command;
    char* argv[] = {sh, dashC, text.data(), nullptr};
    // posix_spawn returns the error number instead of setting errno.
    const int rc = posix_spawn(&child.pid, sh, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return rc;
    // If pidfd_open fails, the loop still ends, because reaped() is checked on each pass and poll
    // returns within 100 ms.
    child.exitFd.reset(int(::syscall(SYS_pidfd_open, child.pid, 0)));
    return 0;
}

bool reaped(pid_t pid)
{
    int status = 0;
    const pid_t rc = ::waitpid(pid, &status, WNOHANG);
    // ECHILD counts as reaped: with no child left to wait for, the loop would otherwise never end.
    return rc == pid || (rc < 0 && errno == ECHILD);
}

} // namespace

struct CommandRun::Shared
{
    // abort is manual-reset, so once set it stays readable for every later poll; pieceTaken resets
    // itself when taken.
    EventPtr abort;
    EventPtr pieceTaken; // set when the receiver has taken a piece: a held-back worker reads on
    std::atomic<int> piecesInFlight{0};
    std::atomic<bool> progressInFlight{false};
};

CommandRun::CommandRun(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    // The registration lets finished(RunEnd) cross queued connections; the worker's own signal
    // carries an int.
    qRegisterMetaType<quellmar::RunEnd>();
    // The worker emits from its own thread, so queued connections make these slots run on the
    // owning thread.
    connect(this, &CommandRun::workerOutput, this, &CommandRun::onWorkerOutput,
            Qt::QueuedConnection);
    connect(this, &CommandRun::workerProgress, this, &CommandRun::onWorkerProgress,
            Qt::QueuedConnection);
    connect(this, &CommandRun::workerStartFailed, this, &CommandRun::startFailed,
            Qt::QueuedConnection);
    connect(this, &CommandRun::workerFinished, this, &CommandRun::onWorkerFinished,
            Qt::QueuedConnection);
}

CommandRun::~CommandRun()
{
    // abort is still empty if start() never ran.
    if (m_shared->abort) m_shared->abort->set();
    if (m_worker.joinable()) m_worker.join();
}

bool CommandRun::start(const QString& command)
{
    return start(command, systemCodeSet());
}

bool CommandRun::start(const QString& command, const std::string& codeSet)
{
    if (m_running) return false;
    if (m_worker.joinable()) m_worker.join();
    auto abortEvent = Event::create(ResetMode::Manual);
    auto pieceTaken = Event::create(ResetMode::Automatic);
    // If an event cannot be made, start returns false before m_running is set.
    if (!abortEvent || !pieceTaken) return false;
    m_shared->abort = *abortEvent;
    m_shared->pieceTaken = *pieceTaken;
    m_shared->piecesInFlight = 0;
    m_shared->progressInFlight = false;
    m_running = true;
    m_worker =
        std::thread([this, bytes = command.toLocal8Bit(), codeSet] { work(bytes, codeSet); });
    return true;
}

void CommandRun::abort()
{
    if (m_running && m_shared->abort) m_shared->abort->set();
}

void CommandRun::onWorkerOutput(const QString& text)
{
    // The count drops before the event is set, so the woken worker sees the lower count and puts
    // the pipe back into poll.
    --m_shared->piecesInFlight;
    m_shared->pieceTaken->set();
    emit output(text);
}

void CommandRun::onWorkerProgress()
{
    // The flag clears first, so at most one progress signal is queued at any time.
    m_shared->progressInFlight = false;
    emit progress();
}

void CommandRun::onWorkerFinished(int end)
{
    // workerFinished is the worker's last emit, so the join returns promptly; m_running clears
    // before finished, so a handler may start again.
    if (m_worker.joinable()) m_worker.join();
    m_running = false;
    emit finished(RunEnd(end));
}

void CommandRun::work(const QByteArray& command, const std::string& codeSet)
{
    Shared& shared = *m_shared;
    OutputDecoder decoder(codeSet);
    QString pending;
    // An empty pending string sends nothing; the count rises before the emit, so it already
    // includes the piece when the slot lowers it.
    const auto handOver = [&] {
        if (pending.isEmpty()) return;
        ++shared.piecesInFlight;
        emit workerOutput(pending, QPrivateSignal());
        pending.clear();
    };
    const auto postProgress = [&] {
        if (!shared.progressInFlight.exchange(true)) emit workerProgress(QPrivateSignal());
    };

    postProgress();
    int fds[2];
    Child child;
    if (::pipe2(fds, O_CLOEXEC) < 0) {
        emit workerStartFailed(QPrivateSignal());
        // A failed start still ends with workerFinished(Normal), so the receiver's finished
        // handling always runs.
        emit workerFinished(int(RunEnd::Normal), QPrivateSignal());
        return;
    }
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    if (spawnShell(command, writeEnd.get(), child) != 0) {
        emit workerStartFailed(QPrivateSignal());
        emit workerFinished(int(RunEnd::Normal), QPrivateSignal());
        return;
    }
    writeEnd.reset(); // the child holds the only write end: the end of its output is EOF
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    std::string buffer(kReadBytes, '\0');
    // Reads what is waiting; false at the end of the output.
    const auto readSome = [&] {
        // The pipe is non-blocking: EAGAIN and EINTR mean nothing to read yet, 0 means EOF, and
        // any other error also ends reading.
        const ssize_t n = ::read(readEnd.get(), buffer.data(), buffer.size());
        if (n > 0) pending += decoder.decode(std::string_view(buffer.data(), std::size_t(n)));
        if (pending.size() >= kPieceChars) handOver();
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
    };

    RunEnd end = RunEnd::Normal;
    bool outputOpen = true;
    auto nextProgress = Clock::now() + kProgressPeriod;
    while (!reaped(child.pid)) {
        // At two pieces in flight, entry 2 gets fd -1, which poll ignores, and entry 3 watches
        // pieceTaken instead; below two, the roles swap.
        const bool readable = outputOpen && shared.piecesInFlight < kMaxPiecesInFlight;
        // While the receiver has enough pieces on their way, the pipe waits and the worker waits
        // for a piece to be taken.
        pollfd entries[4] = {{shared.abort->fd(), POLLIN, 0},
                             {child.exitFd.get(), POLLIN, 0},
                             {readable ? readEnd.get() : -1, POLLIN, 0},
                             {readable ? -1 : shared.pieceTaken->fd(), POLLIN, 0}};
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextProgress - Clock::now());
        // If the next tick is 30 ms away, poll waits 30 ms; an overdue tick gives 0, and the wait
        // never exceeds 100 ms.
        const int timeout = int(std::clamp<long>(long(wait.count()), 0, kProgressPeriod.count()));
        const int rc = ::poll(entries, 4, timeout);
        if (rc < 0 && errno != EINTR) {
            end = RunEnd::WaitFailed;
            break;
        }
        // Abort is checked before the pipe is read, so an aborted run reads nothing more in this
        // loop.
        if (entries[0].revents) {
            end = RunEnd::Aborted;
            break;
        }
        // Once readSome returns false, outputOpen stays false, and the pipe is never polled or
        // drained again.
        if (entries[2].revents) outputOpen = readSome();
        // take() consumes the auto-reset event, so the next held-back poll blocks until another
        // piece is taken.
        if (entries[3].revents) shared.pieceTaken->take();
        // Each tick hands over whatever is pending, even below 16384 characters, so output waits
        // at most about one period.
        if (Clock::now() >= nextProgress) {
            handOver();
            postProgress();
            nextProgress = Clock::now() + kProgressPeriod;
        }
    }
    // After an abort or a failed wait, SIGKILL goes to the whole group and waitpid reaps the
    // leader; a normal end was already reaped by reaped().
    if (end != RunEnd::Normal) {
        ::kill(-child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
    }
    // What the command wrote before it ended. A process it left behind may keep the pipe open
    // and go on writing, so no more than one pipe's worth is taken.
    const int pipeBytes = ::fcntl(readEnd.get(), F_GETPIPE_SZ);
    // If F_GETPIPE_SZ fails, the drain falls back to 64 KiB; a 65536-byte pipe allows one full
    // buffer.
    std::size_t left = pipeBytes > 0 ? std::size_t(pipeBytes) : kReadBytes;
    // The pipe is still non-blocking, so an empty pipe ends the drain with EAGAIN instead of
    // waiting for a leftover writer.
    while (outputOpen && left > 0) {
        const ssize_t n = ::read(readEnd.get(), buffer.data(), std::min(left, buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending += decoder.decode(std::string_view(buffer.data(), std::size_t(n)));
        left -= std::size_t(n);
    }
    pending += decoder.finish();
    // Queued signals from one thread keep their order, so this last piece reaches the receiver
    // before workerFinished.
    handOver();
    emit workerFinished(int(end), QPrivateSignal());
}

} // namespace quellmar
