#include "cli/runsession.h"

#include "session/portparts.h"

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

namespace quellmar::cli {

void RowPrinter::appendRow(const LogRecord& record)
{
    if (!m_display) return;
    const QByteArray line = logRowLine(record, *m_display);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), m_out);
    if (!m_unflushed.exchange(true)) m_flushRequest->set();
}

void RowPrinter::flush()
{
    m_unflushed = false;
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

} // namespace

RunSession::RunSession(CommSet set, const RunOptions& options, std::FILE* rows, std::FILE* errors)
    : m_set(std::make_shared<const CommSet>(std::move(set))), m_errors(errors),
      m_rowFlushRequest(newEvent()), m_printer(rows, m_rowFlushRequest),
      m_store(*m_set, options.quiet ? nullptr : &m_printer), m_quiet(options.quiet)
{
    m_printer.setDisplay(m_set.get());
    m_store.setMaxLog(options.maxLog);
    if (!options.autoSaveDirectory.isEmpty()) {
        // A headless run leaves the user's stored settings alone: the default file prefix.
        m_autoSave = std::make_unique<AutoSaveWriter>(AutoSaveSettings{
            1, options.autoSaveDirectory, defaultAppSettings().autoSavePrefix.toLocal8Bit()});
        m_autoSave->setErrorStream(errors);
        m_store.setLiveRecordHook([this](const LogRecord& record) { m_autoSave->add(record); });
    }
    m_router = std::make_unique<PortRouter>(m_set);
    m_router->setRecordSink([this](const LogRecord& record) { onRecord(record); });
    installPortParts(*m_router, m_libraries, std::size_t(options.scriptMemoryMiB) << 20);
}

RunSession::~RunSession()
{
    m_router.reset();
}

void RunSession::start()
{
    // As the window does at start-up; the script loop hands them to each port's script.
    const char* searchPath = std::getenv("QUELLMAR_LUA_PATH");
    m_libraries =
        LuaFunctionLibraries::loadFromCurrentDirectoryAndPath(searchPath ? searchPath : "");
    if (!m_quiet) tellLibraries();
    m_router->sendData().setData(m_set->sendData);
    m_router->refreshFlags();
    startEnabledPorts(*m_router, *m_set);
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
    for (const LuaFunctionLibrary& library : m_libraries.libraries()) {
        std::string names;
        for (const LuaFunctionEntry& entry : library.entries())
            names += (names.empty() ? "" : ", ") + entry.name;
        std::fprintf(m_errors, "quellmar: Lua function library %s: %s\n", library.path().c_str(),
                     names.c_str());
    }
    std::fflush(m_errors);
}

void RunSession::onRecord(const LogRecord& record)
{
    {
        std::lock_guard lock(m_storeMutex);
        m_store.AddLog(record, true);
        ++m_recordsAdded;
        noteOutcome(record);
    }
    if (record.kind == KindMessage && record.code == StatusOpenError) explainOpenFailure(record);
    if (record.kind == KindMessage) tellHangUp(record);
}

void RunSession::tellHangUp(const LogRecord& record)
{
    if (record.port < 0 || record.port >= kPortCount) return;
    std::lock_guard lock(m_explainedMutex);
    bool& told = m_hangUpTold[std::size_t(record.port)];
    if (record.code == StatusStarted) told = false;
    if (told || record.error == 0 || !record.data.startsWith(kHangUpDetail)) return;
    told = true;
    const std::string path = escapeControlBytes(m_set->devicePathOf(record.port).toStdString());
    std::fprintf(m_errors, "quellmar: port %d: %s: %s (%s: %s)\n", record.port + 1, path.c_str(),
                 kHangUpDetail, MessageText(std::uint32_t(record.code)).toUtf8().constData(),
                 std::strerror(record.error));
    std::fflush(m_errors);
}

// With m_storeMutex held.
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
    std::lock_guard lock(m_storeMutex);
    return m_recordsAdded - m_store.RecordCount();
}

bool RunSession::isReady(int port) const
{
    if (!m_router->flags(port).connected) return false;
    const auto channels = m_router->channels();
    return std::any_of(channels.begin(), channels.end(),
                       [port](const ChannelInfo& channel) { return channel.port == port; });
}

qint64 RunSession::recordMark() const
{
    std::lock_guard lock(m_storeMutex);
    return m_recordsAdded;
}

void RunSession::expect(int port, const ByteBuffer& bytes, qint64 mark)
{
    std::lock_guard lock(m_storeMutex);
    m_expectation = Expectation{port, bytes, false};
    if (port < 0) return;
    // Records added since the mark that the store still holds: an answer that came before the
    // expect was read is not missed.
    const qint64 dropped = m_recordsAdded - m_store.RecordCount();
    for (qint64 i = std::max(mark - dropped, qint64(0)); i < m_store.RecordCount(); ++i) {
        const LogRecord& record = m_store.RecordAt(int(i));
        if (record.kind == KindReceive && record.port == port && record.data.contains(bytes)) {
            m_expectation.met = true;
            return;
        }
    }
}

bool RunSession::expectationMet() const
{
    std::lock_guard lock(m_storeMutex);
    return m_expectation.met;
}

void RunSession::explainOpenFailure(const LogRecord& record)
{
    if (record.port < 0 || record.port >= kPortCount) return;
    const std::string path = m_set->devicePathOf(record.port).toStdString();
    std::lock_guard lock(m_explainedMutex);
    // Each distinct failure is explained once; a retry that fails the same way gets one line.
    if (!m_explained.insert({record.port, record.error}).second) {
        std::fprintf(m_errors, "quellmar: port %d: cannot open %s: %s (again)\n", record.port + 1,
                     escapeControlBytes(path).c_str(), std::strerror(record.error));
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
    const int port = command.port;
    const QString name = QStringLiteral("port %1").arg(port + 1);
    const PortFlags flags = m_router->flags(port);
    const auto lineCommand = [&](LineCommand which) -> std::optional<QString> {
        if (m_router->QueueLineCommand(port, which)) return std::nullopt;
        return name + QStringLiteral(" has no open connection");
    };
    switch (command.kind) {
    case Kind::Nothing:
    case Kind::Quit:
    case Kind::Wait: // the front end holds the following commands for these
    case Kind::Sleep:
    case Kind::Expect:
        return std::nullopt;
    case Kind::Start:
        if (flags.running) return name + QStringLiteral(" runs already");
        if (!flags.startAllowed && !m_set->ports[std::size_t(port)].portEnabled)
            return name + QStringLiteral(" is not enabled in the set");
        if (!flags.startAllowed || !m_router->StartPort(port))
            return name + QStringLiteral(" cannot be started now (its last connection is ending)");
        return std::nullopt;
    case Kind::Stop:
        if (!flags.running) return name + QStringLiteral(" is not running");
        m_router->StopPort(port);
        return std::nullopt;
    case Kind::Send:
        if (!flags.connected) return name + QStringLiteral(" is not connected");
        m_router->SendPort(port);
        return std::nullopt;
    case Kind::Editor:
        m_router->sendData().setData(command.bytes);
        return std::nullopt;
    case Kind::Rts:
        return lineCommand(command.on ? CommandSetRts : CommandClearRts);
    case Kind::Dtr:
        return lineCommand(command.on ? CommandSetDtr : CommandClearDtr);
    case Kind::Break:
        return lineCommand(command.on ? CommandSetBreak : CommandClearBreak);
    case Kind::Clear:
        return lineCommand(CommandDataClear);
    case Kind::Flush:
        return lineCommand(CommandDataFlush);
    }
    return std::nullopt;
}

bool RunSession::stop(std::chrono::milliseconds timeout)
{
    const bool ended = m_router->shutdown(timeout);
    if (m_autoSave) {
        m_autoSave->finish();
        m_autoSave->reportFailures();
    }
    m_printer.flush();
    return ended;
}

Result<void, LogFileError> RunSession::writeLog(const QString& path) const
{
    std::lock_guard lock(m_storeMutex);
    return WriteLogFile(m_store, path);
}

} // namespace quellmar::cli
