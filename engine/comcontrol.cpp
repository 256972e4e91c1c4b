/*
 * Keeps the COM control pane's state for one port. portLine applies the worker's requests: open,
 * close, a new line-status word or new pending bytes. The switch and data commands send a port
 * command through the router and change the local state only when the router refuses nothing, so
 * the pane never shows a state the port did not take. commandEnabled derives the toolbar's
 * enabling from the closed flag, the pending bytes and the caller's selection.
 */
#include "engine/comcontrol.h"

#include "engine/portrouter.h"

namespace quellmar {

// Both open and close go through here, so a reopened port starts with every switch off, an empty
// line word and no pending bytes.
void ComControl::clear()
{
    m_closed = true;
    m_rts = m_dtr = m_break = false;
    m_word = 0;
    m_pending.clear();
}

void ComControl::portLine(int request, std::uint32_t word, const ByteBuffer* pending)
{
    switch (request) {
    case LineOpened:
        clear();
        m_closed = false;
        break;
    case LineClosed:
        clear();
        break;
    case LineStatus:
        m_word = word;
        break;
    case LinePending:
        // A null pointer empties the pending bytes.
        m_pending = pending ? *pending : ByteBuffer();
        break;
    default:
        break;
    }
}

bool ComControl::run(PortCommandKind kind, bool on)
{
    // The pane's own view of the connection first: a closed pane sends nothing.
    PortCommandState state;
    state.connectionOpen = !m_closed;
    // Without a router or with a command the state forbids, nothing is sent and the caller sees a
    // refusal.
    if (!m_router || !isPortCommandAllowed(kind, state)) return false;
    return runPortCommand(*m_router, {kind, m_port, on}) == PortRefusal::None;
}

bool ComControl::toggleRts()
{
    // Sends the opposite of the current state, then flips it only on success: with RTS off,
    // on=true is sent and m_rts becomes true.
    if (!run(PortCommandKind::Rts, !m_rts)) return false;
    m_rts = !m_rts;
    return true;
}

bool ComControl::toggleDtr()
{
    if (!run(PortCommandKind::Dtr, !m_dtr)) return false;
    m_dtr = !m_dtr;
    return true;
}

bool ComControl::toggleBreak()
{
    if (!run(PortCommandKind::Break, !m_break)) return false;
    m_break = !m_break;
    return true;
}

bool ComControl::dataClear()
{
    // With nothing pending no command is sent.
    if (m_pending.isEmpty() || !run(PortCommandKind::Clear)) return false;
    m_pending.clear();
    return true;
}

bool ComControl::dataFlush()
{
    if (m_pending.isEmpty() || !run(PortCommandKind::Flush)) return false;
    m_pending.clear();
    return true;
}

bool ComControl::commandEnabled(int command, bool hasSelection) const
{
    switch (command) {
    case ComRts:
    case ComDtr:
    case ComBreak:
    case ComSaveAs:
    case ComAnalysis:
        return !m_closed;
    case ComDataClear:
    case ComDataFlush:
    case ComSelectAll:
        return !m_closed && !m_pending.isEmpty();
    case ComCopy:
        return !m_closed && hasSelection;
    default:
        // Any other command, such as ComProperties, stays enabled even while closed.
        return true;
    }
}

} // namespace quellmar
