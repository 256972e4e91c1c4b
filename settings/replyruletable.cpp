/*
 * A Qt table model of one port's reply rules, one row per rule, with the hit count of each.
 * m_rules and m_hits are kept the same length. setRules resets both, and insert, remove and move
 * change both at the same index, so each count stays with its rule. Editing calls do nothing
 * unless the table is editable, and commandsFor tells which of them apply to a row. Texts stored
 * as Shift-JIS are decoded for display, and choice values go through translated text tables that
 * show unknown values as numbers.
 */
#include "settings/replyruletable.h"

#include "platform/codepage.h"

#include <QCoreApplication>

#include <algorithm>

namespace quellmar {

namespace {

// This context must equal the one in the QT_TRANSLATE_NOOP markers, or translate finds no entry
// for the texts.
constexpr char kContext[] = "ReplyRuleTable";

QString translated(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

// Indexed by the RuleMatchHow value; the target and trigger tables below are likewise indexed by
// the stored value.
const char* const kHowTexts[] = {
    QT_TRANSLATE_NOOP("ReplyRuleTable", "一致"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "前方一致"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "部分一致"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "後方一致"),
};

const char* const kTargetTexts[] = {
    QT_TRANSLATE_NOOP("ReplyRuleTable", "受信したポート"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "ポート１の全接続ポート"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "ポート２の全接続ポート"),
};

const char* const kTriggerTexts[] = {
    QT_TRANSLATE_NOOP("ReplyRuleTable", "毎回"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "接続毎に１回"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "1秒あたりの回数を制限"),
};

// Indexed by column number, as headerData and columnTitle ask for them.
const char* const kColumnTitles[ReplyRuleTable::kColumnCount] = {
    QT_TRANSLATE_NOOP("ReplyRuleTable", "有効"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "名称"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "受信パターン"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "判定"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "返信"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "返信先"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "遅延(ms)"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "条件"),
    QT_TRANSLATE_NOOP("ReplyRuleTable", "ヒット数"),
};

template <std::size_t N> QString choiceText(const char* const (&texts)[N], int value)
{
    // A value the table does not know (from a newer set) shows as its number.
    if (value < 0 || value >= int(N)) return QString::number(value);
    return translated(texts[value]);
}

} // namespace

ReplyRuleTable::ReplyRuleTable(QObject* parent) : QAbstractTableModel(parent) {}

void ReplyRuleTable::setRules(std::vector<ReplyRule> rules)
{
    // A reset sets every hit count back to 0.
    beginResetModel();
    m_rules = std::move(rules);
    m_hits.assign(m_rules.size(), 0);
    endResetModel();
}

void ReplyRuleTable::setHits(const std::vector<std::uint64_t>& hits)
{
    // A row past the end of `hits` gets 0, and extra entries are ignored. Only cells whose count
    // changed are signalled.
    for (std::size_t row = 0; row < m_hits.size(); ++row) {
        const std::uint64_t count = row < hits.size() ? hits[row] : 0;
        if (m_hits[row] == count) continue;
        m_hits[row] = count;
        const QModelIndex cell = index(int(row), ColumnHits);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void ReplyRuleTable::setEditable(bool editable)
{
    if (m_editable == editable) return;
    m_editable = editable;
    // Only the Enabled column is signalled, because its checkability in flags depends on
    // m_editable.
    if (!m_rules.empty())
        emit dataChanged(index(0, ColumnEnabled), index(rowCount() - 1, ColumnEnabled));
}

RuleCommands ReplyRuleTable::commandsFor(int row) const
{
    // A read-only table offers no command. An invalid row, such as -1 with nothing selected, still
    // allows add.
    if (!m_editable) return {};
    RuleCommands commands;
    commands.add = true;
    if (!validRow(row)) return commands;
    commands.edit = true;
    commands.remove = true;
    commands.up = row > 0;
    commands.down = row + 1 < rowCount();
    return commands;
}

int ReplyRuleTable::addRule(const ReplyRule& rule, int row)
{
    if (!m_editable) return -1;
    // The rule goes after `row`, or at the end when `row` is invalid: row 2 inserts at 3, and row
    // -1 with five rules inserts at 5. The new rule's hit count starts at 0.
    const int at = validRow(row) ? row + 1 : rowCount();
    beginInsertRows({}, at, at);
    m_rules.insert(m_rules.begin() + at, rule);
    m_hits.insert(m_hits.begin() + at, 0);
    endInsertRows();
    return at;
}

bool ReplyRuleTable::replaceRule(int row, const ReplyRule& rule)
{
    if (!m_editable || !validRow(row)) return false;
    m_rules[std::size_t(row)] = rule;
    // The row's hit count is kept.
    rowChanged(row);
    return true;
}

bool ReplyRuleTable::removeRule(int row)
{
    if (!m_editable || !validRow(row)) return false;
    beginRemoveRows({}, row, row);
    m_rules.erase(m_rules.begin() + row);
    m_hits.erase(m_hits.begin() + row);
    endRemoveRows();
    return true;
}

int ReplyRuleTable::moveRule(int row, int delta)
{
    // Only delta's sign counts, and the rule moves one row: delta 3 from row 1 goes to row 2.
    const int to = row + (delta < 0 ? -1 : 1);
    if (!m_editable || delta == 0 || !validRow(row) || !validRow(to)) return row;
    // Qt names the row before which the moved row lands; moving down lands past the next one.
    if (!beginMoveRows({}, row, row, {}, delta < 0 ? to : to + 1)) return row;
    // The two rows are adjacent, so swapping them is the whole move.
    std::swap(m_rules[std::size_t(row)], m_rules[std::size_t(to)]);
    std::swap(m_hits[std::size_t(row)], m_hits[std::size_t(to)]);
    endMoveRows();
    return to;
}

ReplyRule ReplyRuleTable::newRule(int number)
{
    ReplyRule rule;
    // The rule keeps ReplyRule's defaults. Only the translated, numbered name is set, encoded to
    // Shift-JIS as rules store it.
    rule.name =
        qStringToSjis(translated(QT_TRANSLATE_NOOP("ReplyRuleTable", "ルール%1")).arg(number));
    return rule;
}

QString ReplyRuleTable::howText(int how)
{
    return choiceText(kHowTexts, how);
}

QString ReplyRuleTable::targetText(int target)
{
    return choiceText(kTargetTexts, target);
}

QString ReplyRuleTable::triggerText(int trigger)
{
    return choiceText(kTriggerTexts, trigger);
}

QString ReplyRuleTable::triggerCellText(const ReplyRule& rule)
{
    // A rate-limited rule shows its per-second count in place of the trigger's name.
    if (rule.trigger == RuleRateLimited)
        return translated(QT_TRANSLATE_NOOP("ReplyRuleTable", "毎秒%1回まで")).arg(rule.perSecond);
    return triggerText(rule.trigger);
}

QString ReplyRuleTable::columnTitle(int column)
{
    return choiceText(kColumnTitles, column);
}

int ReplyRuleTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rules.size());
}

int ReplyRuleTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ReplyRuleTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !validRow(index.row())) return {};
    const ReplyRule& rule = m_rules[std::size_t(index.row())];
    const int column = index.column();
    // The Enabled column shows only a check box; its display text is empty.
    if (role == Qt::CheckStateRole && column == ColumnEnabled)
        return rule.enabled ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && (column == ColumnDelay || column == ColumnHits))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Tooltips get the same text as the cell, so a long pattern can be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (column) {
    case ColumnEnabled:
        return {};
    case ColumnName:
        return sjisToQString(rule.name);
    case ColumnMatch:
        return sjisToQString(rule.match);
    case ColumnHow:
        return howText(rule.how);
    case ColumnReply:
        return sjisToQString(rule.reply);
    case ColumnTarget:
        return targetText(rule.target);
    case ColumnDelay:
        return QString::number(rule.delayMs);
    case ColumnTrigger:
        return triggerCellText(rule);
    case ColumnHits:
        return QString::number(m_hits[std::size_t(index.row())]);
    default:
        return {};
    }
}

QVariant ReplyRuleTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    // Row headers count from 1.
    if (orientation == Qt::Vertical) return QString::number(section + 1);
    return columnTitle(section);
}

Qt::ItemFlags ReplyRuleTable::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only an editable table offers the check box, and setData refuses otherwise too.
    if (m_editable && index.column() == ColumnEnabled) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ReplyRuleTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_editable || !index.isValid() || !validRow(index.row()) ||
        index.column() != ColumnEnabled || role != Qt::CheckStateRole)
        return false;
    ReplyRule& rule = m_rules[std::size_t(index.row())];
    // Only Qt::Checked turns a rule on; a partially checked state stores 0.
    rule.enabled = value.toInt() == Qt::Checked ? 1 : 0;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

void ReplyRuleTable::rowChanged(int row)
{
    // Every column of the row is signalled, because a replaced rule may differ anywhere.
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

} // namespace quellmar
