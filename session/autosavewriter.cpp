#include "session/autosavewriter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace quellmar {

namespace {

// What a queued record costs: its bytes and a fixed share for the record itself.
std::size_t costOf(const LogRecord& record)
{
    return std::size_t(record.data.size()) + sizeof(LogRecord);
}

} // namespace

AutoSaveWriter::AutoSaveWriter(AutoSaveSettings settings, std::size_t maxQueuedBytes,
                               std::chrono::milliseconds gatherTime)
    : AutoSaveWriter(
          [saver = std::make_shared<AutoSaver>(settings)](std::span<const LogRecord> records) {
              bool saved = false;
              const std::size_t taken = saver->saveRun(records, saved);
              return std::pair<std::size_t, int>(taken, saved ? 0 : saver->lastError());
          },
          settings.directory, maxQueuedBytes, gatherTime, 0)
{}

AutoSaveWriter::AutoSaveWriter(SaveFunction save, QString destination, std::size_t maxQueuedBytes,
                               std::chrono::milliseconds gatherTime)
    : AutoSaveWriter(
          [save = std::move(save)](std::span<const LogRecord> records) {
              return std::pair<std::size_t, int>(1, save(records.front()));
          },
          std::move(destination), maxQueuedBytes, gatherTime, 0)
{}

AutoSaveWriter::AutoSaveWriter(SaveRunFunction save, QString destination,
                               std::size_t maxQueuedBytes, std::chrono::milliseconds gatherTime,
                               int)
    : m_save(std::move(save)), m_destination(std::move(destination)),
      m_maxQueuedBytes(maxQueuedBytes), m_gatherTime(gatherTime), m_thread([this] { run(); })
{}

AutoSaveWriter::~AutoSaveWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_work.notify_one();
    m_thread.join();
}

void AutoSaveWriter::add(const LogRecord& record)
{
    std::unique_lock lock(m_mutex);
    // One record always fits, however large, so a huge record cannot wait forever. A full
    // queue is written at once, whatever the writer waits for.
    const auto room = [&] { return m_queue.empty() || m_queuedBytes < m_maxQueuedBytes; };
    if (!room()) {
        m_work.notify_one();
        m_roomOrDone.wait(lock, room);
    }
    m_queue.push_back(record);
    m_queuedBytes += costOf(record);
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
    m_roomOrDone.wait(lock, [&] { return m_queue.empty() && !m_writing; });
    m_finishing = false;
}

void AutoSaveWriter::run()
{
    std::unique_lock lock(m_mutex);
    bool streaming = false; // the last look found records
    // What ends a gathering time early.
    const auto hurry = [&] {
        return m_finishing || m_closing || m_queuedBytes >= m_maxQueuedBytes;
    };
    for (;;) {
        // Under a stream the next records are looked for after the gathering time, without a
        // wake-up from the threads that add them: one wake-up per batch.
        if (streaming) m_work.wait_for(lock, m_gatherTime, hurry);
        if (m_queue.empty()) {
            // A quiet spell: the first record to come wakes the thread.
            m_idle = true;
            m_work.wait(lock, [&] { return !m_queue.empty() || m_closing; });
            m_idle = false;
            if (m_queue.empty()) return; // closing, and everything is written
            // Let the records that follow the first gather, so that a stream of small records
            // costs one wake-up per batch from its start.
            m_work.wait_for(lock, m_gatherTime, hurry);
        }
        streaming = true;
        std::vector<LogRecord> batch(std::make_move_iterator(m_queue.begin()),
                                     std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        m_writing = true;
        lock.unlock();
        std::size_t written = 0;
        std::vector<int> causes;
        for (std::size_t at = 0; at < batch.size();) {
            const auto [taken, cause] = m_save(std::span<const LogRecord>(batch).subspan(at));
            for (std::size_t i = at; i < at + taken; ++i) {
                if (cause) causes.push_back(cause);
                written += costOf(batch[i]);
            }
            at += std::max<std::size_t>(taken, 1);
        }
        lock.lock();
        for (const int cause : causes)
            noteFailure(cause);
        m_writing = false;
        m_queuedBytes -= written;
        m_roomOrDone.notify_all();
    }
}

void AutoSaveWriter::noteFailure(int cause)
{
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

} // namespace quellmar
