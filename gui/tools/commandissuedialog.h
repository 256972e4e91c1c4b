#pragma once
// The command issue tool's window around CommandIssueModel (tools/commandissue.h): the list of
// commands, the parameter and the command line it makes, the status with the elapsed time, the
// help of the chosen command and the output of the run. Closing is refused while a command runs.

#include "tools/commandissue.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace quellmar {

class CommandIssueDialog : public QDialog
{
    Q_OBJECT
public:
    // `commands`: the offered commands; the system's table by default.
    explicit CommandIssueDialog(QWidget* parent = nullptr,
                                std::vector<ToolCommand> commands = toolCommands());

    CommandIssueModel& model() { return m_model; }
    // The line above the output that says how much of its front was dropped (hidden if none).
    QLabel* outputNote() const { return m_outputNote; }

    void reject() override; // Esc: refused while a command runs, as closing is

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onRunningChanged(bool running);
    void onFinished();
    void showStartFailure();

    CommandIssueModel m_model;
    QTreeWidget* m_commands = nullptr;
    QLabel* m_hostLabel = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_parameter = nullptr;
    QLineEdit* m_commandLine = nullptr;
    QLineEdit* m_status = nullptr;
    QPushButton* m_execute = nullptr;
    QPlainTextEdit* m_help = nullptr;
    QPlainTextEdit* m_output = nullptr;
    QLabel* m_outputNote = nullptr;
};

} // namespace quellmar
