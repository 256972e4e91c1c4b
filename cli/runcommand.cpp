// quellmar run: runs a set without a window until --for ends, `quit` is read or SIGINT/SIGTERM
// arrives, printing every log row as it is added.

#include "cli/commands.h"
#include "cli/runinput.h"
#include "cli/runoptions.h"
#include "cli/runsession.h"
#include "platform/uniquefd.h"
#include "settings/setfile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quellmar::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype kMaxLineLength = 64 * 1024;
constexpr auto kShutdownTimeout = std::chrono::seconds(10);
constexpr auto kRowFlushDelay = std::chrono::milliseconds(20);
constexpr std::size_t kRowBufferSize = 64 * 1024;

using SignalAction = struct sigaction;

// The write end of the self-pipe; the handler only writes the signal's number into it.
int g_signalPipe = -1;

extern "C" void onStopSignal(int signalNumber)
{
    const int saved = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe, &byte, 1);
    errno = saved;
}

// Catches SIGINT and SIGTERM into the read end returned and ignores SIGPIPE; restores the old
// handlers when it goes.
class StopSignals
{
public:
    StopSignals()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        m_read.reset(fds[0]);
        m_write.reset(fds[1]);
        g_signalPipe = fds[1];
        SignalAction action{};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
        // A reader of the rows that goes away must not end the run before the log is written.
        SignalAction ignore{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &m_oldPipe);
    }
    ~StopSignals()
    {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        ::sigaction(SIGPIPE, &m_oldPipe, nullptr);
        g_signalPipe = -1;
    }
    int fd() const { return m_read.get(); }

private:
    UniqueFd m_read;
    UniqueFd m_write;
    SignalAction m_oldInt{};
    SignalAction m_oldTerm{};
    SignalAction m_oldPipe{};
};

// Standard input, split into lines as they come. The end of input only ends the reading.
class InputLines
{
public:
    bool atEnd() const { return m_atEnd; }
    void markEnd() { m_atEnd = true; }
    // Reads what is there; returns the complete lines (without their line ends).
    QList<QByteArray> read()
    {
        QList<QByteArray> lines;
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return lines;
        if (n <= 0) {
            m_atEnd = true;
            if (!m_partial.isEmpty()) lines.append(std::exchange(m_partial, {}));
            return lines;
        }
        m_partial.append(chunk, n);
        qsizetype newline;
        while ((newline = m_partial.indexOf('\n')) >= 0) {
            lines.append(m_partial.left(newline));
            m_partial.remove(0, newline + 1);
        }
        if (m_partial.size() > kMaxLineLength) {
            printError(QStringLiteral("an input line longer than %1 bytes was dropped")
                           .arg(kMaxLineLength));
            m_partial.clear();
        }
        return lines;
    }

private:
    QByteArray m_partial;
    bool m_atEnd = false;
};

int usageError(const QString& message)
{
    printError(QStringLiteral("run: %1").arg(message));
    std::fputs("usage: quellmar run SET.vkr [--port1 DEV] [--port2 DEV] [--for SECONDS]\n"
               "                    [--log OUT.vkl] [--max-log N] [--autosave DIR] [--quiet]\n",
               stderr);
    return 2;
}

// Acts on the lines of standard input until `quit`; true when `quit` was read.
bool handleLines(RunSession& session, const QList<QByteArray>& lines)
{
    for (const QByteArray& line : lines) {
        const auto command = parseRunCommand(QString::fromUtf8(line));
        if (!command) {
            printError(command.error());
            continue;
        }
        if (command->kind == RunCommand::Quit) return true;
        if (const auto refused = session.execute(*command)) printError(*refused);
    }
    return false;
}

// Milliseconds from now to `when`, rounded up, at least 0 and at most a minute (poll's limit).
int millisecondsUntil(Clock::time_point when)
{
    if (when == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<std::int64_t>(left, 0, 60'000));
}

// Runs until the time is up, `quit` or a stop signal. Printed rows are flushed kRowFlushDelay
// after the first of them, so that a burst is written at once.
void runUntilStopped(RunSession& session, const RunOptions& options, const StopSignals& stopSignals)
{
    InputLines input;
    const auto end = options.duration ? Clock::now() + *options.duration : Clock::time_point::max();
    auto flushAt = Clock::time_point::max();
    for (;;) {
        if (Clock::now() >= flushAt) {
            session.flushRows();
            flushAt = Clock::time_point::max();
        }
        if (Clock::now() >= end) return;
        const int flushFd =
            flushAt == Clock::time_point::max() ? session.rowFlushRequest().fd() : -1;
        pollfd fds[3] = {{stopSignals.fd(), POLLIN, 0},
                         {input.atEnd() ? -1 : STDIN_FILENO, POLLIN, 0},
                         {flushFd, POLLIN, 0}};
        const int ready = ::poll(fds, 3, millisecondsUntil(std::min(end, flushAt)));
        if (ready < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR) && handleLines(session, input.read()))
            return;
        if (fds[1].revents & POLLNVAL) input.markEnd(); // no standard input at all
        if ((fds[2].revents & POLLIN) && session.rowFlushRequest().take())
            flushAt = Clock::now() + kRowFlushDelay;
    }
}

// glibc looks at the zone file again at every local time conversion while TZ is unset (one
// stat per log record); naming that same file once makes the conversions use what it read.
void keepTimeZoneLoaded()
{
    if (!std::getenv("TZ") && ::access("/etc/localtime", R_OK) == 0)
        ::setenv("TZ", ":/etc/localtime", 0);
}

} // namespace

int runCommand(const QStringList& args)
{
    const auto options = parseRunOptions(args);
    if (!options) return usageError(options.error());
    CommSet set;
    const int read = ReadCommSetFile(set, options->setPath);
    if (read != SetFileOk) {
        printError(QStringLiteral("cannot read %1: %2 (%3)")
                       .arg(options->setPath, setFileResultText(read))
                       .arg(read));
        return 2;
    }
    for (int port = 0; port < kPortCount; ++port)
        if (const auto& path = options->devicePaths[std::size_t(port)])
            set.ports[std::size_t(port)].devicePath = path->toLocal8Bit();

    keepTimeZoneLoaded();
    // A buffer of our own: with none given, the C library keeps its 4 KiB one.
    static char rowBuffer[kRowBufferSize];
    std::setvbuf(stdout, rowBuffer, _IOFBF, sizeof rowBuffer);
    const StopSignals stopSignals;
    RunSession session(std::move(set), *options);
    session.start();
    runUntilStopped(session, *options, stopSignals);
    const bool ended = session.stop(kShutdownTimeout);
    if (!ended) printError(QStringLiteral("a port worker did not end within 10 s"));

    if (!options->logPath.isEmpty()) {
        const auto written = session.writeLog(options->logPath);
        if (!written && written.error().kind == LogFileError::EmptyLog) {
            printError(
                QStringLiteral("the log is empty: %1 was not written").arg(options->logPath));
        } else if (!written) {
            printError(QStringLiteral("cannot write %1: %2")
                           .arg(options->logPath, describeLogFileError(written.error())));
            return 1;
        }
    }
    return ended ? 0 : 1;
}

} // namespace quellmar::cli
