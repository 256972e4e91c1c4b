#include "extension/extensionloop.h"

#include "engine/hostedloop.h"
#include "engine/portaccess.h"
#include "engine/portconnection.h"
#include "engine/statuscodes.h"
#include "extension/extensionhost.h"

#include <optional>

namespace quellmar {

namespace {

// The result of a connection that a device failure ended.
constexpr int kDeviceFailed = 0;

// Each step gives nullopt while the connection goes on, or the loop's result when it ends.
using End = std::optional<int>;

// The host's configuration: the library's timers set the port's timer events, and a stop cuts
// a chain of repeated calls short.
ExtensionHostConfig hostConfig(const PortThreadParam& param)
{
    const int port = param.portIndex;
    const std::string stopName = stopEventName(param.instance, port);
    ExtensionHostConfig config;
    config.port = port;
    config.connection = 0;
    config.timerEventName = {autoSendTimerEventName(sendRequestEventName(param.instance, port)),
                             receiveCheckTimerEventName(stopName)};
    if (auto stop = openNamedEvent(stopName, ResetMode::Manual)) config.stopEvent = *stop;
    return config;
}

class ExtensionLoop
{
public:
    ExtensionLoop(SerialDevicePtr device, const PortThreadParam& param)
        : m_connection(std::move(device), param), m_access(m_connection), m_frames(m_connection),
          m_param(param), m_host(m_access, hostConfig(param))
    {}

    int run();

private:
    End start();
    End turn();
    End deliverFrame(bool& delivered);
    End sendItem(bool& taken);
    End waitAndHandle();
    End receive();

    PortConnection m_connection;
    ConnectionPortAccess m_access; // the host's actions reach the port through it
    PendingFrames m_frames;
    const PortThreadParam& m_param;
    ExtensionHost m_host;
};

int ExtensionLoop::run()
{
    // The library is loaded and its type accepted before anything of the connection exists.
    if (End failed = m_host.load(extensionFileName(m_param.settings().dllName))) {
        m_connection.close(true);
        return *failed;
    }
    End end = start();
    while (!end)
        end = turn();
    // Closed goes to the library after any end, also one before the start query.
    m_host.endConnection();
    // What the library sent before its disconnect action goes out first.
    if (*end == ExtensionDisconnected) drainBeforeClose(m_connection);
    // The driver queues are left as they are: bytes the library sent last still go out.
    m_connection.close(false);
    m_host.close(); // timers stopped, library unloaded
    return *end;
}

End ExtensionLoop::start()
{
    if (m_connection.open() == Step::Leave) return kDeviceFailed;
    if (m_connection.reportInitialLineState() == Step::Leave) return kDeviceFailed;
    return m_host.start(m_param.settings().dllSettings);
}

// A turn takes one thing: a frame already buffered, else one item of the send channel, else
// the next event of the wait.
End ExtensionLoop::turn()
{
    bool done = false;
    if (End end = deliverFrame(done); end || done) return end;
    if (End end = sendItem(done); end || done) return end;
    return waitAndHandle();
}

End ExtensionLoop::deliverFrame(bool& delivered)
{
    const std::optional<ByteBuffer> frame = m_frames.next();
    if (!frame) return std::nullopt;
    delivered = true;
    return m_host.onReceive(*frame);
}

// The user's send command becomes a send request to the library, which decides whether the
// bytes go out. Items of send-to requests (the library's own send action among them) are
// written at once.
End ExtensionLoop::sendItem(bool& taken)
{
    SendChannel& channel = m_connection.channel();
    if (channel.Count() == 0) return std::nullopt;
    const ByteBuffer item = channel.Take();
    taken = true;
    if (channel.lastFlag() == kUserSendFlag) return m_host.onSendRequest(item);
    if (writeQueuedItem(m_connection, item) == Step::Leave) return kDeviceFailed;
    return std::nullopt;
}

End ExtensionLoop::waitAndHandle()
{
    auto waited = m_connection.wait();
    if (!waited) {
        m_connection.report(StatusWaitError, waited.error().errnoValue);
        return kDeviceFailed;
    }
    switch (waited->index.value_or(WaitCount)) {
    case WaitStop:
        m_connection.report(StatusStopped);
        return 1;
    case WaitSendRequest:
    case WaitChannel:
        return std::nullopt; // the next turns take the items one by one
    case WaitTimer0:
        return m_host.onTimer(0);
    case WaitTimer1:
        return m_host.onTimer(1);
    case WaitWriteDone:
        if (m_connection.takeWriteCompletion() == Step::Leave) return kDeviceFailed;
        return std::nullopt;
    case WaitCommEvent:
        return receive();
    case WaitControl:
        m_frames.lineCommand();
        return std::nullopt;
    default:
        m_connection.report(StatusUnknownEvent);
        return kDeviceFailed;
    }
}

// Raw data goes to the library read by read; the other framings collect the bytes, and the
// top of the next turn cuts the frames.
End ExtensionLoop::receive()
{
    ByteBuffer received;
    if (m_connection.takeCommEvent(received) == Step::Leave) return kDeviceFailed;
    if (received.isEmpty()) return std::nullopt;
    if (m_connection.framer().isRaw()) {
        m_connection.reportData(KindReceive, received);
        return m_host.onReceive(received);
    }
    m_frames.append(received);
    return std::nullopt;
}

} // namespace

int RunExtensionLoop(SerialDevicePtr device, const PortThreadParam& param)
{
    ExtensionLoop loop(std::move(device), param);
    return loop.run();
}

PortLoopRunner extensionLoopRunner()
{
    return [](SerialDevicePtr device, const PortThreadParam& param) {
        return RunExtensionLoop(std::move(device), param);
    };
}

} // namespace quellmar
