// The standard loop: the loop of a port that is neither script- nor extension-driven. It
// serves the automatic behaviours (periodic sending, the receive check, random areas,
// disconnect after send or receive); the automatic reply is the router's. A script- or
// extension-driven port whose loop is not available runs it too, with those behaviours off,
// as they belong to the script or the extension there.

#include "engine/portconnection.h"
#include "log/statuscodes.h"

namespace quellmar {

namespace {

enum TimerSlot : int { AutoSendTimer = 0, ReceiveCheckTimer = 1 };

class StandardLoop
{
public:
    StandardLoop(SerialDevicePtr device, const PortThreadParam& param)
        : m_connection(std::move(device), param), m_settings(param.settings()),
          m_automatic(!m_settings.scriptMode && !m_settings.extensionMode)
    {}

    int run()
    {
        if (start() == Step::Continue) {
            while (turn() == Step::Continue) {
            }
        }
        // The driver's output queue is discarded, unless it holds what a completed write
        // before a disconnect after send left there (on a pseudo-terminal, what the other
        // side has not read yet).
        m_connection.close(!m_drained);
        return m_result;
    }

private:
    Step start();
    Step turn();
    Step drain();
    Step sendEditorData();
    Step receive();
    Step deliverFrames();
    Step deliver(const ByteBuffer& bytes);
    Step lineCommand();

    PortConnection m_connection;
    const PortSettings& m_settings;
    const bool m_automatic; // the automatic behaviours apply
    int m_result = 0;
    bool m_drained = false; // the writes completed before a disconnect after send
};

Step StandardLoop::start()
{
    if (m_connection.open() == Step::Leave) return Step::Leave;
    if (m_automatic && m_settings.autoSend &&
        !m_connection.startTimer(AutoSendTimer,
                                 std::chrono::milliseconds(m_settings.autoSendPeriod)))
        return Step::Leave;
    if (m_automatic && m_settings.idleDisconnect &&
        !m_connection.startTimer(ReceiveCheckTimer,
                                 std::chrono::milliseconds(m_settings.idlePeriod)))
        return Step::Leave;
    return m_connection.reportInitialLineState();
}

Step StandardLoop::turn()
{
    auto waited = m_connection.wait();
    if (!waited) {
        m_connection.report(StatusWaitError, waited.error().errnoValue);
        return Step::Leave;
    }
    if (waited->timedOut()) return m_connection.endFrameGap() ? deliverFrames() : Step::Continue;
    switch (waited->index.value_or(WaitCount)) {
    case WaitStop:
        m_connection.deliverPending();
        m_connection.report(StatusStopped);
        m_result = 1;
        return Step::Leave;
    case WaitSendRequest:
    case WaitChannel:
        return drain();
    case WaitTimer0:
        return sendEditorData();
    case WaitTimer1:
        m_connection.deliverPending();
        m_connection.report(StatusReceiveTimeout);
        return Step::Leave;
    case WaitWriteDone:
        return m_connection.takeWriteCompletion();
    case WaitCommEvent:
        return receive();
    case WaitControl:
        return lineCommand();
    default:
        m_connection.report(StatusUnknownEvent);
        return Step::Leave;
    }
}

Step StandardLoop::drain()
{
    SendChannel& channel = m_connection.channel();
    while (channel.Count() > 0) {
        const ByteBuffer item = channel.Take();
        if (item.isEmpty()) {
            m_connection.report(StatusEmptySendItem);
            continue;
        }
        m_connection.reportData(KindSend, item);
        if (item.size() > m_settings.txQueueSize) {
            m_connection.report(StatusSendTooLong);
            return Step::Leave;
        }
        if (m_connection.startWrite(item) == Step::Leave) return Step::Leave;
        // The write is completed before the connection ends, so that it is not lost.
        if (m_automatic && m_settings.disconnectAfterSend) {
            m_drained = m_connection.completeWrites(m_connection.drainTime());
            return Step::Leave;
        }
    }
    return Step::Continue;
}

Step StandardLoop::sendEditorData()
{
    const PortThreadParam& param = m_connection.param();
    ByteBuffer bytes = param.sendData ? param.sendData->data() : ByteBuffer();
    if (m_automatic && m_settings.randomArea && param.random) bytes = param.random->Apply(bytes);
    m_connection.channel().Push(bytes, 0);
    return drain();
}

Step StandardLoop::receive()
{
    ByteBuffer received;
    if (m_connection.takeCommEvent(received) == Step::Leave) return Step::Leave;
    if (received.isEmpty()) return Step::Continue;
    // The next receive check comes one full period after the last data.
    if (!m_connection.restartTimer(ReceiveCheckTimer)) return Step::Leave;
    ReceiveFramer& framer = m_connection.framer();
    if (framer.isRaw()) return deliver(received);
    framer.append(received);
    return deliverFrames();
}

Step StandardLoop::deliverFrames()
{
    ReceiveFramer& framer = m_connection.framer();
    while (auto frame = framer.nextFrame()) {
        if (deliver(*frame) == Step::Leave) return Step::Leave;
    }
    m_connection.reportPending();
    return Step::Continue;
}

Step StandardLoop::deliver(const ByteBuffer& bytes)
{
    m_connection.reportData(KindReceive, bytes);
    if (!m_automatic || !m_settings.disconnectAfterReceive) return Step::Continue;
    // Disconnect after receive ends the connection with its first frame; what followed it in
    // the same read is dropped, not delivered at the close.
    m_connection.framer().clear();
    return Step::Leave;
}

Step StandardLoop::lineCommand()
{
    const std::uint32_t command = m_connection.performLineCommand();
    if (command != CommandDataFlush) return Step::Continue;
    ReceiveFramer& framer = m_connection.framer();
    if (framer.pending().isEmpty()) return Step::Continue;
    return deliver(framer.takePending());
}

} // namespace

int RunStandardLoop(SerialDevicePtr device, const PortThreadParam& param)
{
    StandardLoop loop(std::move(device), param);
    return loop.run();
}

} // namespace quellmar
