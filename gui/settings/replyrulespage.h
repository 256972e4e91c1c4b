#pragma once
// "返信ルール": the reply rules page of one port in the communication settings dialog. A table
// of the port's rules in the order they are tried, with the commands add, edit, delete, up and
// down (each a QAction with a button). The page edits the dialog's copy of the rules; while the
// port runs the page is read-only and shows how often each rule answered, as the window reports.

#include "gui/settings/settingsdialog.h"

#include "settings/replyrule.h"

#include <QAction>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTableView;
class QToolButton;

namespace quellmar {

class ReplyRuleTable;

class ReplyRulesPage final : public SettingsPage
{
    Q_OBJECT
public:
    // Edits one rule (the rule dialog by default); nullopt when cancelled.
    using RuleEditor = std::function<std::optional<ReplyRule>(const ReplyRule&, QWidget*)>;

    ReplyRulesPage(int port, std::vector<ReplyRule>& rules, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;

    // A locked page (its port runs) shows its rules and their hits and changes nothing.
    void setLocked(bool locked);
    void setRuleHits(const std::vector<std::uint64_t>& hits);
    void setRuleEditor(RuleEditor editor) { m_editor = std::move(editor); }

    void addRule();
    void editRule();
    void deleteRule();
    void moveRuleUp();
    void moveRuleDown();

    QTableView* view() const { return m_view; }
    ReplyRuleTable* table() const { return m_table; }
    int currentRow() const;
    void setCurrentRow(int row);
    QAction* addRuleAction() const { return m_add; }
    QAction* editRuleAction() const { return m_edit; }
    QAction* deleteRuleAction() const { return m_delete; }
    QAction* upRuleAction() const { return m_up; }
    QAction* downRuleAction() const { return m_down; }

private:
    QAction* command(const QString& name, const QString& text, const QString& tip);
    void moveRule(int delta);
    void updateCommands();

    std::vector<ReplyRule>& m_rules;
    ReplyRuleTable* m_table;
    QTableView* m_view;
    RuleEditor m_editor;
    QAction* m_add;
    QAction* m_edit;
    QAction* m_delete;
    QAction* m_up;
    QAction* m_down;
};

} // namespace quellmar
