#pragma once
// The main window's rules without a window: which command may run in which state of the ports
// and the log, the window title and the status-bar state of a port. The Qt window asks these
// and only shows the answers.

#include "engine/portrouter.h"

#include <QString>

#include <array>

namespace quellmar {

// Every command of the main window.
enum class WindowCommand {
    LoadLog,
    SaveLog,
    ExportLog,
    OpenSet,
    SaveSet,
    RecentSet,
    Exit,
    CommSettings,
    OtherSettings,
    TopMost,
    AutoScroll,
    DeleteLog,
    StartPort1,
    SendPort1,
    StopPort1,
    StartPort2,
    SendPort2,
    StopPort2,
    CommandIssue,
    ComInfo,
    ToggleToolBar,
    ToggleStatusBar,
    TogglePane,
    About,
    Help,
    ShowWindow,
};

// What the enabled rules look at.
struct WindowState
{
    std::array<PortFlags, kPortCount> ports;
    int recordCount = 0; // records held by the log store
    int rowCount = 0;    // rows of the log view

    bool anyPortRunning() const { return ports[0].running || ports[1].running; }
    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The state with what no command tells apart left out: the counts matter only as none or some.
// Two states with the same commands state enable the same commands.
WindowState commandsState(WindowState state);

bool isCommandEnabled(WindowCommand command, const WindowState& state);

// Log files dropped on the log view are taken only while no port runs.
inline bool acceptsDroppedLogFiles(const WindowState& state)
{
    return !state.anyPortRunning();
}

// The set name, " - " and the program's name; a leading "*" while the set holds changes that
// no set file has.
QString windowTitle(const QString& setName, bool modified = false);

// The status-bar text ids of a port and the icon each one shows.
enum PortStateText : int {
    StateTextTrying = 61224,
    StateTextConnected = 61225,
    StateTextAccepting = 61227,
    StateTextWaiting = 61228,
    StateTextNone = 61229,
    StateTextAcceptingCount = 61230,
};
enum PortStateIcon : int {
    IconNone = 0,
    IconWaiting = 1,
    IconTrying = 2,
    IconConnected = 3,
    IconAccepting = 4,
    IconAcceptingCount = 5,
};
PortStateIcon portStateIcon(int textId);
// The text id of a worker's state (waiting, connected, ended); StateTextNone for others.
int portStateTextId(int state);

// The five columns of the connection status pane for one registered connection: opened-at
// time, "port:(-)", address (empty for a serial port), the port and the connection type. The
// port is the device path the set names (a Linux path says more than a COM number), else
// "COM<n>".
std::array<QString, 5> connectionRowTexts(const ChannelInfo& channel,
                                          const QString& devicePath = {});
// The row of a port that waits to open again (its retry wait, its device gone): no time, the
// port's ID and its device as a connection's row has them; the comment is the pane's.
std::array<QString, 5> waitingRowTexts(int port, int comNumber, const QString& devicePath = {});

} // namespace quellmar
