#pragma once
// The reply rules of one port as a table: one row per rule in the order the rules are tried,
// the columns the settings page and the window's pane show, and the hits each rule counted in
// the port's run. The settings page edits its copy of a port's rules through it (add, replace,
// delete, move up and down); which of those commands are enabled follows from the chosen row.
// Hits belong to their rule: they move with it, a new rule starts at 0.

#include "settings/replyrule.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

namespace quellmar {

// What the rules page's commands may do for the chosen row.
struct RuleCommands
{
    bool add = false;
    bool edit = false;
    bool remove = false;
    bool up = false;
    bool down = false;
    friend bool operator==(const RuleCommands&, const RuleCommands&) = default;
};

class ReplyRuleTable final : public QAbstractTableModel
{
public:
    enum Column : int {
        ColumnEnabled = 0,
        ColumnName,
        ColumnMatch,
        ColumnHow,
        ColumnReply,
        ColumnTarget,
        ColumnDelay,
        ColumnTrigger,
        ColumnHits,
    };
    static constexpr int kColumnCount = 9;

    explicit ReplyRuleTable(QObject* parent = nullptr);

    // Replaces the rules; their hits start at 0.
    void setRules(std::vector<ReplyRule> rules);
    const std::vector<ReplyRule>& rules() const { return m_rules; }
    const ReplyRule& rule(int row) const { return m_rules[std::size_t(row)]; }

    // The counts of the port's run, by the rules' positions; rules past the end of `hits`
    // count 0, counts past the last rule are dropped. Only rows whose count changed report it.
    void setHits(const std::vector<std::uint64_t>& hits);
    std::uint64_t hits(int row) const { return m_hits[std::size_t(row)]; }

    // A table that is not editable (the pane, a running port's page) refuses every change but
    // the hits, and its enabled boxes cannot be checked.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    RuleCommands commandsFor(int row) const;

    // Inserts `rule` after `row` (at the end when `row` is not a rule); returns its row, or -1
    // when the table is not editable.
    int addRule(const ReplyRule& rule, int row = -1);
    bool replaceRule(int row, const ReplyRule& rule);
    bool removeRule(int row);
    // Moves the rule one place up (`delta` -1) or down (+1); returns its new row, or `row`
    // when it cannot move.
    int moveRule(int row, int delta);

    // The rule a new row starts from: enabled, answers every time, named after its number.
    static ReplyRule newRule(int number);

    // The texts of the choices, as the table and the rule dialog show them.
    static QString howText(int how);
    static QString targetText(int target);
    static QString triggerText(int trigger);
    // The trigger column: the rate limit says its count ("毎秒3回まで").
    static QString triggerCellText(const ReplyRule& rule);
    static QString columnTitle(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    bool validRow(int row) const { return row >= 0 && row < int(m_rules.size()); }
    void rowChanged(int row);

    std::vector<ReplyRule> m_rules;
    std::vector<std::uint64_t> m_hits; // as many as m_rules
    bool m_editable = true;
};

} // namespace quellmar
