#include "extension/extensionloop.h"

#include "engine/hostedloop.h"
#include "extension/extensionhost.h"
#include "log/statuscodes.h"

#include <optional>

namespace quellmar {

namespace {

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

class ExtensionLoop final : public HostedLoop
{
public:
    ExtensionLoop(SerialDevicePtr device, const PortThreadParam& param)
        : HostedLoop(std::move(device), param), m_host(m_access, hostConfig(param))
    {}

    int run();

private:
    End startHost() override { return m_host.start(m_param.settings().dllSettings); }
    End onFrame(const ByteBuffer& frame) override { return m_host.onReceive(frame); }
    End takeChannelItem(bool& taken) override;
    int stoppedResult() const override { return 1; }
    // A signalled channel needs nothing more: the next turns take its items one by one.
    End onTimer(int timer) override { return m_host.onTimer(timer); }
    End onReceived(const ByteBuffer& received) override;

    ExtensionHost m_host;
};

int ExtensionLoop::run()
{
    // The library is loaded and its type accepted before anything of the connection exists.
    if (End failed = m_host.load(extensionFileName(m_param.settings().dllName))) {
        m_connection.close(true);
        return *failed;
    }
    const int end = runConnection();
    // Closed goes to the library after any end, also one before the start query.
    m_host.endConnection();
    // What the library sent before its disconnect action goes out first.
    if (end == ExtensionDisconnected) drainBeforeClose(m_connection);
    // The driver queues are left as they are: bytes the library sent last still go out.
    m_connection.close(false);
    m_host.close(); // timers stopped, library unloaded
    return end;
}

// The user's send command becomes a send request to the library, which decides whether the
// bytes go out. Items of send-to requests (the library's own send action among them) are
// written at once. A turn takes one item.
HostedLoop::End ExtensionLoop::takeChannelItem(bool& taken)
{
    SendChannel& channel = m_connection.channel();
    const ByteBuffer item = channel.Take();
    taken = true;
    if (channel.lastFlag() == kUserSendFlag) return m_host.onSendRequest(item);
    if (writeQueuedItem(m_connection, item) == Step::Leave) return kDeviceFailed;
    return std::nullopt;
}

// Raw data goes to the library read by read; the other framings collect the bytes, and the
// top of the next turn cuts the frames.
HostedLoop::End ExtensionLoop::onReceived(const ByteBuffer& received)
{
    if (!m_connection.framer().isRaw()) return HostedLoop::onReceived(received);
    m_connection.reportData(KindReceive, received);
    return m_host.onReceive(received);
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
