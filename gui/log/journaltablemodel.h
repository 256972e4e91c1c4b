#pragma once
// The rows of a journal with the log view's columns and colours: every indexed record, or only
// the rows a find chose. Records are read from the files as rows are drawn; a few screens of
// them are kept.

#include "log/journal.h"
#include "log/logsearch.h"

#include <QAbstractTableModel>

#include <memory>
#include <unordered_map>

namespace quellmar {

class CommSet;

class JournalTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColumnNumber, ColumnId, ColumnTime, ColumnContents, ColumnCount };

    // The journal and the display settings must outlive the model.
    JournalTableModel(const Journal& journal, const CommSet& display, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Announces the records indexed since the last call (rows of the whole journal only).
    void takeNewRecords();
    // Shows only these positions (a copy), or every record with nullptr.
    void setRowFilter(const LogMatchList* rows);
    bool isFiltered() const { return m_filter != nullptr; }

    // The journal position of a row and back (-1 when none).
    qint64 positionOfRow(int row) const;
    int rowOfPosition(qint64 position) const;
    std::optional<LogRecord> recordOfRow(int row) const;

private:
    const LogRecord* cached(qint64 position) const;

    const Journal& m_journal;
    const CommSet& m_display;
    qint64 m_shown = 0;
    std::unique_ptr<LogMatchList> m_filter;
    mutable std::unordered_map<qint64, LogRecord> m_cache;
};

} // namespace quellmar
