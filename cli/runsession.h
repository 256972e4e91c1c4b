#pragma once
// One run of `quellmar run`: the headless front end of a Session. The set applied as the
// start-up load does, rows printed as the store adds them, the open failures and hang-ups told
// on standard error, and the standard-input commands acted on as the window's commands would.
// Everything here runs on the run's main thread, which takes the workers' events.

#include "cli/runinput.h"
#include "cli/runoptions.h"
#include "log/logfile.h"
#include "session/session.h"
#include "settings/commset.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quellmar::cli {

// Prints every row the store adds: the four log-view columns joined by TABs, one line each.
// Rows go into the stream's buffer; the first row after a flush sets flushRequest(), and the
// front end flushes soon after, so a burst of rows costs one write instead of one per row.
// Used on the run's main thread.
class RowPrinter final : public LogRowSink
{
public:
    RowPrinter(std::FILE* out, EventPtr flushRequest)
        : m_out(out), m_flushRequest(std::move(flushRequest))
    {}
    ~RowPrinter() override { writeRows(); }
    void appendRow(const LogRecord& record) override;
    void removeFirstRow() override {}
    void removeAllRows() override {}
    void clearDetail() override {}
    void setDisplay(const CommSet* display) { m_display = display; }
    // Writes the buffered rows out.
    void flush();

private:
    std::FILE* m_out;
    EventPtr m_flushRequest;
    void writeRows();

    static constexpr std::size_t kPortion = 16 * 1024;
    const CommSet* m_display = nullptr;
    std::string m_rows; // rows not yet given to the stream
    bool m_unflushed = false;
};

class RunSession
{
public:
    // Events taken from the hand-over in one go at most.
    static constexpr std::size_t kEventPortion = 1024;
    static constexpr std::size_t kMaxPortions = PortHandOver::kMaxRecords / kEventPortion;
    // Under a stream the run looks for the next events by itself this long after a take that
    // found some, instead of being woken by the workers for each.
    static constexpr std::chrono::milliseconds kGatherTime{10};

    // `set` is the set as read, with the device paths of `options` already put in.
    RunSession(CommSet set, const RunOptions& options, std::FILE* rows = stdout,
               std::FILE* errors = stderr);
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
    // Then the events still queued are taken, every queued auto-save record is written and the
    // rows are flushed.
    bool stop(std::chrono::milliseconds timeout);

    // Set when the workers' events wait and nobody looks for them: takeEvents() takes them.
    Event& eventsWaiting() { return *m_eventsWaiting; }
    // Takes the waiting events, at most kMaxPortions portions: records enter the store (rows
    // printed, auto-save) and are looked at for the expectation and the outcome. True when the
    // last take found events: call again after kGatherTime (sooner when eventsWaiting is set).
    bool takeEvents();

    // Set when printed rows wait in the buffer; flushRows() writes them.
    Event& rowFlushRequest() { return *m_rowFlushRequest; }
    void flushRows() { m_printer.flush(); }
    // WriteLogFile of the store; call after stop. An empty store writes nothing.
    Result<void, LogFileError> writeLog(const QString& path) const;

    PortRouter& router() { return m_session.router(); }
    const LogStore& store() const { return m_session.store(); }
    const LuaFunctionLibraries& luaLibraries() const { return m_session.luaLibraries(); }

    // Whether a connection ended in failure: a failure record of the serial, script or library
    // status codes was seen. A stop, a disconnect rule, the receive time-out, a script's
    // Disconnect() or a library's disconnect action are normal ends.
    bool connectionFailed() const { return m_connectionFailed; }
    // Records that left the store because it was full (they are not in writeLog's file).
    qint64 recordsDropped() const;
    // Whether the auto-save could not write some record; stop() reported it.
    bool autoSaveFailed() const;

    // `wait`: the port is connected and its loop takes commands (its channel is registered).
    bool isReady(int port) const;
    // The number of records taken so far: a mark from which `expect` looks.
    qint64 recordMark() const { return m_session.liveRecords(); }
    // `expect`: the first received record of `port` that holds `bytes`, taken at or after
    // `mark` (still in the store) or later, sets expectationMet(). Replaces an earlier
    // expectation.
    void expect(int port, const ByteBuffer& bytes, qint64 mark);
    bool expectationMet() const { return m_expectation.met; }

private:
    void onEvent(PortEvent& event);
    void noteOutcome(const LogRecord& record);
    void explainOpenFailure(const LogRecord& record);
    // One line on standard error when a connection's device went away, once per connection.
    void tellHangUp(const LogRecord& record);
    void tellLibraries();

    std::FILE* m_errors;
    EventPtr m_rowFlushRequest;
    EventPtr m_eventsWaiting;
    RowPrinter m_printer;
    bool m_quiet;
    std::set<std::pair<int, int>> m_explained;   // (port, errno) of the open failures explained
    std::array<bool, kPortCount> m_hangUpTold{}; // since the port's connection started
    bool m_connectionFailed = false;
    std::array<bool, kPortCount> m_scriptFailurePending{};
    struct Expectation
    {
        int port = -1; // -1: none
        ByteBuffer bytes;
        bool met = false;
    };
    Expectation m_expectation;
    Session m_session; // last: it goes first, ending the workers before the printer goes
};

} // namespace quellmar::cli
