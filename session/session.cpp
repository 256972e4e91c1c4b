/*
 * Session holds the current immutable CommSet, the log store, the port router with its hand-over
 * queue, the Lua libraries and an optional auto-save writer. A set change builds a new CommSet and
 * hands it to the router and the store before it replaces m_set. Events taken from the hand-over
 * are shown, and log records among them go into the store, whose live-record hook feeds the
 * writer. stop runs once: router shutdown, event drain, then the writer's finish.
 */
#include "session/session.h"

#include "session/portparts.h"

#include <cstdlib>

namespace quellmar {

namespace {

bool operator==(const AutoSaveSettings& a, const AutoSaveSettings& b)
{
    // setAutoSave uses this equality to keep the existing writer when unit, directory and prefix
    // are all unchanged.
    return a.unit == b.unit && a.directory == b.directory && a.prefix == b.prefix;
}

bool isAutoSaveOn(const AutoSaveSettings& settings)
{
    // Only units 1 and 2 turn auto-save on; any other value means off.
    return settings.unit == 1 || settings.unit == 2;
}

} // namespace

Session::Session(CommSet set, SessionOptions options)
    : m_set(std::make_shared<const CommSet>(std::move(set))), m_options(options), m_store(*m_set)
{
    m_store.setMaxLog(options.maxLog);
    m_router = std::make_unique<PortRouter>(m_set);
    // The reference is to the member itself, so libraries assigned later by loadLuaLibraries are
    // what the scripts read when their ports start.
    installPortParts(*m_router, m_libraries, options.scriptMemoryLimit);
    m_handOver.attach(*m_router);
}

Session::~Session()
{
    stop({});
    m_router.reset();
}

void Session::applySet(CommSet set)
{
    auto next = std::make_shared<const CommSet>(std::move(set));
    m_router->setCommSet(next);
    m_store.setDisplay(*next);
    m_set = std::move(next);
    m_router->refreshFlags();
}

void Session::updateSet(const std::function<void(CommSet&)>& change)
{
    CommSet next = *m_set;
    change(next);
    applySet(std::move(next));
}

void Session::loadLuaLibraries()
{
    const char* searchPath = std::getenv("QUELLMAR_LUA_PATH");
    m_libraries =
        LuaFunctionLibraries::loadFromCurrentDirectoryAndPath(searchPath ? searchPath : "");
}

void Session::start()
{
    m_router->sendData().setData(m_set->sendData);
    m_router->refreshFlags();
    startEnabledPorts();
}

void Session::startEnabledPorts()
{
    quellmar::startEnabledPorts(*m_router, *m_set);
}

PortRefusal Session::runCommand(const PortCommand& command)
{
    return runPortCommand(*m_router, command);
}

bool Session::stop(const EventHandler& show, std::chrono::milliseconds timeout)
{
    // A second call returns the first call's result without shutting down again.
    if (m_stopped) return m_workersEnded;
    m_stopped = true;
    // Nobody takes events while the workers end: they must not wait for room.
    m_handOver.setBounded(false);
    m_workersEnded = m_router->shutdown(timeout);
    // Batches are taken until one comes back empty, so every event left by the ended workers
    // reaches the store and the writer.
    while (takeEvents(PortHandOver::kMaxRecords, show) > 0) {
    }
    if (m_autoSave) {
        m_autoSave->finish();
        m_autoSave->reportFailures();
    }
    return m_workersEnded;
}

std::size_t Session::takeEvents(std::size_t max, const EventHandler& show,
                                PortHandOver::LookAgain lookAgain)
{
    std::vector<PortEvent> events = m_handOver.take(max, lookAgain);
    for (PortEvent& event : events) {
        if (show) show(event);
        if (auto* record = std::get_if<LogRecord>(&event)) {
            ++m_liveRecords;
            m_store.AddLog(std::move(*record), true);
        }
    }
    return events.size();
}

void Session::setAutoSave(const AutoSaveSettings& settings)
{
    // An off setting becomes unit 0 with the same directory and prefix, so two off settings
    // compare equal. For example, unit 5 is stored as unit 0.
    const AutoSaveSettings wanted = isAutoSaveOn(settings)
                                        ? settings
                                        : AutoSaveSettings{0, settings.directory, settings.prefix};
    if (m_autoSave && wanted == m_autoSaveSettings) return;
    if (!m_autoSave && !isAutoSaveOn(wanted)) {
        m_autoSaveSettings = wanted;
        return;
    }
    // Every record taken so far belongs to the old settings: written and its file closed.
    if (m_autoSave) {
        m_autoSave->finish();
        m_autoSave->reportFailures();
    }
    // The hook is cleared before the writer is destroyed, so the store never calls add on a freed
    // writer.
    m_store.setLiveRecordHook({});
    m_autoSave.reset();
    m_autoSaveSettings = wanted;
    if (!isAutoSaveOn(wanted)) return;
    m_autoSave = std::make_unique<AutoSaveWriter>(wanted);
    m_autoSave->setErrorStream(m_options.autoSaveErrors);
    m_store.setLiveRecordHook(
        [writer = m_autoSave.get()](const LogRecord& record) { writer->add(record); });
}

void Session::finishAutoSave()
{
    if (m_autoSave) m_autoSave->finish();
}

} // namespace quellmar
