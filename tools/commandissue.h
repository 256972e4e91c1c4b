#pragma once
// The command issue tool without its window: the table of offered commands, the parameter of
// each, the command line they make, the runs (a help run when a command is chosen, a run of the
// command line on execute), the status text with the elapsed time, and the help and output
// texts. The window only shows what this says and forwards what the user does.

#include "tools/commandrun.h"
#include "tools/textring.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace quellmar {

struct ToolCommand
{
    enum class Kind { ParameterOnly, HostAndParameter };
    QString name;
    Kind kind = Kind::ParameterOnly;
    QString initialParameter;
    QString helpCommand; // what a help run runs
};

// The offered commands, in the order of the list.
const std::vector<ToolCommand>& toolCommands();

class CommandIssueModel : public QObject
{
    Q_OBJECT
public:
    // `commands`: the offered commands (at least one); toolCommands() in the window.
    explicit CommandIssueModel(std::vector<ToolCommand> commands = toolCommands(),
                               QObject* parent = nullptr);

    const std::vector<ToolCommand>& commands() const { return m_commands; }

    // The character code of the commands' output; the system's by default.
    void setCodeSet(const std::string& codeSet) { m_codeSet = codeSet; }

    // Makes command `index` (0 when out of range) the current one: clears status, help and
    // output, shows its parameter and command line, and starts its help run. Ignored while a
    // command runs.
    void selectCommand(int index);
    // The text of the parameter edit: stored as the current command's parameter.
    void setParameter(const QString& parameter);
    void setHost(const QString& host);
    // While running: aborts. Otherwise clears the output and runs the command line.
    void execute();

    int currentCommand() const { return m_current; }
    QString parameter() const { return m_parameters.value(m_current); }
    QString host() const { return m_host; }
    bool hostEnabled() const;
    QString commandLine() const { return m_commandLine; }
    QString status() const { return m_status; }
    QString helpText() const { return m_help; }
    // The output keeps its newest lines: at most kOutputLines lines and kOutputChars characters
    // (a quarter more before it is trimmed); what went is counted.
    static constexpr qsizetype kOutputLines = 10000;
    static constexpr qsizetype kOutputChars = 1 << 20;
    const QString& outputText() const { return m_output.text(); }
    qint64 droppedOutputLines() const { return m_output.droppedLines(); }
    qint64 droppedOutputChars() const { return m_output.droppedChars(); }
    bool isRunning() const { return m_running; }
    bool isHelpRun() const { return m_helpRun; }
    // The window may close only while no command runs.
    bool canClose() const { return !m_running; }

signals:
    void commandLineChanged(const QString& commandLine);
    void parameterChanged(const QString& parameter); // the current command changed
    void statusChanged(const QString& status);
    void helpCleared();
    void helpAppended(const QString& text);
    void outputCleared();
    void outputAppended(const QString& text);
    // The front of the output was dropped; the counts are of everything dropped in this run.
    void outputDropped(qint64 lines, qint64 chars);
    void runningChanged(bool running);
    void startFailed(); // the window says "コマンド起動に失敗しました。"
    void finished();    // a run ended; its status is set

private:
    void rebuildCommandLine();
    void startRun(const QString& command, bool helpRun);
    void setStatus(const QString& status);
    QString elapsedText() const;
    void onProgress();
    void onOutput(const QString& text);
    void onFinished(RunEnd end);

    std::vector<ToolCommand> m_commands;
    CommandRun m_run;
    std::string m_codeSet;
    QStringList m_parameters;
    int m_current = 0;
    QString m_host = QStringLiteral("localhost");
    QString m_commandLine;
    QString m_status;
    QString m_help;
    TextRing m_output{kOutputLines, kOutputChars};
    bool m_helpRun = false;
    bool m_running = false;
    QElapsedTimer m_started;
};

} // namespace quellmar
