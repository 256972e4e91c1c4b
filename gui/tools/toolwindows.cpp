/*
 * Creates each tool window on its first request, as a child of the main window, and holds it in a
 * QPointer. A later request shows and raises the existing window; a window that was deleted reads
 * as null and is made anew.
 */
#include "gui/tools/toolwindows.h"

#include "gui/tools/cominfodialog.h"
#include "gui/tools/commandissuedialog.h"

#include <QAction>

namespace quellmar {

namespace {

// Shows first, then raises and activates, so a hidden or covered window comes to the front with
// focus.
void bringUp(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

ToolWindows::ToolWindows(QWidget* parent) : QObject(parent), m_parent(parent) {}

void ToolWindows::connectActions(QAction* comInfo, QAction* commandIssue)
{
    connect(comInfo, &QAction::triggered, this, &ToolWindows::showComInfo);
    connect(commandIssue, &QAction::triggered, this, &ToolWindows::showCommandIssue);
}

ComInfoDialog* ToolWindows::comInfo() const
{
    return m_comInfo;
}

CommandIssueDialog* ToolWindows::commandIssue() const
{
    return m_commandIssue;
}

void ToolWindows::showComInfo()
{
    if (!m_comInfo) m_comInfo = new ComInfoDialog(m_parent);
    bringUp(m_comInfo);
}

void ToolWindows::showCommandIssue()
{
    if (!m_commandIssue) m_commandIssue = new CommandIssueDialog(m_parent);
    bringUp(m_commandIssue);
}

} // namespace quellmar
