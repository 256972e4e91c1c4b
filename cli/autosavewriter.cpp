#include "cli/autosavewriter.h"

namespace quellmar::cli {

namespace {

// What a queued record costs: its bytes and a fixed share for the record itself.
std::size_t costOf(const LogRecord& record)
{
    return std::size_t(record.data.size()) + sizeof(LogRecord);
}

} // namespace

AutoSaveWriter::AutoSaveWriter(AutoSaveSettings settings, std::size_t maxQueuedBytes,
                               std::chrono::milliseconds gatherTime)
    : m_saver(settings), m_maxQueuedBytes(maxQueuedBytes), m_gatherTime(gatherTime),
      m_thread([this] { run(); })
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
    // One record always fits, however large, so a huge record cannot wait forever.
    m_roomOrDone.wait(lock, [&] { return m_queue.empty() || m_queuedBytes < m_maxQueuedBytes; });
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
        batch.swap(m_queue);
        m_writing = true;
        lock.unlock();
        std::size_t written = 0;
        for (const LogRecord& record : batch) {
            m_saver.save(record);
            written += costOf(record);
        }
        lock.lock();
        m_writing = false;
        m_queuedBytes -= written;
        m_roomOrDone.notify_all();
    }
}

} // namespace quellmar::cli
