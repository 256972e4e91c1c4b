/*
 * Builds one port's rule table view, the five commands with their buttons, and keeps the commands
 * enabled to match the current row. Each command's slot asks the table model (commandsFor) whether
 * it applies to the current row before acting, and updateCommands enables the actions from the
 * same answer. Rules are edited through m_editor, which by default runs ReplyRuleDialog modally.
 * Rules enter the model in LoadPage and go back to the referenced vector in StorePage, so that
 * vector must outlive the page.
 */
#include "gui/settings/replyrulespage.h"

#include "gui/settings/replyruledialog.h"
#include "settings/replyruletable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quellmar {

ReplyRulesPage::ReplyRulesPage(int port, std::vector<ReplyRule>& rules, QWidget* parent)
    : SettingsPage(parent), m_rules(rules), m_table(new ReplyRuleTable(this)),
      m_view(new QTableView(this)),
      m_editor([](const ReplyRule& rule, QWidget* parent) -> std::optional<ReplyRule> {
          // The default editor runs the dialog modally and hands back its rule only on OK;
          // cancelling or closing the window yields nullopt.
          ReplyRuleDialog dialog(rule, parent);
          if (dialog.exec() != QDialog::Accepted) return std::nullopt;
          return dialog.rule();
      })
{
    const QString portName = port == 0 ? tr("ポート１") : tr("ポート２");
    m_add = command(QStringLiteral("actionRuleAdd"), tr("追加..."), tr("ルールを追加します"));
    m_edit = command(QStringLiteral("actionRuleEdit"), tr("編集..."), tr("ルールを編集します"));
    m_delete = command(QStringLiteral("actionRuleDelete"), tr("削除"), tr("ルールを削除します"));
    m_up = command(QStringLiteral("actionRuleUp"), tr("上へ"), tr("ルールを先に試します"));
    m_down = command(QStringLiteral("actionRuleDown"), tr("下へ"), tr("ルールを後に試します"));
    // Because command sets a widget-with-children shortcut context, Delete acts only while focus
    // is inside this page, not elsewhere in the dialog.
    m_delete->setShortcut(QKeySequence::Delete);
    connect(m_add, &QAction::triggered, this, &ReplyRulesPage::addRule);
    connect(m_edit, &QAction::triggered, this, &ReplyRulesPage::editRule);
    connect(m_delete, &QAction::triggered, this, &ReplyRulesPage::deleteRule);
    connect(m_up, &QAction::triggered, this, &ReplyRulesPage::moveRuleUp);
    connect(m_down, &QAction::triggered, this, &ReplyRulesPage::moveRuleDown);

    m_view->setModel(m_table);
    m_view->setAccessibleName(tr("返信ルール(%1)").arg(portName));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Narrow enough that the hits stay in sight beside the patterns on a page of its size.
    const int em = m_view->fontMetrics().horizontalAdvance(QChar(0x3042));
    // Widths are in ems plus 8 pixels of margin. With an em of 14 pixels the match column gets 7 *
    // 14 + 8 = 106 pixels, unless its title needs more.
    const std::pair<int, int> widths[] = {
        {ReplyRuleTable::ColumnEnabled, 2}, {ReplyRuleTable::ColumnName, 5},
        {ReplyRuleTable::ColumnMatch, 7},   {ReplyRuleTable::ColumnHow, 4},
        {ReplyRuleTable::ColumnReply, 7},   {ReplyRuleTable::ColumnTarget, 5},
        {ReplyRuleTable::ColumnDelay, 4},   {ReplyRuleTable::ColumnTrigger, 5},
    };
    // Never narrower than the column's title, which is longer in some languages.
    for (const auto& [column, ems] : widths)
        m_view->setColumnWidth(
            column, std::max(ems * em + 8, m_view->horizontalHeader()->sectionSizeHint(column)));
    // A double click or Enter on a rule edits it.
    connect(m_view, &QTableView::activated, this, [this] {
        // Goes through the same enabled state as the button, so activating a rule on a locked page
        // opens no editor.
        if (m_edit->isEnabled()) editRule();
    });
    // Which commands apply depends on the current row and on the number of rows, so any change to
    // either re-evaluates them.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ReplyRulesPage::updateCommands);
    connect(m_table, &QAbstractItemModel::rowsInserted, this, &ReplyRulesPage::updateCommands);
    connect(m_table, &QAbstractItemModel::rowsRemoved, this, &ReplyRulesPage::updateCommands);
    connect(m_table, &QAbstractItemModel::rowsMoved, this, &ReplyRulesPage::updateCommands);
    connect(m_table, &QAbstractItemModel::modelReset, this, &ReplyRulesPage::updateCommands);

    auto* buttons = new QHBoxLayout;
    for (QAction* action : {m_add, m_edit, m_delete, m_up, m_down}) {
        auto* button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAccessibleName(action->text());
        // objectName returns a copy, so the replacement names only the button (actionRuleAdd
        // becomes buttonRuleAdd) and leaves the action's name as it was.
        button->setObjectName(
            action->objectName().replace(QStringLiteral("action"), QStringLiteral("button")));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* hint = new QLabel(tr("受信したデータに最初に一致した有効なルールが返信します。"
                               "一致するルールが無いときは受信時動作が返信します。"),
                            this);
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    LoadPage();
}

QAction* ReplyRulesPage::command(const QString& name, const QString& text, const QString& tip)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setToolTip(tip);
    action->setStatusTip(tip);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // An action's shortcut fires only once the action belongs to a widget, here the page.
    QWidget::addAction(action);
    return action;
}

void ReplyRulesPage::LoadPage()
{
    // Replaces the table's rows with the vector's rules, then makes the first rule current when
    // there is one.
    m_table->setRules(m_rules);
    if (!m_rules.empty()) setCurrentRow(0);
    updateCommands();
}

void ReplyRulesPage::StorePage()
{
    // A locked page's rules are those the port runs with; apply leaves them alone anyway.
    m_rules = m_table->rules();
}

void ReplyRulesPage::setLocked(bool locked)
{
    // The commands are re-read at once, so the buttons match the new state without waiting for a
    // selection change.
    m_table->setEditable(!locked);
    updateCommands();
}

void ReplyRulesPage::setRuleHits(const std::vector<std::uint64_t>& hits)
{
    m_table->setHits(hits);
}

int ReplyRulesPage::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ReplyRulesPage::setCurrentRow(int row)
{
    // Rows outside the table are ignored, so -1, or any row of an empty table, leaves the current
    // row as it was.
    if (row < 0 || row >= m_table->rowCount()) return;
    m_view->setCurrentIndex(m_table->index(row, ReplyRuleTable::ColumnName));
    m_view->selectRow(row);
}

void ReplyRulesPage::addRule()
{
    // The editor starts from newRule(rowCount() + 1), for example 4 when three rules exist. The
    // table's addRule gets the current row, which is -1 when none is current, and the row it
    // returns becomes current.
    if (!m_table->commandsFor(currentRow()).add) return;
    const std::optional<ReplyRule> rule =
        m_editor(ReplyRuleTable::newRule(m_table->rowCount() + 1), this);
    if (!rule) return;
    setCurrentRow(m_table->addRule(*rule, currentRow()));
}

void ReplyRulesPage::editRule()
{
    const int row = currentRow();
    // The row is replaced only when the editor returns a rule; cancelling leaves it untouched.
    if (!m_table->commandsFor(row).edit) return;
    if (const std::optional<ReplyRule> rule = m_editor(m_table->rule(row), this))
        m_table->replaceRule(row, *rule);
}

void ReplyRulesPage::deleteRule()
{
    const int row = currentRow();
    if (!m_table->commandsFor(row).remove) return;
    m_table->removeRule(row);
    // Keeps the same row index, or the last row if the deleted rule was last. Deleting row 2 of 3
    // selects row 1 of 2. Deleting the only rule gives -1, which setCurrentRow ignores, so
    // updateCommands runs explicitly.
    setCurrentRow(std::min(row, m_table->rowCount() - 1));
    updateCommands();
}

void ReplyRulesPage::moveRuleUp()
{
    moveRule(-1);
}

void ReplyRulesPage::moveRuleDown()
{
    moveRule(+1);
}

void ReplyRulesPage::moveRule(int delta)
{
    const int row = currentRow();
    const RuleCommands commands = m_table->commandsFor(row);
    // A negative delta is gated by the up command, any other delta by down.
    if (!(delta < 0 ? commands.up : commands.down)) return;
    // The selection follows the rule to the row that moveRule returns.
    setCurrentRow(m_table->moveRule(row, delta));
    updateCommands();
}

void ReplyRulesPage::updateCommands()
{
    const RuleCommands commands = m_table->commandsFor(currentRow());
    m_add->setEnabled(commands.add);
    m_edit->setEnabled(commands.edit);
    m_delete->setEnabled(commands.remove);
    m_up->setEnabled(commands.up);
    m_down->setEnabled(commands.down);
}

} // namespace quellmar
