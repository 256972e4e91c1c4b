#pragma once
// The commands a user gives a port, with what each needs of the port's state: the window's
// actions, `run`'s standard-input commands and the COM control pane's switches all ask this one
// table whether a command may run, and carry it out through it.

#include "engine/portrouter.h"

#include <QString>

#include <array>
#include <string_view>

namespace quellmar {

enum class PortCommandKind { Start, Stop, Send, Rts, Dtr, Break, Clear, Flush };

// What a command needs of its port.
enum class PortNeed {
    StartAllowed,   // not running, its start allowed (its last worker has ended)
    Running,        // started and not stopped (also while it waits to open again)
    Connected,      // its worker reported the connection
    OpenConnection, // a connection is open: its COM control pane is open
};

struct PortCommandRow
{
    PortCommandKind kind;
    std::string_view name; // the word of `run`'s command
    PortNeed need;
};

inline constexpr std::array<PortCommandRow, 8> kPortCommands = {{
    {PortCommandKind::Start, "start", PortNeed::StartAllowed},
    {PortCommandKind::Stop, "stop", PortNeed::Running},
    {PortCommandKind::Send, "send", PortNeed::Connected},
    {PortCommandKind::Rts, "rts", PortNeed::OpenConnection},
    {PortCommandKind::Dtr, "dtr", PortNeed::OpenConnection},
    {PortCommandKind::Break, "break", PortNeed::OpenConnection},
    {PortCommandKind::Clear, "clear", PortNeed::OpenConnection},
    {PortCommandKind::Flush, "flush", PortNeed::OpenConnection},
}};

const PortCommandRow& portCommandRow(PortCommandKind kind);

struct PortCommand
{
    PortCommandKind kind = PortCommandKind::Start;
    int port = 0;    // 0 = Port 1, 1 = Port 2
    bool on = false; // Rts, Dtr, Break: switch on or off
    friend bool operator==(const PortCommand&, const PortCommand&) = default;
};

// What a command is judged by.
struct PortCommandState
{
    PortFlags flags;
    bool enabledInSet = false;   // the set's portEnabled: only tells why a start is refused
    bool connectionOpen = false; // the COM control pane is open
    friend bool operator==(const PortCommandState&, const PortCommandState&) = default;
};
PortCommandState portCommandState(const PortRouter& router, int port);

enum class PortRefusal {
    None,
    AlreadyRunning,
    NotEnabled,  // its start is not allowed and the set does not enable it
    StillEnding, // its start is not allowed yet: its last connection is ending
    NotRunning,
    NotConnected,
    NoConnection, // no open connection for a line command
};

PortRefusal portCommandRefusal(PortCommandKind kind, const PortCommandState& state);
inline bool isPortCommandAllowed(PortCommandKind kind, const PortCommandState& state)
{
    return portCommandRefusal(kind, state) == PortRefusal::None;
}
// "port 1 runs already" and the like, for the command line; empty for None.
QString portRefusalText(PortRefusal refusal, int port);

// Carries the command out on the router when its port's state allows it; the refusal otherwise
// (nothing happens then). A start that the router refuses at the last moment is StillEnding.
PortRefusal runPortCommand(PortRouter& router, const PortCommand& command);

} // namespace quellmar
