/*
 * Holds the state of the command issue tool and drives one CommandRun for it. The constructor
 * fills the parameter slots, wires the run's signals straight to its handlers and builds the first
 * command line. selectCommand, setParameter and setHost rebuild that line, and selectCommand and
 * execute start runs through startRun. The run's signals then update the status with the elapsed
 * time and append output to the help text or the output ring. m_current indexes both m_commands
 * and m_parameters, so it must stay inside the command list.
 */
#include "tools/commandissue.h"

#include "tools/outputdecoder.h"

#include <algorithm>

namespace quellmar {

namespace {

constexpr int kParameterSlots = 8;

} // namespace

const std::vector<ToolCommand>& toolCommands()
{
    // stty is what shows and changes a serial port's settings here.
    static const std::vector<ToolCommand> commands = {
        {QStringLiteral("stty"), ToolCommand::Kind::ParameterOnly,
         QStringLiteral("-F /dev/ttyS0 -a"), QStringLiteral("stty --help")},
    };
    return commands;
}

CommandIssueModel::CommandIssueModel(std::vector<ToolCommand> commands, QObject* parent)
    : QObject(parent), m_commands(std::move(commands)), m_codeSet(systemCodeSet())
{
    if (m_commands.empty()) m_commands = toolCommands();
    // There are at least kParameterSlots slots, and slots past the commands hold empty strings:
    // one command gives 8 slots, the first holding its initial parameter.
    for (std::size_t i = 0; i < std::max<std::size_t>(kParameterSlots, m_commands.size()); ++i)
        m_parameters << (i < m_commands.size() ? m_commands[i].initialParameter : QString());
    // CommandRun emits on this thread: direct calls.
    connect(&m_run, &CommandRun::progress, this, &CommandIssueModel::onProgress,
            Qt::DirectConnection);
    connect(&m_run, &CommandRun::output, this, &CommandIssueModel::onOutput, Qt::DirectConnection);
    connect(&m_run, &CommandRun::startFailed, this, &CommandIssueModel::startFailed,
            Qt::DirectConnection);
    connect(&m_run, &CommandRun::finished, this, &CommandIssueModel::onFinished,
            Qt::DirectConnection);
    // With this call, commandLine() already holds the first command's line before anything is
    // selected.
    rebuildCommandLine();
}

bool CommandIssueModel::hostEnabled() const
{
    return m_commands[std::size_t(m_current)].kind == ToolCommand::Kind::HostAndParameter;
}

void CommandIssueModel::selectCommand(int index)
{
    if (m_running) return;
    // An out-of-range index, negative or too large, falls back to command 0 instead of being
    // rejected.
    m_current = index >= 0 && std::size_t(index) < m_commands.size() ? index : 0;
    setStatus({});
    emit parameterChanged(parameter());
    m_output.clear();
    emit outputCleared();
    m_help.clear();
    emit helpCleared();
    rebuildCommandLine();
    // A start that CommandRun refuses leaves m_running false, and nothing else reports it.
    startRun(m_commands[std::size_t(m_current)].helpCommand, true);
}

void CommandIssueModel::setParameter(const QString& parameter)
{
    // Unchanged text returns early, so commandLineChanged is not emitted for it.
    if (m_parameters.value(m_current) == parameter) return;
    m_parameters[m_current] = parameter;
    rebuildCommandLine();
}

void CommandIssueModel::setHost(const QString& host)
{
    m_host = host;
    rebuildCommandLine();
}

void CommandIssueModel::execute()
{
    // execute toggles: while running it only asks for an abort, and the status changes later in
    // onFinished.
    if (m_running) {
        m_run.abort();
        return;
    }
    m_output.clear();
    emit outputCleared();
    startRun(m_commandLine, false);
}

void CommandIssueModel::rebuildCommandLine()
{
    const ToolCommand& command = m_commands[std::size_t(m_current)];
    // For example, stty with "-F /dev/ttyS0 -a" gives "stty -F /dev/ttyS0 -a"; a HostAndParameter
    // command puts m_host between name and parameter.
    const QString line = command.kind == ToolCommand::Kind::HostAndParameter
                             ? QStringLiteral("%1 %2 %3").arg(command.name, m_host, parameter())
                             : QStringLiteral("%1 %2").arg(command.name, parameter());
    if (line.isEmpty() || line == m_commandLine) return;
    m_commandLine = line;
    emit commandLineChanged(m_commandLine);
}

void CommandIssueModel::startRun(const QString& command, bool helpRun)
{
    // On a refused start, the flags, the timer and runningChanged stay as they were.
    if (!m_run.start(command, m_codeSet)) return;
    m_helpRun = helpRun;
    m_running = true;
    m_started.start();
    emit runningChanged(true);
}

void CommandIssueModel::setStatus(const QString& status)
{
    m_status = status;
    emit statusChanged(m_status);
}

QString CommandIssueModel::elapsedText() const
{
    const qint64 ms = m_started.isValid() ? m_started.elapsed() : 0;
    // 1234 ms gives "1.234 sec"; 5 ms gives "0.005 sec" because of the zero padding.
    return QStringLiteral("%1.%2 sec").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

void CommandIssueModel::onProgress()
{
    if (!m_running) return;
    setStatus(tr("コマンド実行中 経過時間 %1").arg(elapsedText()));
}

void CommandIssueModel::onOutput(const QString& text)
{
    const QString shown = withCrBeforeLf(text);
    if (m_helpRun) {
        m_help += shown;
        emit helpAppended(shown);
    } else {
        // outputDropped is emitted only when this append made the ring drop part of its front.
        const qint64 droppedBefore = m_output.droppedChars();
        m_output.append(shown);
        emit outputAppended(shown);
        if (m_output.droppedChars() != droppedBefore)
            emit outputDropped(m_output.droppedLines(), m_output.droppedChars());
    }
}

void CommandIssueModel::onFinished(RunEnd end)
{
    QString status = m_helpRun ? tr("HELPコマンド終了") : tr("コマンド終了");
    // An aborted help run reads, for example, "HELPコマンド終了(中断) 経過時間 1.234 sec".
    if (end == RunEnd::Aborted) status += tr("(中断)");
    if (end == RunEnd::WaitFailed) status += tr("(異常終了)");
    setStatus(status + tr(" 経過時間 %1").arg(elapsedText()));
    // Both flags are cleared before the signals, so a handler sees isRunning() false and may
    // select or execute again.
    m_helpRun = false;
    m_running = false;
    emit runningChanged(false);
    emit finished();
}

} // namespace quellmar
