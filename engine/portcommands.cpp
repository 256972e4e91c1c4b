/*
 * Decides whether a user's port command may run and then carries it out on a PortRouter.
 * portCommandState takes a snapshot of one port from the router. portCommandRefusal judges that
 * snapshot against the need named in the command's row of kPortCommands. runPortCommand joins the
 * two before it calls the router, so a refused command changes nothing, and portRefusalText turns
 * a refusal into the line the command line shows.
 */
#include "engine/portcommands.h"

#include "engine/porthost.h"

#include <algorithm>

namespace quellmar {

const PortCommandRow& portCommandRow(PortCommandKind kind)
{
    // Linear search of the eight-row table, which holds exactly one row per kind, so the first
    // match is the only one.
    return *std::find_if(kPortCommands.begin(), kPortCommands.end(),
                         [kind](const PortCommandRow& row) { return row.kind == kind; });
}

PortCommandState portCommandState(const PortRouter& router, int port)
{
    PortCommandState state;
    // An out-of-range port gets a default-built state, with enabledInSet and connectionOpen both
    // false.
    if (port < 0 || port >= kPortCount) return state;
    state.flags = router.flags(port);
    state.enabledInSet = router.commSet()->ports[std::size_t(port)].portEnabled != 0;
    state.connectionOpen = router.isPaneOpen(port);
    return state;
}

PortRefusal portCommandRefusal(PortCommandKind kind, const PortCommandState& state)
{
    const PortFlags& flags = state.flags;
    switch (portCommandRow(kind).need) {
    case PortNeed::StartAllowed:
        if (flags.running) return PortRefusal::AlreadyRunning;
        if (flags.startAllowed) return PortRefusal::None;
        // Once a start is refused, enabledInSet only picks the reason. With running false and
        // startAllowed false, portEnabled 1 gives StillEnding and portEnabled 0 gives NotEnabled.
        return state.enabledInSet ? PortRefusal::StillEnding : PortRefusal::NotEnabled;
    case PortNeed::Running:
        return flags.running ? PortRefusal::None : PortRefusal::NotRunning;
    case PortNeed::Connected:
        return flags.connected ? PortRefusal::None : PortRefusal::NotConnected;
    case PortNeed::OpenConnection:
        return state.connectionOpen ? PortRefusal::None : PortRefusal::NoConnection;
    }
    // Reached only when the row's need holds a value outside the four named ones.
    return PortRefusal::None;
}

QString portRefusalText(PortRefusal refusal, int port)
{
    // Ports count from 0 inside and from 1 for the user, so port 0 is shown as "port 1".
    const QString name = QStringLiteral("port %1").arg(port + 1);
    switch (refusal) {
    case PortRefusal::None:
        return {};
    case PortRefusal::AlreadyRunning:
        return name + QStringLiteral(" runs already");
    case PortRefusal::NotEnabled:
        return name + QStringLiteral(" is not enabled in the set");
    case PortRefusal::StillEnding:
        return name + QStringLiteral(" cannot be started now (its last connection is ending)");
    case PortRefusal::NotRunning:
        return name + QStringLiteral(" is not running");
    case PortRefusal::NotConnected:
        return name + QStringLiteral(" is not connected");
    case PortRefusal::NoConnection:
        return name + QStringLiteral(" has no open connection");
    }
    return {};
}

namespace {

LineCommand lineCommandOf(const PortCommand& command)
{
    switch (command.kind) {
    case PortCommandKind::Rts:
        return command.on ? CommandSetRts : CommandClearRts;
    case PortCommandKind::Dtr:
        return command.on ? CommandSetDtr : CommandClearDtr;
    case PortCommandKind::Break:
        return command.on ? CommandSetBreak : CommandClearBreak;
    case PortCommandKind::Clear:
        return CommandDataClear;
    // Flush lands here. Start, Stop and Send never do, because runPortCommand handles them before
    // calling this.
    default:
        return CommandDataFlush;
    }
}

} // namespace

PortRefusal runPortCommand(PortRouter& router, const PortCommand& command)
{
    // Checked again here because the router calls below take the port directly. An out-of-range
    // port is answered as NotRunning.
    if (command.port < 0 || command.port >= kPortCount) return PortRefusal::NotRunning;
    const PortRefusal refusal =
        portCommandRefusal(command.kind, portCommandState(router, command.port));
    if (refusal != PortRefusal::None) return refusal;
    switch (command.kind) {
    case PortCommandKind::Start:
        // The router may still refuse a start that the snapshot allowed, and that late refusal is
        // reported as StillEnding.
        return router.StartPort(command.port) ? PortRefusal::None : PortRefusal::StillEnding;
    case PortCommandKind::Stop:
        router.StopPort(command.port);
        return PortRefusal::None;
    case PortCommandKind::Send:
        router.SendPort(command.port);
        return PortRefusal::None;
    // Rts, Dtr, Break, Clear and Flush are not performed here: they are queued on the router as a
    // LineCommand.
    default:
        // The connection may have closed since it was looked at.
        return router.QueueLineCommand(command.port, lineCommandOf(command))
                   ? PortRefusal::None
                   : PortRefusal::NoConnection;
    }
}

} // namespace quellmar
