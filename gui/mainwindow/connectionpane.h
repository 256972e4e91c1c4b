#pragma once
// The connection status pane: one row per connection that runs, in registration order.

#include "engine/portrouter.h"

#include <QWidget>

#include <array>
#include <vector>

class QStandardItemModel;
class QTableView;

namespace quellmar {

class ConnectionPane final : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionPane(QWidget* parent = nullptr);

    // Replaces all rows with the registered connections, then a row for each port that waits
    // for its device; `devicePaths` are the paths the set names for Port 1 and Port 2 (empty
    // when a port opens its COM number), `comNumbers` their COM numbers.
    void RebuildConnectionList(const std::vector<ChannelInfo>& channels,
                               const std::array<QString, kPortCount>& devicePaths = {},
                               const std::array<bool, kPortCount>& waiting = {},
                               const std::array<int, kPortCount>& comNumbers = {});

    QTableView* list() const { return m_list; }
    QStandardItemModel* rows() const { return m_rows; }

private:
    QStandardItemModel* m_rows;
    QTableView* m_list;
};

} // namespace quellmar
