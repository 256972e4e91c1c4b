#pragma once
// The log view's model: the rows of the log store, four columns, the row colours per port and
// kind. The store tells it of every change (LogRowSink); new and evicted rows are gathered and
// announced to the view at most once per flush interval, so a port that adds thousands of
// records a second costs the view one insertion and one removal per interval. Until a flush
// the view keeps seeing the rows it knows: rowCount() and data() follow what was announced, and
// an announced row whose record has already left the store reads as empty.

#include "log/logstore.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>

namespace quellmar {

class LogTableModel final : public QAbstractTableModel, public LogRowSink
{
    Q_OBJECT
public:
    // New rows reach the view at most 25 times a second: under a stream each batch repaints
    // every visible row, and a log read by eye gains nothing from more.
    static constexpr int kFlushIntervalMs = 40;
    // Once rows come faster than anyone reads them (a flush announced this many and more
    // keep coming at once), they reach the view 10 times a second: every batch then replaces
    // the rows on screen, and each repaint of them costs the same however many arrived.
    static constexpr int kStreamRows = 16;
    static constexpr int kStreamFlushIntervalMs = 100;
    enum Column { ColumnNumber, ColumnId, ColumnTime, ColumnContents, ColumnCount };

    // Becomes the store's row sink; the store must outlive the model.
    explicit LogTableModel(LogStore& store, QObject* parent = nullptr);
    ~LogTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Every role asked for from one look at the record (the view asks for seven per cell).
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The record of an announced row, or nullptr.
    const LogRecord* recordOfRow(int row) const;
    LogStore& store() { return m_store; }

    // Announces the rows added and removed since the last flush now.
    void flush();
    bool hasPendingRows() const;
    // The wait of the flush that is due, in ms, or -1 when none is.
    int pendingFlushInterval() const;

    // LogRowSink
    void appendRow(const LogRecord& record) override;
    void removeFirstRow() override;
    void removeAllRows() override;
    void clearDetail() override;

signals:
    // The first `count` rows are about to be removed: their records have left the store.
    void frontRowsLeaving(int count);
    // Rows were appended by a flush; `last` is the newest announced row.
    void rowsAppended(int last);
    // The record shown in the detail pane left the store (told at the next flush, unless a
    // newer row has been shown meanwhile), or all rows went away.
    void detailCleared();

private:
    void scheduleFlush();

    LogStore& m_store;
    int m_shown = 0;           // rows the view knows
    int m_removedFront = 0;    // of those, rows the store has already dropped at the front
    bool m_detailGone = false; // the detail pane's record left the store since the last flush
    int m_lastFlushRows = 0;   // rows appended by the last flush
    QElapsedTimer m_sinceFlush;
    QTimer m_flushTimer;
};

} // namespace quellmar
