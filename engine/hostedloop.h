#pragma once
// What the loops that hand a port's events to a script or an extension library share beyond
// PortConnection: their receive framing (PendingFrames) and the writing of the items others
// queue for the port.

#include "engine/portconnection.h"

#include <optional>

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
    // framing takes all of it), reported as received data (kind 2) and followed by the pending
    // buffer that is left. Nullopt when no frame is complete; then none is looked for until
    // the next append or flush.
    std::optional<ByteBuffer> next();
    // Performs the next modem-line command. A data flush (128) with bytes pending makes all of
    // them the next frame.
    void lineCommand();

private:
    PortConnection& m_connection;
    bool m_pendingData = false; // bytes were added to the pending buffer since the last framing
    bool m_deliverAll = false;  // data flush: the whole pending buffer is the next frame
};

// "送信データZero": a queued item without bytes.
inline constexpr int kSendDataZero = 10029;

// Writes an item that another port or the caller's own send-to request queued: an empty item
// reports 10029 and is dropped; otherwise it is reported as sent data (kind 1) and its write
// started (20009 and Leave on failure). The transmit queue size is not checked.
Step writeQueuedItem(PortConnection& connection, const ByteBuffer& item);

// Before a connection that its script or library ended is closed: the items queued for it are
// written, and every write started is completed (20016 each), within the time the bytes take
// on the line (PortConnection::drainTime). The driver's output queue is left to go out.
void drainBeforeClose(PortConnection& connection);

} // namespace quellmar
