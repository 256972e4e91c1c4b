#include "engine/hostedloop.h"

namespace quellmar {

void PendingFrames::append(const ByteBuffer& received)
{
    m_connection.framer().append(received);
    m_connection.reportPending();
    m_pendingData = true;
}

std::optional<ByteBuffer> PendingFrames::next()
{
    if (!m_pendingData) return std::nullopt;
    ReceiveFramer& framer = m_connection.framer();
    std::optional<ByteBuffer> frame;
    if (m_deliverAll) {
        m_deliverAll = false;
        ByteBuffer all = framer.takePending();
        if (!all.isEmpty()) frame = std::move(all);
    } else {
        frame = framer.nextFrame();
    }
    if (!frame) {
        m_pendingData = false;
        m_deliverAll = false;
        return std::nullopt;
    }
    m_connection.reportData(KindReceive, *frame);
    m_connection.reportPending();
    return frame;
}

void PendingFrames::lineCommand()
{
    const std::uint32_t command = m_connection.performLineCommand();
    if (command != CommandDataFlush || m_connection.framer().pending().isEmpty()) return;
    m_deliverAll = true;
    m_pendingData = true;
}

Step writeQueuedItem(PortConnection& connection, const ByteBuffer& item)
{
    if (item.isEmpty()) {
        connection.report(kSendDataZero);
        return Step::Continue;
    }
    connection.reportData(KindSend, item);
    return connection.startWrite(item);
}

void drainBeforeClose(PortConnection& connection)
{
    SendChannel& channel = connection.channel();
    // Only what is queued now: a peer that keeps sending cannot hold the connection open.
    for (auto items = channel.Count(); items > 0 && channel.Count() > 0; --items)
        if (writeQueuedItem(connection, channel.Take()) == Step::Leave) return;
    connection.completeWrites(connection.drainTime());
}

} // namespace quellmar
