#pragma once
// The main window's rules without a window: which command may run in which state of the ports
// and the log, the window title, the status-bar state of a port, and what the tray icon does
// for each tray mode. The Qt window asks these and only shows the answers.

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
};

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

// Tray icon modes: 0 none, 1 icon with the taskbar button kept, 2 icon and the window leaves
// the taskbar while minimised. Without a tray on the desktop there is no icon, and a
// minimised window is never hidden (it could not be brought back).
bool wantsTrayIcon(int trayMode, bool trayAvailable);
bool hidesWhenMinimised(int trayMode, bool trayAvailable);

// How the appearance settings look on this desktop. uiTheme picks a widget style: 32827 (the
// default) and 32828 the Fusion style, 32828 with a blue-grey tint; 32829 and 32830 the
// classic Windows style. menuEffect picks the popup menu animation that Qt offers: none (0),
// a fade for "Fade" (4) and for the patterned effects (7..10), a roll-out for the rolling and
// sliding ones (1, 2, 3, 5, 6); unknown values animate nothing.
enum class UiStyle { Fusion, FusionTinted, Classic };
UiStyle uiStyleOf(int uiTheme);
enum class MenuAnimation { None, Roll, Fade };
MenuAnimation menuAnimationOf(int menuEffect);

} // namespace quellmar
