#include "engine/comcontrol.h"

#include "engine/portrouter.h"

namespace quellmar {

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
        m_pending = pending ? *pending : ByteBuffer();
        break;
    default:
        break;
    }
}

bool ComControl::queue(LineCommand command)
{
    return !m_closed && m_router && m_router->QueueLineCommand(m_port, command);
}

bool ComControl::toggleRts()
{
    if (!queue(m_rts ? CommandClearRts : CommandSetRts)) return false;
    m_rts = !m_rts;
    return true;
}

bool ComControl::toggleDtr()
{
    if (!queue(m_dtr ? CommandClearDtr : CommandSetDtr)) return false;
    m_dtr = !m_dtr;
    return true;
}

bool ComControl::toggleBreak()
{
    if (!queue(m_break ? CommandClearBreak : CommandSetBreak)) return false;
    m_break = !m_break;
    return true;
}

bool ComControl::dataClear()
{
    if (m_pending.isEmpty() || !queue(CommandDataClear)) return false;
    m_pending.clear();
    return true;
}

bool ComControl::dataFlush()
{
    if (m_pending.isEmpty() || !queue(CommandDataFlush)) return false;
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
        return true;
    }
}

} // namespace quellmar
