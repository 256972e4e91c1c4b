#pragma once
// What the loops that hand a port's events to a script or an extension library share beyond
// PortConnection: their receive framing (PendingFrames), the writing of the items others queue
// for the port, and the skeleton of the loop itself (HostedLoop).

#include "engine/portaccess.h"
#include "engine/portconnection.h"

#include <optional>
#include <span>

namespace quellmar {

// Reads collect in the pending buffer, and the top of each loop turn cuts the next frame off
// it, so every complete frame already buffered goes out before the next wait.
class PendingFrames
{
public:
    explicit PendingFrames(PortConnection& connection) : m_connection(connection) {}

    // Appends received bytes to the pending buffer and shows it in the COM control pane.
    void append(const ByteBuffer& received);
    // The next frame since bytes were appended or flushed: cut off the pending buffer (raw
    // framing takes all of it), reported as received data (kind 2, marked StatusOverlongFrame
    // when it ended no frame within the most a frame holds) and followed by the pending buffer
    // that is left. Nullopt when no frame is complete; then none is looked for until
    // the next append or flush.
    std::optional<ByteBuffer> next();
    // After a wait that timed out: the bytes whose idle gap ran out become the next frame.
    void endGap();
    // Performs the next modem-line command. A data flush (128) with bytes pending makes all of
    // them the next frame.
    void lineCommand();

private:
    PortConnection& m_connection;
    bool m_pendingData = false; // bytes were added to the pending buffer since the last framing
    bool m_deliverAll = false;  // data flush: the whole pending buffer is the next frame
};

// Writes an item that another port or the caller's own send-to request queued: an empty item
// reports StatusSendDataZero and is dropped; otherwise it is reported as sent data (kind 1) and its
// write started (20009 and Leave on failure). The transmit queue size is not checked.
Step writeQueuedItem(PortConnection& connection, const ByteBuffer& item);

// Before a connection that its script or library ended is closed: the items queued for it are
// written, and every write started is completed (20016 each), within the time the bytes take
// on the line (PortConnection::drainTime). The driver's output queue is left to go out.
void drainBeforeClose(PortConnection& connection);

// The loop of a port whose traffic a host (a script, an extension library) handles: open, then
// turns until a step ends the connection. A turn first asks the host whether it ends the
// connection, then delivers one frame already buffered, else takes one item the host wants to
// see, else waits for the next event and hands it to the host. Each step gives nullopt while the
// connection goes on, or the loop's result when it ends.
class HostedLoop
{
public:
    using End = std::optional<int>;
    // The result of a connection that a device failure ended.
    static constexpr int kDeviceFailed = 0;

    HostedLoop(SerialDevicePtr device, const PortThreadParam& param);
    virtual ~HostedLoop() = default;
    HostedLoop(const HostedLoop&) = delete;
    HostedLoop& operator=(const HostedLoop&) = delete;

protected:
    // Opens the device, reports the initial line state and starts the host, then turns until
    // the end. The caller closes the device.
    int runConnection();

    // Right after the device is opened, before its line state is reported.
    virtual End afterOpen() { return std::nullopt; }
    // The host's part of the start, after the line state is reported.
    virtual End startHost() = 0;
    // Asked at the top of every turn: the host may end the connection.
    virtual End checkEnd() { return std::nullopt; }
    // A complete frame of received bytes.
    virtual End onFrame(const ByteBuffer& frame) = 0;
    // Asked before each wait while the send channel holds items; `taken` when one was handled.
    virtual End takeChannelItem(bool& taken)
    {
        taken = false;
        return std::nullopt;
    }
    // The result of a connection the stop request ended (20011 is already reported).
    virtual int stoppedResult() const = 0;
    // The send request or the send channel was signalled.
    virtual End onChannelSignal() { return std::nullopt; }
    virtual End onTimer(int timer) = 0;
    // Events of the host's own beyond the common ones, and one of them signalled (its index
    // among them).
    virtual std::span<const Waitable> extraEvents() const { return {}; }
    virtual End onExtraEvent(std::size_t) { return std::nullopt; }
    // Bytes read from the device: by default collected for framing at the top of the next turn.
    virtual End onReceived(const ByteBuffer& received);

    // Items others queued for the port, written without the host.
    End drainChannel();

    PortConnection m_connection;
    ConnectionPortAccess m_access; // the host reaches the port through it
    PendingFrames m_frames;
    const PortThreadParam& m_param;

private:
    End turn();
    End waitAndHandle();
    End receive();
};

} // namespace quellmar
