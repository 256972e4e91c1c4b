/*
 * Shows the connection status as a read-only table of five columns, with whole rows and one row at
 * a time selectable, over a standard item model that the pane owns. RebuildConnectionList empties
 * the model and fills it again on each call. It adds one row per channel in the order given, then
 * one row per port flagged as waiting for its device. The row texts come from connectionRowTexts
 * and waitingRowTexts. The pane only maps port indices to device paths and overwrites the waiting
 * rows' last column.
 */
#include "gui/mainwindow/connectionpane.h"

#include "engine/windowrules.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace quellmar {

ConnectionPane::ConnectionPane(QWidget* parent)
    : QWidget(parent), m_rows(new QStandardItemModel(0, 5, this)), m_list(new QTableView(this))
{
    setObjectName(QStringLiteral("connectionPane"));
    m_rows->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("ID"),
                                       QStringLiteral("IP"), QStringLiteral("Port"),
                                       QStringLiteral("Comment")});
    m_list->setObjectName(QStringLiteral("connectionList"));
    m_list->setAccessibleName(tr("接続状況"));
    m_list->setModel(m_rows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setWordWrap(false);
    // With Fixed, the header keeps one row height and does not size rows to their contents.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The port column holds device paths, wider than "COMn".
    const int widths[] = {100, 50, 100, 160, 150};
    for (int column = 0; column < 5; ++column)
        m_list->setColumnWidth(column, widths[column]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void ConnectionPane::RebuildConnectionList(const std::vector<ChannelInfo>& channels,
                                           const std::array<QString, kPortCount>& devicePaths,
                                           const std::array<bool, kPortCount>& waiting,
                                           const std::array<int, kPortCount>& comNumbers)
{
    // Every row goes first, so connections that ended leave no rows behind; on an empty model this
    // removes nothing.
    m_rows->removeRows(0, m_rows->rowCount());
    for (const ChannelInfo& channel : channels) {
        QList<QStandardItem*> row;
        // A channel whose port lies outside 0..kPortCount-1 gets an empty path instead of reading
        // past the arrays.
        const bool known = channel.port >= 0 && channel.port < kPortCount;
        const QString path = known ? devicePaths[std::size_t(channel.port)] : QString();
        for (const QString& text : connectionRowTexts(channel, path))
            row.append(new QStandardItem(text));
        m_rows->appendRow(row);
    }
    for (int port = 0; port < kPortCount; ++port) {
        const auto p = std::size_t(port);
        if (!waiting[p]) continue;
        QList<QStandardItem*> row;
        auto texts = waitingRowTexts(port, comNumbers[p], devicePaths[p]);
        // The fifth text (index 4, the Comment column) is replaced with the waiting text, whatever
        // the helper put there.
        texts[4] = tr("デバイス待ち");
        for (const QString& text : texts)
            row.append(new QStandardItem(text));
        m_rows->appendRow(row);
    }
}

} // namespace quellmar
