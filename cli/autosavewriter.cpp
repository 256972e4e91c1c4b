/*
 * Saves log records on a thread of its own while the producer keeps going. add puts a copy of each
 * record in a queue under a mutex, and waits while the queued cost has reached the limit. run
 * takes the whole queue at once and saves it outside the lock, then lowers the cost and wakes
 * anyone waiting in add or finish. finish waits until the queue is empty and no batch is being
 * saved. The destructor sets closing, and run saves whatever is left before it returns. Save
 * failures are counted per cause: the first of each cause is printed at once, and reportFailures
 * prints the totals.
 */
#include "cli/autosavewriter.h"

#include <cstring>
#include <memory>
#include <vector>

namespace quellmar::cli {

namespace {

// What a queued record costs: its bytes and a fixed share for the record itself.
std::size_t costOf(const LogRecord& record)
{
    // The fixed share makes even an empty record cost something, so a flood of empty records still
    // fills the limit.
    return std::size_t(record.data.size()) + sizeof(LogRecord);
}

} // namespace

AutoSaveWriter::AutoSaveWriter(AutoSaveSettings settings, std::size_t maxQueuedBytes,
                               std::chrono::milliseconds gatherTime)
    : AutoSaveWriter(
          [saver = std::make_shared<AutoSaver>(settings)](const LogRecord& record) {
              // Success gives 0. Any other value is a cause that noteFailure counts and hands to
              // strerror.
              return saver->save(record) ? 0 : saver->lastError();
          },
          settings.directory, maxQueuedBytes, gatherTime)
{}

AutoSaveWriter::AutoSaveWriter(SaveFunction save, QString destination, std::size_t maxQueuedBytes,
                               std::chrono::milliseconds gatherTime)
    : m_save(std::move(save)), m_destination(std::move(destination)),
      m_maxQueuedBytes(maxQueuedBytes), m_gatherTime(gatherTime), m_thread([this] { run(); })
{}

AutoSaveWriter::~AutoSaveWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // Closing is set under the lock so run's wait predicate sees it. run still saves the
        // records already queued before it returns, so join waits for them.
        m_closing = true;
    }
    m_work.notify_one();
    m_thread.join();
}

void AutoSaveWriter::add(const LogRecord& record)
{
    std::unique_lock lock(m_mutex);
    // One record always fits, however large, so a huge record cannot wait forever.
    m_roomOrDone.wait(lock, [&] { return m_queue.empty() || m_queuedBytes < m_maxQueuedBytes; });
    m_queue.push_back(record);
    m_queuedBytes += costOf(record);
    // m_idle is true only while run waits with an empty queue, so a whole batch of adds costs one
    // notify.
    if (m_idle) {
        m_idle = false;
        m_work.notify_one();
    }
}

void AutoSaveWriter::finish()
{
    std::unique_lock lock(m_mutex);
    m_finishing = true;
    m_work.notify_one(); // no gathering time now
    // m_writing covers the batch that run has already taken out of the queue. Without it, finish
    // could return while records are still being saved.
    m_roomOrDone.wait(lock, [&] { return m_queue.empty() && !m_writing; });
    m_finishing = false;
}

void AutoSaveWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const bool quiet = m_queue.empty();
        m_idle = quiet;
        m_work.wait(lock, [&] { return !m_queue.empty() || m_closing; });
        if (m_queue.empty()) return; // closing, and everything is written
        if (quiet && !m_closing) {
            // Woken by the first record after a quiet spell: let the records that follow it
            // gather, so that a stream of small records costs one wake-up per batch.
            m_work.wait_for(lock, m_gatherTime, [&] { return m_finishing || m_closing; });
        }
        m_idle = false;
        std::deque<LogRecord> batch;
        // The bytes stay counted until they are saved, so add keeps waiting for room while a batch
        // is being written.
        batch.swap(m_queue);
        m_writing = true;
        lock.unlock();
        std::size_t written = 0;
        // Causes are gathered without the lock and entered into m_failures only after it is taken
        // again.
        std::vector<int> causes;
        for (const LogRecord& record : batch) {
            if (const int cause = m_save(record)) causes.push_back(cause);
            written += costOf(record);
        }
        lock.lock();
        for (const int cause : causes)
            noteFailure(cause);
        m_writing = false;
        m_queuedBytes -= written;
        // notify_all because add and finish wait on the same condition variable with different
        // predicates.
        m_roomOrDone.notify_all();
    }
}

void AutoSaveWriter::noteFailure(int cause)
{
    // Only the first failure of each cause is printed; later ones are only counted for
    // reportFailures.
    if (m_failures[cause]++ > 0) return;
    const QByteArray where = m_destination.toLocal8Bit();
    std::fprintf(m_errors,
                 "quellmar: auto-save: cannot write to %s: %s; records go on being tried, the "
                 "run goes on\n",
                 where.constData(), std::strerror(cause));
    std::fflush(m_errors);
}

void AutoSaveWriter::reportFailures()
{
    std::lock_guard lock(m_mutex);
    const QByteArray where = m_destination.toLocal8Bit();
    for (const auto& [cause, count] : m_failures)
        std::fprintf(m_errors, "quellmar: auto-save: %zu record%s not saved to %s: %s\n", count,
                     count == 1 ? " was" : "s were", where.constData(), std::strerror(cause));
    std::fflush(m_errors);
}

std::size_t AutoSaveWriter::failedRecords() const
{
    std::lock_guard lock(m_mutex);
    std::size_t total = 0;
    for (const auto& entry : m_failures)
        total += entry.second;
    return total;
}

} // namespace quellmar::cli
