/*
 * Keeps the newest records in a ring, up to the clamped limit, and numbers each one, wrapping at
 * 9999. A second ring holds the numbers of the records whose kind the display shows, and the sink
 * mirrors it. AddLog is the only path that numbers records and adds rows. dropOldest and
 * removeAllRowsAndDetail keep the rows, the sink and the detail number in step. RebuildLog replays
 * the kept records through AddLog.
 */
#include "log/logstore.h"

#include "log/logrows.h"

#include <algorithm>
#include <utility>

namespace quellmar {

LogStore::LogStore(const CommSet& display, LogRowSink* sink) : m_display(&display), m_sink(sink) {}

void LogStore::setMaxLog(int maxLog)
{
    m_maxLog = std::clamp(maxLog, kMinMaxLog, kMaxMaxLog);
}

void LogStore::AddLog(LogRecord record, bool live)
{
    // A while loop rather than an if, since a lowered limit may leave several records to drop.
    while (m_records.size() >= std::size_t(m_maxLog))
        dropOldest();
    if (m_nextNumber >= kNumberCount) m_nextNumber = 0;
    record.number = m_nextNumber++;
    m_records.push_back(std::move(record));
    const LogRecord& stored = m_records.back();
    if (live && m_liveHook) m_liveHook(stored);
    if (!isShownKind(*m_display, stored.port, stored.kind)) return;
    m_rows.push_back(stored.number);
    if (m_sink) m_sink->appendRow(stored);
}

void LogStore::dropOldest()
{
    const int number = m_records.front().number;
    // Rows are oldest first, so the oldest record has the front row only if its kind was shown
    // when it was added.
    if (!m_rows.empty() && m_rows.front() == number) {
        m_rows.pop_front();
        if (m_sink) m_sink->removeFirstRow();
    }
    m_records.pop_front();
    if (number == m_detailNumber) {
        m_detailNumber = -1;
        if (m_sink) m_sink->clearDetail();
    }
}

void LogStore::removeAllRowsAndDetail()
{
    m_rows.clear();
    m_detailNumber = -1;
    if (m_sink) {
        m_sink->removeAllRows();
        m_sink->clearDetail();
    }
}

void LogStore::ClearLog()
{
    removeAllRowsAndDetail();
    m_records.clear();
    m_nextNumber = 0;
}

void LogStore::RebuildLog()
{
    LogRing<LogRecord> records = std::exchange(m_records, {});
    removeAllRowsAndDetail();
    // Records beyond MAXLOG would only be added to be dropped again; the kept ones get the
    // numbers they had, since numbers are consecutive.
    while (records.size() > std::size_t(m_maxLog))
        records.pop_front();
    // Starting from the oldest kept number makes AddLog give every replayed record its old number,
    // and passing false keeps the live hook silent.
    m_nextNumber = records.empty() ? 0 : records.front().number;
    while (!records.empty())
        AddLog(records.take_front(), false);
}

const LogRecord* LogStore::FindByNumber(int number) const
{
    if (m_records.empty() || number < 0 || number >= kNumberCount) return nullptr;
    // Numbers are consecutive in store order, modulo kNumberCount.
    const int offset = (number - m_records.front().number + kNumberCount) % kNumberCount;
    if (std::size_t(offset) >= m_records.size()) return nullptr;
    const LogRecord& record = m_records[std::size_t(offset)];
    return record.number == number ? &record : nullptr;
}

const LogRecord* LogStore::recordOfRow(int row) const
{
    if (row < 0 || std::size_t(row) >= m_rows.size()) return nullptr;
    return FindByNumber(m_rows[std::size_t(row)]);
}

} // namespace quellmar
