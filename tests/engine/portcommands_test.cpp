// The one table of port commands: what each command needs of its port, and the refusal the
// window's actions, `run`'s commands and the COM control pane all get for the same state.

#include "engine/portcommands.h"
#include "engine/windowrules.h"

#include <gtest/gtest.h>

namespace quellmar {
namespace {

using Kind = PortCommandKind;

// Flags are given in the order startAllowed, running, connected. A port is enabled in the set
// unless stated, and its connection is closed unless stated.
PortCommandState state(bool startAllowed, bool running, bool connected, bool enabled = true,
                       bool open = false)
{
    PortCommandState s;
    s.flags = {startAllowed, running, connected};
    s.enabledInSet = enabled;
    s.connectionOpen = open;
    return s;
}

// Stop, Send, and the line commands need different things. Stop needs a running worker, and Send
// needs a connection. Rts, Clear, and the other line commands go by connectionOpen and not by the
// running flag. So Break succeeds on a stopped port whose connection is still open, and Rts on a
// started but unconnected port is refused with NoConnection.
TEST(PortCommands, EachCommandIsJudgedByWhatItNeeds)
{
    const PortCommandState idle = state(true, false, false);
    const PortCommandState idleNotEnabled = state(false, false, false, false);
    const PortCommandState ending = state(false, false, false, true); // last worker not yet gone
    const PortCommandState waiting = state(false, true, false);       // started, not connected
    const PortCommandState connected = state(false, true, true, true, true);
    const PortCommandState openButStopped = state(false, false, false, true, true);
    const struct
    {
        Kind kind;
        PortCommandState state;
        PortRefusal refusal;
    } cases[] = {
        {Kind::Start, idle, PortRefusal::None},
        {Kind::Start, idleNotEnabled, PortRefusal::NotEnabled},
        {Kind::Start, ending, PortRefusal::StillEnding},
        {Kind::Start, waiting, PortRefusal::AlreadyRunning},
        {Kind::Start, connected, PortRefusal::AlreadyRunning},
        {Kind::Stop, idle, PortRefusal::NotRunning},
        {Kind::Stop, waiting, PortRefusal::None},
        {Kind::Send, waiting, PortRefusal::NotConnected},
        {Kind::Send, connected, PortRefusal::None},
        {Kind::Rts, waiting, PortRefusal::NoConnection},
        {Kind::Dtr, connected, PortRefusal::None},
        {Kind::Break, openButStopped, PortRefusal::None}, // the pane is open until it closes
        {Kind::Clear, idle, PortRefusal::NoConnection},
        {Kind::Flush, connected, PortRefusal::None},
    };
    // A failure names the command and prints the refusal text the port would get.
    for (const auto& c : cases)
        EXPECT_EQ(portCommandRefusal(c.kind, c.state), c.refusal)
            << portCommandRow(c.kind).name << " refused: "
            << portRefusalText(portCommandRefusal(c.kind, c.state), 0).toStdString();
}

// Each Port 1 and Port 2 window action, in each of four flag states, must be enabled exactly when
// the command table allows it, so the window and the table cannot disagree.
TEST(PortCommands, TheWindowEnablesItsPortCommandsByTheSameTable)
{
    const std::pair<WindowCommand, Kind> commands[] = {
        {WindowCommand::StartPort1, Kind::Start}, {WindowCommand::SendPort1, Kind::Send},
        {WindowCommand::StopPort1, Kind::Stop},   {WindowCommand::StartPort2, Kind::Start},
        {WindowCommand::SendPort2, Kind::Send},   {WindowCommand::StopPort2, Kind::Stop},
    };
    const PortFlags flags[] = {
        {true, false, false}, {false, true, false}, {false, true, true}, {false, false, false}};
    for (const auto& [command, kind] : commands)
        for (const PortFlags& f : flags) {
            // Port 2 actions put the flags in window slot 1, and the other slot keeps its default.
            const bool second = command == WindowCommand::StartPort2 ||
                                command == WindowCommand::SendPort2 ||
                                command == WindowCommand::StopPort2;
            WindowState window;
            window.ports[second ? 1 : 0] = f;
            PortCommandState port;
            port.flags = f;
            EXPECT_EQ(isCommandEnabled(command, window), isPortCommandAllowed(kind, port));
        }
}

TEST(PortCommands, RefusalsNameThePortAndWhatIsMissing)
{
    // Ports are numbered from 0 in code and from 1 in the text, and None has no text.
    EXPECT_EQ(portRefusalText(PortRefusal::None, 0), QString());
    EXPECT_EQ(portRefusalText(PortRefusal::AlreadyRunning, 0), "port 1 runs already");
    EXPECT_EQ(portRefusalText(PortRefusal::NotEnabled, 1), "port 2 is not enabled in the set");
    EXPECT_EQ(portRefusalText(PortRefusal::NoConnection, 1), "port 2 has no open connection");
}

TEST(PortCommands, ARouterWithoutWorkersRefusesAndChangesNothing)
{
    auto set = std::make_shared<CommSet>();
    set->ports[0].portEnabled = 0;
    set->ports[1].portEnabled = 1;
    PortRouter router(set);
    // refreshFlags is called before any command, so the refusals are judged from the set's enabled
    // ports and the absence of workers.
    router.refreshFlags();
    EXPECT_EQ(runPortCommand(router, {Kind::Stop, 0}), PortRefusal::NotRunning);
    EXPECT_EQ(runPortCommand(router, {Kind::Send, 1}), PortRefusal::NotConnected);
    EXPECT_EQ(runPortCommand(router, {Kind::Rts, 1, true}), PortRefusal::NoConnection);
    EXPECT_EQ(runPortCommand(router, {Kind::Start, 0}), PortRefusal::NotEnabled);
    // No refused command started a port.
    EXPECT_FALSE(router.anyPortRunning());
}

} // namespace
} // namespace quellmar
