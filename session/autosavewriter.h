#pragma once
// The real-time auto-save, off the threads that add records: records are queued in the order
// the log store adds them and one thread appends them with an AutoSaver, the records that wait
// together for the same file in one append, opening and closing the file as always. A worker
// therefore never waits for the disk while bytes arrive, unless the queue is full (it then waits
// for room, so memory stays bounded). The thread lets records gather for a moment before it
// writes them, and under a stream it looks for the next ones by itself after that moment, so a
// stream of small records wakes it once per batch, not once per record nor per addition.

#include "log/logfile.h"
#include "log/logrecord.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>

namespace quellmar {

class AutoSaveWriter
{
public:
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;
    static constexpr std::chrono::milliseconds kGatherTime{20};

    // Saves one record: 0, or the errno of the failure.
    using SaveFunction = std::function<int(const LogRecord&)>;
    // Saves the first records of a run: how many it took (at least one) and 0 or the errno
    // that kept them all from being saved.
    using SaveRunFunction =
        std::function<std::pair<std::size_t, int>(std::span<const LogRecord> records)>;

    explicit AutoSaveWriter(AutoSaveSettings settings, std::size_t maxQueuedBytes = kMaxQueuedBytes,
                            std::chrono::milliseconds gatherTime = kGatherTime);
    // Saves through `save` instead of an AutoSaver; `destination` names where in messages.
    AutoSaveWriter(SaveFunction save, QString destination,
                   std::size_t maxQueuedBytes = kMaxQueuedBytes,
                   std::chrono::milliseconds gatherTime = kGatherTime);
    // finish(), then the thread ends.
    ~AutoSaveWriter();

    AutoSaveWriter(const AutoSaveWriter&) = delete;
    AutoSaveWriter& operator=(const AutoSaveWriter&) = delete;

    // Queues a copy of `record`. Any thread; waits while the queue holds more than its bytes.
    void add(const LogRecord& record);
    // Returns once every queued record has been written or has failed.
    void finish();

    // Failures go to `errors` (standard error unless set): the first of each cause at once,
    // and reportFailures() gives the number of records not saved for each cause.
    void setErrorStream(std::FILE* errors) { m_errors = errors; }
    void reportFailures();
    // Records that could not be saved so far.
    std::size_t failedRecords() const;

private:
    AutoSaveWriter(SaveRunFunction save, QString destination, std::size_t maxQueuedBytes,
                   std::chrono::milliseconds gatherTime, int);
    void run();
    void noteFailure(int cause); // with m_mutex held

    SaveRunFunction m_save; // called by the writer thread only
    const QString m_destination;
    std::FILE* m_errors = stderr;
    std::map<int, std::size_t> m_failures; // errno -> records not saved; under m_mutex
    const std::size_t m_maxQueuedBytes;
    const std::chrono::milliseconds m_gatherTime;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;       // the writer: records queued, finish or close
    std::condition_variable m_roomOrDone; // add and finish: records were written
    std::deque<LogRecord> m_queue;
    std::size_t m_queuedBytes = 0; // queued and being written
    bool m_idle = false;           // the writer waits for the first record
    bool m_writing = false;        // a batch taken from the queue is being written
    bool m_finishing = false;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace quellmar
