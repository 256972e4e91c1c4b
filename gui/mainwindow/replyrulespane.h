#pragma once
// "返信ﾙｰﾙ": the pane that lists the reply rules of both ports with how often each answered.
// The counts come from the port router while a port runs and start again at each start. A
// double click on a port's rules asks for its rules page in the communication settings.

#include "settings/replyrule.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QTableView;

namespace quellmar {

class ReplyRuleTable;

class ReplyRulesPane final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPorts = 2;

    explicit ReplyRulesPane(QWidget* parent = nullptr);

    // The port's rules; their hits start at 0.
    void showRules(int port, const std::vector<ReplyRule>& rules);
    void setRuleHits(int port, const std::vector<std::uint64_t>& hits);

    ReplyRuleTable* table(int port) const { return m_tables[std::size_t(port)]; }
    QTableView* view(int port) const { return m_views[std::size_t(port)]; }

signals:
    // A double click (or Enter) on a port's rules: the user wants to edit them.
    void editRequested(int port);

private:
    std::array<ReplyRuleTable*, kPorts> m_tables{};
    std::array<QTableView*, kPorts> m_views{};
};

} // namespace quellmar
