#pragma once
// The tool windows of the main window: one COM information window and one command issue window,
// each made on first use and shown beside the main window (not modal). Triggering a tool's
// action again shows and raises the window it has.

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace quellmar {

class ComInfoDialog;
class CommandIssueDialog;

class ToolWindows : public QObject
{
    Q_OBJECT
public:
    // The windows are children of `parent` (the main window) and end with it.
    explicit ToolWindows(QWidget* parent);

    // Connects the tools menu's actions (actionComInfo, actionCommandIssue) to the windows.
    void connectActions(QAction* comInfo, QAction* commandIssue);

    void showComInfo();
    void showCommandIssue();

    ComInfoDialog* comInfo() const;           // null until first shown
    CommandIssueDialog* commandIssue() const; // null until first shown

private:
    QWidget* m_parent;
    QPointer<ComInfoDialog> m_comInfo;
    QPointer<CommandIssueDialog> m_commandIssue;
};

} // namespace quellmar
