#include "gui/log/logtablemodel.h"

#include "log/logrows.h"
#include "settings/commset.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <optional>

namespace quellmar {

namespace {

QColor colorOf(std::uint32_t colorRef)
{
    return QColor(int(colorRef & 0xff), int(colorRef >> 8 & 0xff), int(colorRef >> 16 & 0xff));
}

} // namespace

LogTableModel::LogTableModel(LogStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store)
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogTableModel::flush);
    m_shown = m_store.rowCount();
    m_store.setRowSink(this);
}

LogTableModel::~LogTableModel()
{
    m_store.setRowSink(nullptr);
}

int LogTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int LogTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const LogRecord* LogTableModel::recordOfRow(int row) const
{
    // The first m_removedFront announced rows have left the store already.
    if (row < m_removedFront || row >= m_shown) return nullptr;
    return m_store.recordOfRow(row - m_removedFront);
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const
{
    QModelRoleData one(role);
    multiData(index, one);
    return std::move(one.data());
}

void LogTableModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    const LogRecord* record = recordOfRow(index.row());
    const CommSet& display = m_store.display();
    std::optional<LogRowColors> colours;
    const auto coloursOf = [&]() -> const LogRowColors& {
        if (!colours) colours = logRowColors(*record, display);
        return *colours;
    };
    for (QModelRoleData& wanted : roleDataSpan) {
        if (!record) {
            wanted.clearData();
            continue;
        }
        switch (wanted.role()) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case ColumnNumber:
                wanted.setData(logRowNumberText(*record));
                break;
            case ColumnId:
                wanted.setData(logRowIdText(*record));
                break;
            case ColumnTime:
                wanted.setData(logRowTimeText(record->time, display.dateFormat));
                break;
            case ColumnContents:
                wanted.setData(logRowContentsText(*record, display));
                break;
            default:
                wanted.clearData();
            }
            break;
        case Qt::ForegroundRole:
            wanted.setData(QBrush(colorOf(coloursOf().text)));
            break;
        case Qt::BackgroundRole:
            wanted.setData(QBrush(colorOf(coloursOf().back)));
            break;
        default:
            wanted.clearData();
        }
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const headers[] = {"No.", "ID", "Time", "Contents"};
    if (section < 0 || section >= ColumnCount) return {};
    return QString::fromLatin1(headers[section]);
}

bool LogTableModel::hasPendingRows() const
{
    return m_removedFront > 0 || m_store.rowCount() != m_shown - m_removedFront || m_detailGone;
}

void LogTableModel::flush()
{
    m_flushTimer.stop();
    if (m_removedFront > 0) {
        // The store has dropped these already; the view must not ask for them any more.
        emit frontRowsLeaving(m_removedFront);
        beginRemoveRows({}, 0, m_removedFront - 1);
        m_shown -= m_removedFront;
        m_removedFront = 0;
        endRemoveRows();
    }
    const int now = m_store.rowCount();
    m_lastFlushRows = std::max(now - m_shown, 0);
    m_sinceFlush.start();
    if (now > m_shown) {
        beginInsertRows({}, m_shown, now - 1);
        m_shown = now;
        endInsertRows();
        emit rowsAppended(now - 1);
    }
    // Told now, after the newest row may have become the detail pane's record (auto-scroll):
    // a record that leaves the store between two flushes does not blank the pane in between.
    if (m_detailGone) {
        m_detailGone = false;
        if (m_store.detailNumber() == -1) emit detailCleared();
    }
}

int LogTableModel::pendingFlushInterval() const
{
    return m_flushTimer.isActive() ? m_flushTimer.interval() : -1;
}

void LogTableModel::scheduleFlush()
{
    if (m_flushTimer.isActive()) return;
    // A stream: the last flush brought many rows and the next ones follow at once. Rows after
    // a pause come at the short interval, however many the last flush brought.
    const bool streaming = m_lastFlushRows >= kStreamRows && m_sinceFlush.isValid() &&
                           m_sinceFlush.elapsed() < kFlushIntervalMs;
    m_flushTimer.start(streaming ? kStreamFlushIntervalMs : kFlushIntervalMs);
}

void LogTableModel::appendRow(const LogRecord&)
{
    scheduleFlush();
}

void LogTableModel::removeFirstRow()
{
    // A row the view has not been told of yet simply never appears.
    if (m_removedFront < m_shown) ++m_removedFront;
    scheduleFlush();
}

void LogTableModel::removeAllRows()
{
    beginResetModel();
    m_shown = 0;
    m_removedFront = 0;
    endResetModel(); // the view clears the detail pane with the rows
    m_detailGone = false;
}

void LogTableModel::clearDetail()
{
    m_detailGone = true;
    scheduleFlush();
}

} // namespace quellmar
