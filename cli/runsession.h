#pragma once
// One run of `quellmar run`: the set applied as the start-up load does, the port router with
// the log store behind it, rows printed as they are added, the real-time auto-save, and the
// standard-input commands acted on as the window's commands would.

#include "cli/runinput.h"
#include "cli/runoptions.h"
#include "engine/portrouter.h"
#include "log/logfile.h"
#include "log/logstore.h"
#include "script/functionlibs.h"
#include "session/autosavewriter.h"
#include "settings/commset.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace quellmar::cli {

// Prints every row the store adds: the four log-view columns joined by TABs, one line each.
// Rows go into the stream's buffer; the first row after a flush sets flushRequest(), and the
// front end flushes soon after, so a burst of rows costs one write instead of one per row.
class RowPrinter final : public LogRowSink
{
public:
    RowPrinter(std::FILE* out, EventPtr flushRequest)
        : m_out(out), m_flushRequest(std::move(flushRequest))
    {}
    void appendRow(const LogRecord& record) override;
    void removeFirstRow() override {}
    void removeAllRows() override {}
    void clearDetail() override {}
    void setDisplay(const CommSet* display) { m_display = display; }
    // Writes the buffered rows out. Any thread.
    void flush();

private:
    std::FILE* m_out;
    EventPtr m_flushRequest;
    const CommSet* m_display = nullptr;
    std::atomic<bool> m_unflushed{false};
};

class RunSession
{
public:
    // `set` is the set as read, with the device paths of `options` already put in.
    RunSession(CommSet set, const RunOptions& options, std::FILE* rows = stdout,
               std::FILE* errors = stderr);
    // Ends the workers (shutdown) before the store goes.
    ~RunSession();

    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // The start-up: the Lua function libraries of the current directory and of the directories
    // of QUELLMAR_LUA_PATH (named on the error stream unless quiet), then the set's load:
    // its send data into the send data buffer and every port whose portEnabled is on started.
    void start();
    // Acts on one command as the window's command would; the reason when the window would
    // have the command disabled, and nothing happens then.
    std::optional<QString> execute(const RunCommand& command);
    // Stops both ports and waits up to `timeout` for their workers; false when one did not end.
    // Then every queued auto-save record is written and the rows are flushed.
    bool stop(std::chrono::milliseconds timeout);
    // Set when printed rows wait in the buffer; flushRows() writes them.
    Event& rowFlushRequest() { return *m_rowFlushRequest; }
    void flushRows() { m_printer.flush(); }
    // WriteLogFile of the store; call after stop. An empty store writes nothing.
    Result<void, LogFileError> writeLog(const QString& path) const;

    PortRouter& router() { return *m_router; }
    const LuaFunctionLibraries& luaLibraries() const { return m_libraries; }

    // Whether a connection ended in failure: a failure record of the serial, script or library
    // status codes was seen. A stop, a disconnect rule, the receive time-out, a script's
    // Disconnect() or a library's disconnect action are normal ends.
    bool connectionFailed() const { return m_connectionFailed.load(); }
    // Records that left the store because it was full (they are not in writeLog's file).
    qint64 recordsDropped() const;
    // Whether the auto-save could not write some record; finish() reported it.
    bool autoSaveFailed() const { return m_autoSave && m_autoSave->failedRecords() > 0; }

    // `wait`: the port is connected and its loop takes commands (its channel is registered).
    bool isReady(int port) const;
    // The number of records added so far: a mark from which `expect` looks.
    qint64 recordMark() const;
    // `expect`: the first received record of `port` that holds `bytes`, added at or after
    // `mark` (still in the store) or later, sets expectationMet(). Replaces an earlier
    // expectation.
    void expect(int port, const ByteBuffer& bytes, qint64 mark);
    bool expectationMet() const;

private:
    void onRecord(const LogRecord& record);
    void noteOutcome(const LogRecord& record);
    void explainOpenFailure(const LogRecord& record);
    // One line on standard error when a connection's device went away, once per connection.
    void tellHangUp(const LogRecord& record);
    void tellLibraries();

    std::shared_ptr<const CommSet> m_set;
    std::FILE* m_errors;
    EventPtr m_rowFlushRequest;
    RowPrinter m_printer;
    mutable std::mutex m_storeMutex; // workers add under the router's lock; writeLog reads
    LogStore m_store;
    bool m_quiet;
    qint64 m_recordsAdded = 0; // under m_storeMutex
    std::mutex m_explainedMutex;
    std::set<std::pair<int, int>> m_explained;   // (port, errno) of the open failures explained
    std::array<bool, kPortCount> m_hangUpTold{}; // since the port's connection started
    std::unique_ptr<AutoSaveWriter> m_autoSave;
    std::atomic<bool> m_connectionFailed{false};
    std::array<bool, kPortCount> m_scriptFailurePending{}; // under m_storeMutex
    struct Expectation
    {
        int port = -1; // -1: none
        ByteBuffer bytes;
        bool met = false;
    };
    Expectation m_expectation; // under m_storeMutex
    // Loaded by start(), before any port starts; the scripts of both ports use them.
    LuaFunctionLibraries m_libraries;
    std::unique_ptr<PortRouter> m_router; // last: it goes first, ending the workers
};

} // namespace quellmar::cli
