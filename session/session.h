#pragma once
// One session of the terminal under either front end, the window or `quellmar run`: the
// communication set, the port router with the parts of each port, the one hand-over of the
// workers' events to the front end's thread, the log store, the real-time auto-save and the Lua
// function libraries. A front end shows what the session reports and asks it to act; it builds
// none of these parts itself.
//
// Threads. A session belongs to one thread, its front end's (the window's thread, or the main
// thread of `run`): every method is called there. The port workers run on threads of their
// own and reach the session only through the router, whose observers queue their events in the
// hand-over; the front end takes them with takeEvents, and that is where records enter the log
// store and the auto-save. The automatic reply and the reply rules are answered on the worker's
// thread by the router before its record is queued, so an answer never waits for the front end.
//
// Order.
//  - Construction: the set, the store, the router with the parts of each port, the hand-over
//    attached to the router. loadLuaLibraries, when wanted, before the first start.
//  - applySet: one swap; the next starts, restarts and automatic replies and the store's display
//    use the new set (running workers keep the one they started with), and the start-allowed
//    flags of the ports that do not run follow its portEnabled.
//  - start: the set's send data into the send buffer, then every port its portEnabled names.
//  - runCommand: a port command checked against the table of port commands, then carried out.
//  - stop: the hand-over stops bounding (no worker waits for room while nobody takes), the
//    router shuts down (stop events set, workers joined within the time-out), the events still
//    queued are taken (through the handler given), and the auto-save writes what it holds.
//  - Destruction: the router first (its workers end), then the auto-save writer, the store and
//    the libraries.

#include "engine/portcommands.h"
#include "engine/porthandover.h"
#include "engine/portrouter.h"
#include "log/logfile.h"
#include "log/logstore.h"
#include "script/functionlibs.h"
#include "session/autosavewriter.h"
#include "settings/commset.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>

namespace quellmar {

struct SessionOptions
{
    int maxLog = LogStore::kDefaultMaxLog;
    std::size_t scriptMemoryLimit = std::size_t(256) << 20; // bytes, each port's script
    std::FILE* autoSaveErrors = stderr; // where the auto-save tells its failures
};

class Session
{
public:
    explicit Session(CommSet set = {}, SessionOptions options = {});
    // stop, then the workers and the parts go.
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- the set ---
    const CommSet& commSet() const { return *m_set; }
    const std::shared_ptr<const CommSet>& sharedCommSet() const { return m_set; }
    void applySet(CommSet set);
    // applySet of a copy of the set with `change` made to it.
    void updateSet(const std::function<void(CommSet&)>& change);

    // --- the Lua function libraries ---
    // Those of the current directory, then of each directory of QUELLMAR_LUA_PATH (colon-
    // separated). Before the first start: the ports' scripts read them.
    void loadLuaLibraries();
    const LuaFunctionLibraries& luaLibraries() const { return m_libraries; }

    // --- the ports ---
    PortRouter& router() { return *m_router; }
    const PortRouter& router() const { return *m_router; }
    // The set's send data into the send buffer, the flags refreshed, the enabled ports started.
    void start();
    // Starts every port whose portEnabled is on; a port that cannot start now stays as it is.
    void startEnabledPorts();
    PortRefusal runCommand(const PortCommand& command);
    // See Order above; once in a session's life: no port starts after it. False when a worker
    // did not end within `timeout`.
    using EventHandler = std::function<void(PortEvent& event)>;
    bool stop(const EventHandler& show,
              std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // --- the workers' events ---
    PortHandOver& handOver() { return m_handOver; }
    // Takes up to `max` queued events, oldest first. `show` sees each; a record then enters the
    // store as a live record (and so the auto-save). The number of events taken.
    std::size_t takeEvents(std::size_t max, const EventHandler& show,
                           PortHandOver::LookAgain lookAgain = PortHandOver::LookAgain::Never);

    // --- the log ---
    LogStore& store() { return m_store; }
    const LogStore& store() const { return m_store; }
    // Live records added since the session began (the store keeps the newest maxLog of them).
    qint64 liveRecords() const { return m_liveRecords; }

    // --- the real-time auto-save ---
    // Takes effect for the records that follow: the current writer writes what it holds and
    // closes its file (its failures told), and a new one (none for unit 0) takes the next
    // records. The same settings again change nothing.
    void setAutoSave(const AutoSaveSettings& settings);
    const AutoSaveSettings& autoSaveSettings() const { return m_autoSaveSettings; }
    AutoSaveWriter* autoSaveWriter() { return m_autoSave.get(); }
    const AutoSaveWriter* autoSaveWriter() const { return m_autoSave.get(); }
    // Returns once every record taken so far has been written or has failed.
    void finishAutoSave();

private:
    std::shared_ptr<const CommSet> m_set;
    SessionOptions m_options;
    LuaFunctionLibraries m_libraries; // outlives the workers that use them
    LogStore m_store;
    qint64 m_liveRecords = 0;
    AutoSaveSettings m_autoSaveSettings;
    std::unique_ptr<AutoSaveWriter> m_autoSave;
    PortHandOver m_handOver;
    bool m_stopped = false;
    bool m_workersEnded = true;
    std::unique_ptr<PortRouter> m_router; // last: it goes first, ending the workers
};

} // namespace quellmar
