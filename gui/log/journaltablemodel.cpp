/*
 * Serves a journal's records as table rows. Without a filter, row n is journal position n, up to
 * the m_shown records announced; with a filter, the filter's copy maps rows to positions. data
 * reads each record through a small cache, cleared whole when full, and formats it with the log
 * row helpers and the display settings. takeNewRecords and setRowFilter keep m_shown and the
 * view's row count in step.
 */
#include "gui/log/journaltablemodel.h"

#include "log/logrows.h"
#include "settings/commset.h"

#include <QBrush>
#include <QColor>

#include <climits>

namespace quellmar {

namespace {

constexpr std::size_t kCacheSize = 512;

QColor colorOf(std::uint32_t colorRef)
{
    // The low byte is red, the next green and the next blue: 0x00FF8040 gives red 0x40, green 0x80
    // and blue 0xFF.
    return QColor(int(colorRef & 0xff), int(colorRef >> 8 & 0xff), int(colorRef >> 16 & 0xff));
}

// A view holds at most INT_MAX rows.
int rowsOf(qint64 count)
{
    return int(std::min<qint64>(count, INT_MAX));
}

} // namespace

JournalTableModel::JournalTableModel(const Journal& journal, const CommSet& display,
                                     QObject* parent)
    : QAbstractTableModel(parent), m_journal(journal), m_display(display)
{}

int JournalTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return rowsOf(m_filter ? m_filter->count() : m_shown);
}

int JournalTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

qint64 JournalTableModel::positionOfRow(int row) const
{
    if (row < 0 || row >= rowCount()) return -1;
    return m_filter ? m_filter->at(row) : row;
}

int JournalTableModel::rowOfPosition(qint64 position) const
{
    if (!m_filter) return position >= 0 && position < m_shown ? int(position) : -1;
    const qint64 index = m_filter->lowerBound(position);
    // lowerBound's index counts only when the filter holds exactly this position there; otherwise
    // the result is -1.
    return index < m_filter->count() && m_filter->at(index) == position ? int(index) : -1;
}

const LogRecord* JournalTableModel::cached(qint64 position) const
{
    if (position < 0) return nullptr;
    if (auto it = m_cache.find(position); it != m_cache.end()) return &it->second;
    std::optional<LogRecord> record = m_journal.record(position);
    if (!record) return nullptr;
    // The cache is cleared whole, so a pointer from here stays valid only until a later call
    // clears it; recordOfRow returns a copy.
    if (m_cache.size() >= kCacheSize) m_cache.clear();
    return &m_cache.emplace(position, std::move(*record)).first->second;
}

std::optional<LogRecord> JournalTableModel::recordOfRow(int row) const
{
    const LogRecord* record = cached(positionOfRow(row));
    return record ? std::optional<LogRecord>(*record) : std::nullopt;
}

QVariant JournalTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::BackgroundRole)
        return {};
    const LogRecord* record = cached(positionOfRow(index.row()));
    if (!record) return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColumnNumber:
            // Numbers count from one and pad to four digits: record 6 shows 0007, while 12344
            // shows 12345 untrimmed.
            return QString::number(qint64(record->number) + 1).rightJustified(4, QLatin1Char('0'));
        case ColumnId:
            return logRowIdText(*record);
        case ColumnTime:
            return logRowTimeText(record->time, m_display.dateFormat);
        case ColumnContents:
            return logRowContentsText(*record, m_display);
        default:
            return {};
        }
    case Qt::ForegroundRole:
        return QBrush(colorOf(logRowColors(*record, m_display).text));
    default:
        return QBrush(colorOf(logRowColors(*record, m_display).back));
    }
}

QVariant JournalTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const headers[] = {"No.", "ID", "Time", "Contents"};
    if (section < 0 || section >= ColumnCount) return {};
    return QString::fromLatin1(headers[section]);
}

void JournalTableModel::takeNewRecords()
{
    const qint64 now = m_journal.recordCount();
    if (now <= m_shown) return;
    // A filtered view has a fixed row set, so new records only move m_shown and no rows are
    // announced.
    if (m_filter) {
        m_shown = now;
        return;
    }
    const int first = rowsOf(m_shown);
    const int last = rowsOf(now) - 1;
    // Example: 100 shown and 130 now announce rows 100 to 129. Past INT_MAX both ends clamp, first
    // exceeds last, and only m_shown moves.
    if (last >= first) beginInsertRows({}, first, last);
    m_shown = now;
    if (last >= first) endInsertRows();
}

void JournalTableModel::setRowFilter(const LogMatchList* rows)
{
    beginResetModel();
    m_filter = rows ? std::make_unique<LogMatchList>(*rows) : nullptr;
    // The reset also resyncs m_shown, so records indexed before it need no separate announcement.
    m_shown = m_journal.recordCount();
    endResetModel();
}

} // namespace quellmar
