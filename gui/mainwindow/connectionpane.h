#pragma once
// The connection status pane: one row per connection that runs, in registration order.

#include "engine/portrouter.h"

#include <QWidget>

#include <vector>

class QStandardItemModel;
class QTableView;

namespace quellmar {

class ConnectionPane final : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionPane(QWidget* parent = nullptr);

    // Replaces all rows with the registered connections.
    void RebuildConnectionList(const std::vector<ChannelInfo>& channels);

    QTableView* list() const { return m_list; }
    QStandardItemModel* rows() const { return m_rows; }

private:
    QStandardItemModel* m_rows;
    QTableView* m_list;
};

} // namespace quellmar
