#pragma once
// The log's content: the newest records up to MAXLOG, their numbers, and which of them have a
// row in the log view. The store decides a record's row once, when it is added, from the display
// settings of the communication set it is given; RebuildLog applies changed settings.

#include "log/logrecord.h"
#include "log/logring.h"

#include <functional>

namespace quellmar {

class CommSet;

// What the log view implements. The store calls it for every change of the rows.
class LogRowSink
{
public:
    virtual ~LogRowSink() = default;
    // A new last row for `record`, which stays valid until its row is removed.
    virtual void appendRow(const LogRecord& record) = 0;
    virtual void removeFirstRow() = 0;
    virtual void removeAllRows() = 0;
    // The record shown in the detail window has left the store, or all rows went away.
    virtual void clearDetail() = 0;
};

class LogStore
{
public:
    static constexpr int kNumberCount = 9999; // numbers run 0..9998, then start at 0 again
    static constexpr int kMinMaxLog = 10;
    static constexpr int kMaxMaxLog = 9999;
    static constexpr int kDefaultMaxLog = 1000;

    // `display` gives the shown kinds (logShow); it must outlive the store or be replaced with
    // setDisplay first.
    explicit LogStore(const CommSet& display, LogRowSink* sink = nullptr);

    void setDisplay(const CommSet& display) { m_display = &display; }
    const CommSet& display() const { return *m_display; }
    void setRowSink(LogRowSink* sink) { m_sink = sink; }
    // Called with every live record after it was stored: the real-time auto-save.
    void setLiveRecordHook(std::function<void(const LogRecord&)> hook) { m_liveHook = hook; }

    // Clamped to 10..9999. A lower limit drops records at the next AddLog or RebuildLog.
    void setMaxLog(int maxLog);
    int maxLog() const { return m_maxLog; }

    void AddLog(LogRecord record, bool live);
    void ClearLog();
    void RebuildLog();

    int RecordCount() const { return int(m_records.size()); }
    // Oldest first; 0 <= i < RecordCount().
    const LogRecord& RecordAt(int i) const { return m_records[std::size_t(i)]; }
    const LogRecord* FindByNumber(int number) const;

    int rowCount() const { return int(m_rows.size()); }
    // The record of row `row` (oldest row first), or nullptr when out of range.
    const LogRecord* recordOfRow(int row) const;

    int nextNumber() const { return m_nextNumber; }

    // The number of the record the detail window shows, -1 for none. The view sets it when a row
    // is selected; the store resets it when that record leaves or all rows are removed.
    int detailNumber() const { return m_detailNumber; }
    void setDetailNumber(int number) { m_detailNumber = number; }

private:
    void dropOldest();
    void removeAllRowsAndDetail();

    const CommSet* m_display;
    LogRowSink* m_sink;
    std::function<void(const LogRecord&)> m_liveHook;
    LogRing<LogRecord> m_records;
    LogRing<int> m_rows; // record numbers, oldest row first
    int m_maxLog = kDefaultMaxLog;
    int m_nextNumber = 0;
    int m_detailNumber = -1;
};

} // namespace quellmar
