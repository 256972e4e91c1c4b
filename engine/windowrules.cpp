/*
 * Answers the main window's questions from plain state values: which commands are enabled, the
 * title text, the icon for a port's status text id, and the five texts of a connection status row.
 * isCommandEnabled hands port commands to isPortCommandAllowed with the flags of the port the
 * command names. waitingRowTexts builds its row through connectionRowTexts and then blanks two of
 * its columns.
 */
#include "engine/windowrules.h"

#include "engine/portcommands.h"
#include "log/messages.h"

#include <algorithm>

namespace quellmar {

WindowState commandsState(WindowState state)
{
    // Counts are cut to at most 1 because the rules only test them against zero. For example, 7
    // records and 7000 rows both become 1, so such states compare equal. Negative counts pass
    // through unchanged.
    state.recordCount = std::min(state.recordCount, 1);
    state.rowCount = std::min(state.rowCount, 1);
    return state;
}

namespace {

// The state of the port a port command of the window acts on.
PortCommandState portState(WindowCommand command, const WindowState& state)
{
    // The Port 2 commands pick ports[1]; every other command, the Port 1 commands included, picks
    // ports[0].
    const bool second = command == WindowCommand::StartPort2 ||
                        command == WindowCommand::SendPort2 || command == WindowCommand::StopPort2;
    PortCommandState port;
    port.flags = state.ports[second ? 1 : 0];
    return port;
}

} // namespace

bool isCommandEnabled(WindowCommand command, const WindowState& state)
{
    const bool idle = !state.anyPortRunning();
    switch (command) {
    case WindowCommand::LoadLog:
    case WindowCommand::OpenSet:
    case WindowCommand::RecentSet:
        // A set is applied only while no worker reads the current one.
        return idle;
    case WindowCommand::SaveLog:
    case WindowCommand::ExportLog:
        // Saving or exporting needs no running port and at least one stored record. Deleting
        // checks only the view's rows, so it stays enabled while a port runs.
        return idle && state.recordCount > 0;
    case WindowCommand::DeleteLog:
        return state.rowCount > 0;
    case WindowCommand::StartPort1:
    case WindowCommand::StartPort2:
        return isPortCommandAllowed(PortCommandKind::Start, portState(command, state));
    case WindowCommand::SendPort1:
    case WindowCommand::SendPort2:
        return isPortCommandAllowed(PortCommandKind::Send, portState(command, state));
    case WindowCommand::StopPort1:
    case WindowCommand::StopPort2:
        return isPortCommandAllowed(PortCommandKind::Stop, portState(command, state));
    case WindowCommand::SaveSet:
    case WindowCommand::Exit:
    case WindowCommand::CommSettings:
    case WindowCommand::OtherSettings:
    case WindowCommand::TopMost:
    case WindowCommand::AutoScroll:
    case WindowCommand::CommandIssue:
    case WindowCommand::ComInfo:
    case WindowCommand::ToggleToolBar:
    case WindowCommand::ToggleStatusBar:
    case WindowCommand::TogglePane:
    case WindowCommand::About:
    case WindowCommand::Help:
    case WindowCommand::ShowWindow:
        return true;
    }
    // Reached only by a value outside the listed enumerators, such as one cast from an integer;
    // such a command is disabled.
    return false;
}

QString windowTitle(const QString& setName, bool modified)
{
    // With setName "lab" and modified true, the result starts "*lab - ". An empty set name still
    // gets the separator and the suffix.
    return (modified ? QStringLiteral("*") : QString()) + setName + QStringLiteral(" - Quellmar");
}

PortStateIcon portStateIcon(int textId)
{
    switch (textId) {
    case StateTextWaiting:
        return IconWaiting;
    case StateTextTrying:
        return IconTrying;
    case StateTextConnected:
        return IconConnected;
    case StateTextAccepting:
        return IconAccepting;
    case StateTextAcceptingCount:
        return IconAcceptingCount;
    default:
        return IconNone;
    }
}

int portStateTextId(int state)
{
    // Only the waiting and connected states have a text here. Any other state gives StateTextNone,
    // which portStateIcon maps to IconNone.
    switch (state) {
    case StateWaiting:
        return StateTextWaiting;
    case StateConnected:
        return StateTextConnected;
    default:
        return StateTextNone;
    }
}

std::array<QString, 5> connectionRowTexts(const ChannelInfo& channel, const QString& devicePath)
{
    const LocalTime& t = channel.openedAt;
    // Zero-pads to two digits, so 7 becomes "07"; larger values are not cut.
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString time = two(t.hour) + QLatin1Char(':') + two(t.minute) + QLatin1Char(':') +
                         two(t.second) + QLatin1Char('.') +
                         QStringLiteral("%1").arg(t.milliseconds, 3, 10, QLatin1Char('0'));
    // Ports are shown 1-based: port 0 with subId 3 gives "1:(3)", and a subId of 0 or below gives
    // "1:(-)".
    const QString id = channel.subId >= 1
                           ? QStringLiteral("%1:(%2)").arg(channel.port + 1).arg(channel.subId)
                           : QStringLiteral("%1:(-)").arg(channel.port + 1);
    // The COM number is also shown 1-based, so comNumber 0 gives "COM1".
    const QString port = devicePath.isEmpty()
                             ? QStringLiteral("COM%1").arg(unsigned(channel.comNumber) + 1)
                             : devicePath;
    return {time, id, QString(), port, MessageText(UiMessage::ComPort)};
}

std::array<QString, 5> waitingRowTexts(int port, int comNumber, const QString& devicePath)
{
    ChannelInfo channel;
    channel.port = port;
    channel.comNumber = comNumber;
    auto texts = connectionRowTexts(channel, devicePath);
    // Clears the time and the connection-type columns, leaving the ID, the empty address and the
    // port.
    texts[0].clear();
    texts[4].clear();
    return texts;
}

} // namespace quellmar
