/*
 * Drives a port whose traffic a host handles. runConnection opens the device, lets the host act,
 * reports the line state and starts the host, each step only while none before ended, then repeats
 * turn until a step gives a result. Each turn asks the host to end, hands one buffered frame to
 * onFrame, then offers one channel item, and only then waits; the index of the signalled event
 * picks its handler. Received bytes go through PendingFrames to the framer, and queued send items
 * are written through writeQueuedItem both in the loop and before close.
 */
#include "engine/hostedloop.h"

#include "log/statuscodes.h"

namespace quellmar {

void PendingFrames::append(const ByteBuffer& received)
{
    m_connection.framer().append(received);
    // The pane sees the pending buffer with the new bytes at once.
    m_connection.reportPending();
    m_pendingData = true;
}

std::optional<ByteBuffer> PendingFrames::next()
{
    // After a search found no frame, none runs again until new bytes, a gap end or a flush.
    if (!m_pendingData) return std::nullopt;
    ReceiveFramer& framer = m_connection.framer();
    std::optional<ByteBuffer> frame;
    bool overlong = false;
    // After a data flush every pending byte is one frame whatever the mode, never marked overlong.
    if (m_deliverAll) {
        m_deliverAll = false;
        ByteBuffer all = framer.takePending();
        if (!all.isEmpty()) frame = std::move(all);
    } else {
        frame = framer.nextFrame(&overlong);
    }
    if (!frame) {
        m_pendingData = false;
        m_deliverAll = false;
        return std::nullopt;
    }
    m_connection.reportData(KindReceive, *frame, false, overlong ? StatusOverlongFrame : 0);
    m_connection.reportPending();
    return frame;
}

void PendingFrames::endGap()
{
    // Framing is retried only when a gap really ran out.
    if (m_connection.endFrameGap()) m_pendingData = true;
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
        connection.report(StatusSendDataZero);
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

HostedLoop::HostedLoop(SerialDevicePtr device, const PortThreadParam& param)
    : m_connection(std::move(device), param), m_access(m_connection), m_frames(m_connection),
      m_param(param)
{}

int HostedLoop::runConnection()
{
    End end;
    if (m_connection.open() == Step::Leave) end = kDeviceFailed;
    if (!end) end = afterOpen();
    if (!end && m_connection.reportInitialLineState() == Step::Leave) end = kDeviceFailed;
    if (!end) end = startHost();
    while (!end)
        end = turn();
    return *end;
}

HostedLoop::End HostedLoop::turn()
{
    if (End end = checkEnd()) return end;
    // Every complete frame already buffered goes to the host before the next wait.
    if (const std::optional<ByteBuffer> frame = m_frames.next()) return onFrame(*frame);
    // Channel items are offered only when no frame is ready; when the host takes none and does not
    // end, the turn goes on to wait.
    if (m_connection.channel().Count() > 0) {
        bool taken = false;
        if (End end = takeChannelItem(taken); end || taken) return end;
    }
    return waitAndHandle();
}

HostedLoop::End HostedLoop::waitAndHandle()
{
    const std::span<const Waitable> extra = extraEvents();
    auto waited = m_connection.wait(extra);
    if (!waited) {
        m_connection.report(StatusWaitError, waited.error().errnoValue);
        return kDeviceFailed;
    }
    // A timeout is no event: it can only end an idle gap.
    if (waited->timedOut()) {
        m_frames.endGap();
        return std::nullopt;
    }
    // A wait without an index maps past every valid index and is reported as an unknown event.
    const std::size_t index = waited->index.value_or(WaitCount + extra.size());
    switch (index) {
    case WaitStop:
        // Bytes still pending are delivered before the stop is reported.
        m_connection.deliverPending();
        m_connection.report(StatusStopped);
        return stoppedResult();
    case WaitSendRequest:
    case WaitChannel:
        return onChannelSignal();
    case WaitTimer0:
        return onTimer(0);
    case WaitTimer1:
        return onTimer(1);
    case WaitWriteDone:
        if (m_connection.takeWriteCompletion() == Step::Leave) return kDeviceFailed;
        return std::nullopt;
    case WaitCommEvent:
        return receive();
    case WaitControl:
        m_frames.lineCommand();
        return std::nullopt;
    default:
        // Indices from WaitCount on belong to the host's extra events, renumbered from 0.
        if (index >= WaitCount && index < WaitCount + extra.size())
            return onExtraEvent(index - WaitCount);
        m_connection.report(StatusUnknownEvent);
        return kDeviceFailed;
    }
}

HostedLoop::End HostedLoop::receive()
{
    ByteBuffer received;
    if (m_connection.takeCommEvent(received) == Step::Leave) return kDeviceFailed;
    // An event that brought no bytes leaves nothing to frame.
    if (received.isEmpty()) return std::nullopt;
    return onReceived(received);
}

HostedLoop::End HostedLoop::onReceived(const ByteBuffer& received)
{
    m_frames.append(received);
    return std::nullopt;
}

HostedLoop::End HostedLoop::drainChannel()
{
    SendChannel& channel = m_connection.channel();
    // Unlike drainBeforeClose, this writes until the channel is empty, including items added
    // meanwhile.
    while (channel.Count() > 0) {
        if (writeQueuedItem(m_connection, channel.Take()) == Step::Leave) return kDeviceFailed;
    }
    return std::nullopt;
}

} // namespace quellmar
