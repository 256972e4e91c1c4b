// quellmar run: runs a set without a window until --for ends, `quit` is read or SIGINT/SIGTERM
// arrives, printing every log row as it is added.

#include "cli/commands.h"
#include "cli/runinput.h"
#include "cli/runoptions.h"
#include "cli/runsession.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"
#include "platform/uniquefd.h"
#include "settings/setfile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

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

// Standard input, split into lines as they come. The end of input only ends the reading. A
// line longer than kMaxLineLength is dropped up to its newline, with one message.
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
            if (!m_partial.isEmpty() && !m_discarding) lines.append(std::exchange(m_partial, {}));
            return lines;
        }
        for (const char* start = chunk; start < chunk + n;) {
            const char* newline =
                static_cast<const char*>(std::memchr(start, '\n', chunk + n - start));
            const char* end = newline ? newline : chunk + n;
            if (!m_discarding) {
                m_partial.append(start, end - start);
                // Wherever the limit falls, in this piece or in one before it.
                if (m_partial.size() > kMaxLineLength) {
                    printError(QStringLiteral("an input line longer than %1 bytes was dropped")
                                   .arg(kMaxLineLength));
                    m_partial.clear();
                    m_discarding = true; // up to its newline
                }
            }
            if (newline) {
                if (!m_discarding) lines.append(std::exchange(m_partial, {}));
                m_discarding = false;
            }
            start = end + (newline ? 1 : 0);
        }
        return lines;
    }

private:
    QByteArray m_partial;
    bool m_discarding = false;
    bool m_atEnd = false;
};

// Acts on the command lines in order. `wait`, `sleep` and `expect` hold the lines after them
// until they are met or their time is up.
class CommandRunner
{
public:
    explicit CommandRunner(RunSession& session) : m_session(session) {}

    void add(const QList<QByteArray>& lines) { m_lines.append(lines); }
    bool isHolding() const { return m_holding.has_value(); }
    // Whether a `wait` or `expect` timed out.
    bool timedOut() const { return m_timedOut; }
    // When a held command is to be looked at again; max() when none is held.
    Clock::time_point nextCheck() const
    {
        if (!m_holding) return Clock::time_point::max();
        if (m_holding->kind == RunCommand::Sleep) return m_deadline;
        return std::min(m_deadline, Clock::now() + kHoldCheckPeriod);
    }
    // Acts on the lines until one holds or none is left; true when `quit` was read.
    bool proceed()
    {
        for (;;) {
            if (m_holding && !release()) return false;
            if (m_lines.isEmpty()) return false;
            const QByteArray line = m_lines.takeFirst();
            const auto command = parseRunCommand(QString::fromUtf8(line));
            if (!command) {
                printError(escapeControls(command.error()));
                continue;
            }
            if (command->kind == RunCommand::Quit) return true;
            if (isHoldingKind(command->kind)) {
                hold(*command);
                continue;
            }
            if (command->kind != RunCommand::Nothing) m_mark = m_session.recordMark();
            if (const auto refused = m_session.execute(*command)) printError(*refused);
        }
    }

private:
    static constexpr auto kHoldCheckPeriod = std::chrono::milliseconds(10);

    static bool isHoldingKind(RunCommand::Kind kind)
    {
        return kind == RunCommand::Wait || kind == RunCommand::Sleep || kind == RunCommand::Expect;
    }

    void hold(const RunCommand& command)
    {
        m_holding = command;
        m_deadline = Clock::now() + command.time;
        // Counted from the command before it: the answer to a `send` may come at once.
        if (command.kind == RunCommand::Expect)
            m_session.expect(command.port, command.bytes, m_mark);
    }

    bool isMet() const
    {
        switch (m_holding->kind) {
        case RunCommand::Wait:
            return m_session.isReady(m_holding->port);
        case RunCommand::Expect:
            return m_session.expectationMet();
        default:
            return false;
        }
    }

    // True when the held command is over: met, or its time is up.
    bool release()
    {
        const bool met = isMet();
        if (!met && Clock::now() < m_deadline) return false;
        if (!met && m_holding->kind != RunCommand::Sleep) {
            m_timedOut = true;
            const double seconds = double(m_holding->time.count()) / 1000;
            if (m_holding->kind == RunCommand::Wait)
                printError(QStringLiteral("wait %1: port %1 was not connected within %2 s")
                               .arg(m_holding->port + 1)
                               .arg(seconds));
            else
                printError(QStringLiteral("expect %1 %2: port %1 received no record holding "
                                          "these bytes within %3 s")
                               .arg(m_holding->port + 1)
                               .arg(QString::fromLatin1(m_holding->bytes.toHex()))
                               .arg(seconds));
        }
        if (m_holding->kind == RunCommand::Expect) m_session.expect(-1, {}, 0);
        m_holding.reset();
        m_mark = m_session.recordMark(); // what came while it held is not looked at again
        return true;
    }

    RunSession& m_session;
    QList<QByteArray> m_lines;
    std::optional<RunCommand> m_holding;
    Clock::time_point m_deadline;
    qint64 m_mark = 0; // records before the last command acted on
    bool m_timedOut = false;
};

int usageError(const QString& message)
{
    printError(QStringLiteral("run: %1").arg(message));
    std::fputs("usage: quellmar run SET.vkr [--port1 DEV] [--port2 DEV] [--for SECONDS]\n"
               "                    [--log OUT.vkl] [--max-log N] [--autosave DIR] [--quiet]\n",
               stderr);
    return 2;
}

// Milliseconds from now to `when`, rounded up, at least 0 and at most a minute (poll's limit).
int millisecondsUntil(Clock::time_point when)
{
    if (when == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<std::int64_t>(left, 0, 60'000));
}

// Runs until the time is up, `quit` or a stop signal. The workers' events are taken when they
// arrive, and under a stream every RunSession::kGatherTime. Printed rows are flushed
// kRowFlushDelay after the first of them, so that a burst is written at once. True when a
// `wait` or `expect` timed out.
bool runUntilStopped(RunSession& session, const RunOptions& options, const StopSignals& stopSignals)
{
    InputLines input;
    CommandRunner commands(session);
    const auto end = options.duration ? Clock::now() + *options.duration : Clock::time_point::max();
    auto flushAt = Clock::time_point::max();
    auto takeAt = Clock::time_point::max();
    for (;;) {
        if (Clock::now() >= takeAt) {
            takeAt = session.takeEvents() ? Clock::now() + RunSession::kGatherTime
                                          : Clock::time_point::max();
        }
        if (Clock::now() >= flushAt) {
            session.flushRows();
            flushAt = Clock::time_point::max();
        }
        if (Clock::now() >= end) break;
        if (commands.proceed()) break;
        const int flushFd =
            flushAt == Clock::time_point::max() ? session.rowFlushRequest().fd() : -1;
        // While a command holds the lines after it, they wait in the pipe.
        const bool readInput = !input.atEnd() && !commands.isHolding();
        pollfd fds[4] = {{stopSignals.fd(), POLLIN, 0},
                         {readInput ? STDIN_FILENO : -1, POLLIN, 0},
                         {flushFd, POLLIN, 0},
                         {session.eventsWaiting().fd(), POLLIN, 0}};
        const auto wakeAt = std::min({end, flushAt, takeAt, commands.nextCheck()});
        const int ready = ::poll(fds, 4, millisecondsUntil(wakeAt));
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) break;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) commands.add(input.read());
        if (fds[1].revents & POLLNVAL) input.markEnd(); // no standard input at all
        if ((fds[2].revents & POLLIN) && session.rowFlushRequest().take())
            flushAt = Clock::now() + kRowFlushDelay;
        if ((fds[3].revents & POLLIN) && session.eventsWaiting().take()) takeAt = Clock::now();
    }
    return commands.timedOut();
}

// glibc looks at the zone file again at every local time conversion while TZ is unset (one
// stat per log record); naming that same file once makes the conversions use what it read.
void keepTimeZoneLoaded()
{
    if (!std::getenv("TZ") && ::access("/etc/localtime", R_OK) == 0)
        ::setenv("TZ", ":/etc/localtime", 0);
}

// A file can be made in `directory`: tried with a temporary file that is removed at once.
std::optional<QString> checkWritableDirectory(const QString& directory)
{
    QByteArray probe = QFile::encodeName(directory.isEmpty() ? QStringLiteral(".") : directory);
    probe += "/.quellmar-check-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.constData());
    return std::nullopt;
}

// Whether the --log file and the --autosave directory can be written, before any port starts.
std::optional<QString> checkDestinations(const RunOptions& options)
{
    if (!options.logPath.isEmpty()) {
        const QFileInfo log(options.logPath);
        if (log.isDir()) return QStringLiteral("--log %1 is a directory").arg(options.logPath);
        // Writing into a FIFO or a device could hold the end of the run forever.
        if (const auto refused = notRegularFile(options.logPath))
            return QStringLiteral("--log %1").arg(*refused);
        if (log.exists() && !log.isWritable())
            return QStringLiteral("--log %1 cannot be written").arg(options.logPath);
        if (const auto problem = checkWritableDirectory(log.absolutePath()))
            return QStringLiteral("--log %1 cannot be written: %2").arg(options.logPath, *problem);
    }
    if (!options.autoSaveDirectory.isEmpty()) {
        const QFileInfo directory(options.autoSaveDirectory);
        if (directory.exists() && !directory.isDir())
            return QStringLiteral("--autosave %1 is not a directory (it is %2)")
                .arg(options.autoSaveDirectory, fileKindOf(options.autoSaveDirectory));
        if (!directory.isDir())
            return QStringLiteral("--autosave %1 is not a directory")
                .arg(options.autoSaveDirectory);
        if (const auto problem = checkWritableDirectory(options.autoSaveDirectory))
            return QStringLiteral("--autosave %1 cannot be written: %2")
                .arg(options.autoSaveDirectory, *problem);
    }
    return std::nullopt;
}

// Writes --log; false when it could not be written.
// The hit counts of each port's reply rules, as the ports left them: per port with rules, one
// line a rule with its number, name and hits.
void printRuleHits(RunSession& session)
{
    for (int port = 0; port < kPortCount; ++port) {
        const auto set = session.router().commSet();
        const std::vector<ReplyRule>& rules = set->ports[std::size_t(port)].replyRules;
        if (rules.empty()) continue;
        const std::vector<std::uint64_t> hits = session.router().ruleHits(port);
        QString text = QStringLiteral("reply rule hits of Port %1:\n").arg(port + 1);
        for (std::size_t i = 0; i < rules.size(); ++i)
            text += QStringLiteral("  #%1 %2%3: %4\n")
                        .arg(i + 1)
                        .arg(sjisToQString(rules[i].name))
                        .arg(rules[i].enabled ? QString() : QStringLiteral(" (off)"))
                        .arg(i < hits.size() ? hits[i] : 0);
        printOut(text);
    }
    std::fflush(stdout);
}

bool writeLog(const RunSession& session, const QString& path)
{
    if (path.isEmpty()) return true;
    const auto written = session.writeLog(path);
    if (!written && written.error().kind == LogFileError::EmptyLog) {
        printError(QStringLiteral("the log is empty: %1 was not written").arg(path));
    } else if (!written) {
        printError(
            QStringLiteral("cannot write %1: %2").arg(path, describeLogFileError(written.error())));
        return false;
    }
    return true;
}

} // namespace

int runCommand(const QStringList& args)
{
    const auto options = parseRunOptions(args);
    if (!options) return usageError(options.error());
    if (const auto note = maxLogNote(args, *options)) printError(*note);
    CommSet set;
    const int read = ReadCommSetFile(set, options->setPath);
    if (read != SetFileOk) {
        printError(QStringLiteral("cannot read %1: %2 (%3)")
                       .arg(options->setPath, setFileFailureReason(options->setPath, read))
                       .arg(read));
        return 2;
    }
    if (const auto problem = checkDestinations(*options)) {
        printError(QStringLiteral("run: %1").arg(*problem));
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
    auto session = std::make_unique<RunSession>(std::move(set), *options);
    session->start();
    const bool timedOut = runUntilStopped(*session, *options, stopSignals);
    const bool ended = session->stop(kShutdownTimeout);
    if (!ended) printError(QStringLiteral("a port worker did not end within 10 s"));

    const bool logWritten = writeLog(*session, options->logPath);
    if (!options->quiet) printRuleHits(*session);
    if (const qint64 dropped = session->recordsDropped(); dropped > 0)
        printError(QStringLiteral("%1 records left the log (--max-log %2 keeps the newest); %3")
                       .arg(dropped)
                       .arg(options->maxLog)
                       .arg(options->autoSaveDirectory.isEmpty()
                                ? QStringLiteral("--autosave DIR keeps them all")
                                : QStringLiteral("the auto-save files in %1 keep them all")
                                      .arg(options->autoSaveDirectory)));
    const bool failed = timedOut || !logWritten || session->connectionFailed() ||
                        session->autoSaveFailed() || !ended;
    if (!ended) {
        // The worker that did not end is abandoned: its thread would hold the process forever.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return failed ? 1 : 0;
}

} // namespace quellmar::cli
