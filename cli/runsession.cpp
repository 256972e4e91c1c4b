#include "cli/runsession.h"

#include "engine/portconnection.h"
#include "engine/porthost.h"
#include "log/logrows.h"
#include "log/messages.h"
#include "log/statuscodes.h"
#include "platform/openfailure.h"
#include "settings/appsettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace quellmar::cli {

void RowPrinter::appendRow(const LogRecord& record)
{
    if (!m_display) return;
    // Rows gather in one buffer and go to the stream in portions: a row costs no allocation
    // and no stream call of its own.
    appendLogRowLine(m_rows, record, *m_display);
    if (m_rows.size() >= kPortion) writeRows();
    if (!std::exchange(m_unflushed, true)) m_flushRequest->set();
}

void RowPrinter::writeRows()
{
    if (m_rows.empty()) return;
    std::fwrite(m_rows.data(), 1, m_rows.size(), m_out);
    m_rows.clear();
}

void RowPrinter::flush()
{
    m_unflushed = false;
    writeRows();
    std::fflush(m_out);
}

namespace {

EventPtr newEvent()
{
    auto event = Event::create(ResetMode::Automatic);
    if (!event) {
        std::fprintf(stderr, "quellmar: no event for the row printer (errno %d)\n",
                     event.error().errnoValue);
        std::exit(1);
    }
    return *event;
}

SessionOptions sessionOptions(const RunOptions& options, std::FILE* errors)
{
    SessionOptions session;
    session.maxLog = options.maxLog;
    session.scriptMemoryLimit = std::size_t(options.scriptMemoryMiB) << 20;
    session.autoSaveErrors = errors;
    return session;
}

} // namespace

RunSession::RunSession(CommSet set, const RunOptions& options, std::FILE* rows, std::FILE* errors)
    : m_errors(errors), m_rowFlushRequest(newEvent()), m_eventsWaiting(newEvent()),
      m_printer(rows, m_rowFlushRequest), m_quiet(options.quiet),
      m_session(std::move(set), sessionOptions(options, errors))
{
    // A run keeps the set it was given: the session's set stays the printer's.
    m_printer.setDisplay(&m_session.commSet());
    if (!options.quiet) m_session.store().setRowSink(&m_printer);
    // A headless run leaves the user's stored settings alone: the default file prefix.
    if (!options.autoSaveDirectory.isEmpty())
        m_session.setAutoSave(AutoSaveSettings{1, options.autoSaveDirectory,
                                               defaultAppSettings().autoSavePrefix.toLocal8Bit()});
    m_session.handOver().setWakeUp([event = m_eventsWaiting](bool) { event->set(); });
}

RunSession::~RunSession()
{
    stop(std::chrono::seconds(5));
    m_session.handOver().setWakeUp({});
}

void RunSession::start()
{
    // As the window does at start-up; the script loop hands them to each port's script.
    m_session.loadLuaLibraries();
    if (!m_quiet) tellLibraries();
    m_session.start();
}

bool RunSession::takeEvents()
{
    // At most a full hand-over's worth: under a flood of small records the run still gets back
    // to its stop signals and commands in between.
    std::size_t taken = 0;
    for (std::size_t portions = 0; portions < kMaxPortions; ++portions) {
        taken = m_session.takeEvents(
            kEventPortion, [this](PortEvent& event) { onEvent(event); },
            PortHandOver::LookAgain::IfTaken);
        if (taken < kEventPortion) break;
    }
    return taken > 0;
}

void RunSession::onEvent(PortEvent& event)
{
    const auto* record = std::get_if<LogRecord>(&event);
    if (!record) return;
    noteOutcome(*record);
    if (record->kind == KindMessage && record->code == StatusOpenError) explainOpenFailure(*record);
    if (record->kind == KindMessage) tellHangUp(*record);
}

namespace {

// Records that end a connection in failure by themselves.
bool isFailureRecord(int code)
{
    switch (code) {
    case StatusOpenError:
    case StatusGetStateError:
    case StatusSetStateError:
    case StatusQueueSizeError:
    case StatusEventError:
    case StatusReadError:
    case StatusWriteError:
    case StatusWaitError:
    case StatusPurgeError:
    case StatusUnknownEvent:
    case StatusRetryWaitError:
    case StatusReceivedNothing:
    case StatusTimeoutsError:
    case StatusEventMaskError:
    case StatusCommEventError:
    case StatusErrorFlagsError:
    case StatusReceiveOverflow:
    case StatusSendTooLong:
    case StatusModemStatusError:
    case StatusExtensionLoadError:
    case StatusExtensionError:
    case StatusExtensionVersion:
        return true;
    default:
        return false;
    }
}

} // namespace

void RunSession::tellLibraries()
{
    for (const LuaFunctionLibrary& library : m_session.luaLibraries().libraries()) {
        std::string names;
        for (const LuaFunctionEntry& entry : library.entries())
            names += (names.empty() ? "" : ", ") + entry.name;
        std::fprintf(m_errors, "quellmar: Lua function library %s: %s\n", library.path().c_str(),
                     names.c_str());
    }
    std::fflush(m_errors);
}

void RunSession::tellHangUp(const LogRecord& record)
{
    if (record.port < 0 || record.port >= kPortCount) return;
    bool& told = m_hangUpTold[std::size_t(record.port)];
    if (record.code == StatusStarted) told = false;
    if (told || record.error == 0 || !record.data.startsWith(kHangUpDetail)) return;
    told = true;
    const std::string path =
        escapeControlBytes(m_session.commSet().devicePathOf(record.port).toStdString());
    std::fprintf(m_errors, "quellmar: port %d: %s: %s (%s: %s)\n", record.port + 1, path.c_str(),
                 kHangUpDetail, MessageText(std::uint32_t(record.code)).toUtf8().constData(),
                 std::strerror(record.error));
    std::fflush(m_errors);
}

void RunSession::noteOutcome(const LogRecord& record)
{
    const bool validPort = record.port >= 0 && record.port < kPortCount;
    if (record.kind == KindReceive && m_expectation.port == record.port &&
        record.data.contains(m_expectation.bytes))
        m_expectation.met = true;
    if (record.kind != KindMessage || !validPort) return;
    bool& scriptFailure = m_scriptFailurePending[std::size_t(record.port)];
    if (isFailureRecord(record.code)) m_connectionFailed = true;
    // A script's failure record (Lua's message) is followed by 20011 when a stop or the
    // script's own end interrupted it, and by the end of the connection when it failed.
    if (record.code == StatusScriptErrorDetail) scriptFailure = true;
    if (record.code == StatusStopped || record.code == StatusStarted) scriptFailure = false;
    if (record.code == StatusEnded && scriptFailure) {
        m_connectionFailed = true;
        scriptFailure = false;
    }
}

qint64 RunSession::recordsDropped() const
{
    return m_session.liveRecords() - m_session.store().RecordCount();
}

bool RunSession::autoSaveFailed() const
{
    const AutoSaveWriter* writer = m_session.autoSaveWriter();
    return writer && writer->failedRecords() > 0;
}

bool RunSession::isReady(int port) const
{
    const PortRouter& router = m_session.router();
    if (!router.flags(port).connected) return false;
    const auto channels = router.channels();
    return std::any_of(channels.begin(), channels.end(),
                       [port](const ChannelInfo& channel) { return channel.port == port; });
}

void RunSession::expect(int port, const ByteBuffer& bytes, qint64 mark)
{
    m_expectation = Expectation{port, bytes, false};
    if (port < 0) return;
    // Records taken since the mark that the store still holds: an answer that came before the
    // expect was read is not missed. Those not yet taken are looked at when they are.
    const LogStore& store = m_session.store();
    const qint64 dropped = recordsDropped();
    for (qint64 i = std::max(mark - dropped, qint64(0)); i < store.RecordCount(); ++i) {
        const LogRecord& record = store.RecordAt(int(i));
        if (record.kind == KindReceive && record.port == port && record.data.contains(bytes)) {
            m_expectation.met = true;
            return;
        }
    }
}

void RunSession::explainOpenFailure(const LogRecord& record)
{
    if (record.port < 0 || record.port >= kPortCount) return;
    const std::string path = m_session.commSet().devicePathOf(record.port).toStdString();
    // Each distinct failure is explained once; a retry that fails the same way gets one line.
    if (!m_explained.insert({record.port, record.error}).second) {
        std::fprintf(m_errors, "quellmar: port %d: %s (again)\n", record.port + 1,
                     openFailureSummary(path, record.error).c_str());
        std::fflush(m_errors);
        return;
    }
    const std::string text = quellmar::explainOpenFailure(path, record.error) + '\n';
    std::fprintf(m_errors, "quellmar: port %d: %s", record.port + 1, text.c_str());
    std::fflush(m_errors);
}

std::optional<QString> RunSession::execute(const RunCommand& command)
{
    using Kind = RunCommand::Kind;
    const auto portCommand = [&](PortCommandKind kind) -> std::optional<QString> {
        const PortRefusal refusal = m_session.runCommand({kind, command.port, command.on});
        if (refusal == PortRefusal::None) return std::nullopt;
        return portRefusalText(refusal, command.port);
    };
    switch (command.kind) {
    case Kind::Nothing:
    case Kind::Quit:
    case Kind::Wait: // the front end holds the following commands for these
    case Kind::Sleep:
    case Kind::Expect:
        return std::nullopt;
    case Kind::Start:
        return portCommand(PortCommandKind::Start);
    case Kind::Stop:
        return portCommand(PortCommandKind::Stop);
    case Kind::Send:
        return portCommand(PortCommandKind::Send);
    case Kind::Editor:
        m_session.router().sendData().setData(command.bytes);
        return std::nullopt;
    case Kind::Rts:
        return portCommand(PortCommandKind::Rts);
    case Kind::Dtr:
        return portCommand(PortCommandKind::Dtr);
    case Kind::Break:
        return portCommand(PortCommandKind::Break);
    case Kind::Clear:
        return portCommand(PortCommandKind::Clear);
    case Kind::Flush:
        return portCommand(PortCommandKind::Flush);
    }
    return std::nullopt;
}

bool RunSession::stop(std::chrono::milliseconds timeout)
{
    const bool ended = m_session.stop([this](PortEvent& event) { onEvent(event); }, timeout);
    m_printer.flush();
    return ended;
}

Result<void, LogFileError> RunSession::writeLog(const QString& path) const
{
    return WriteLogFile(m_session.store(), path);
}

} // namespace quellmar::cli
