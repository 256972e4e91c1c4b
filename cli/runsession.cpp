#include "cli/runsession.h"

#include "cli/portparts.h"

#include "engine/porthost.h"
#include "log/logrows.h"
#include "log/statuscodes.h"
#include "platform/openfailure.h"
#include "settings/appsettings.h"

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
      m_store(*m_set, options.quiet ? nullptr : &m_printer)
{
    m_printer.setDisplay(m_set.get());
    m_store.setMaxLog(options.maxLog);
    if (!options.autoSaveDirectory.isEmpty()) {
        // A headless run leaves the user's stored settings alone: the default file prefix.
        m_autoSave = std::make_unique<AutoSaveWriter>(AutoSaveSettings{
            1, options.autoSaveDirectory, defaultAppSettings().autoSavePrefix.toLocal8Bit()});
        m_store.setLiveRecordHook([this](const LogRecord& record) { m_autoSave->add(record); });
    }
    m_router = std::make_unique<PortRouter>(m_set);
    m_router->setRecordSink([this](const LogRecord& record) { onRecord(record); });
    installPortParts(*m_router, m_libraries);
}

RunSession::~RunSession()
{
    m_router.reset();
}

void RunSession::start()
{
    // As the window does at start-up; the script loop hands them to each port's script.
    m_libraries = LuaFunctionLibraries::loadFromCurrentDirectory();
    m_router->sendData().setData(m_set->sendData);
    m_router->refreshFlags();
    for (int port = 0; port < kPortCount; ++port)
        if (m_set->ports[std::size_t(port)].portEnabled) m_router->StartPort(port);
}

void RunSession::onRecord(const LogRecord& record)
{
    {
        std::lock_guard lock(m_storeMutex);
        m_store.AddLog(record, true);
    }
    if (record.kind == KindMessage && record.code == StatusOpenError) explainOpenFailure(record);
}

void RunSession::explainOpenFailure(const LogRecord& record)
{
    if (record.port < 0 || record.port >= kPortCount) return;
    const QByteArray path = m_set->devicePathOf(record.port);
    const std::string text = quellmar::explainOpenFailure(path.toStdString(), record.error) + '\n';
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
    if (m_autoSave) m_autoSave->finish();
    m_printer.flush();
    return ended;
}

Result<void, LogFileError> RunSession::writeLog(const QString& path) const
{
    std::lock_guard lock(m_storeMutex);
    return WriteLogFile(m_store, path);
}

} // namespace quellmar::cli
