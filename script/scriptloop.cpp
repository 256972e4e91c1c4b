#include "script/scriptloop.h"

#include "engine/hostedloop.h"
#include "engine/portaccess.h"
#include "engine/portconnection.h"
#include "engine/statuscodes.h"
#include "script/scripthost.h"

#include <array>
#include <optional>

namespace quellmar {

namespace {

// The result of a connection that a device failure ended.
constexpr int kDeviceFailed = 0;
// The entry of the script send event, after the eight common ones.
constexpr std::size_t WaitScriptSend = WaitCount;

// Each step gives nullopt while the connection goes on, or the loop's result when it ends.
using End = std::optional<int>;

class ScriptLoop
{
public:
    ScriptLoop(SerialDevicePtr device, const PortThreadParam& param,
               const LuaFunctionLibraries* libraries, std::size_t memoryLimit)
        : m_connection(std::move(device), param), m_access(m_connection), m_frames(m_connection),
          m_param(param), m_libraries(libraries), m_memoryLimit(memoryLimit)
    {}

    int run();

private:
    End start();
    End turn();
    End deliverFrame(bool& delivered);
    End waitAndHandle();
    End drain();
    End receive();

    PortConnection m_connection;
    ConnectionPortAccess m_access; // the script's host functions reach the port through it
    PendingFrames m_frames;
    const PortThreadParam& m_param;
    const LuaFunctionLibraries* m_libraries;
    std::size_t m_memoryLimit;
    EventPtr m_scriptSend;
    std::optional<ScriptHost> m_host;
    bool m_disconnected = false; // the script ended the connection (Disconnect, os.exit)
};

int ScriptLoop::run()
{
    End end = start();
    while (!end)
        end = turn();
    if (m_host) {
        if (End failed = m_host->endConnection()) end = failed;
        m_host->context().stopTimers();
    }
    // What the script sent before it ended its connection goes out first.
    if (m_disconnected) drainBeforeClose(m_connection);
    // The driver queues are left as they are: bytes the script wrote last still go out.
    m_connection.close(false);
    if (m_host) m_host->close(); // the Lua state goes last
    return *end;
}

End ScriptLoop::start()
{
    if (m_connection.open() == Step::Leave) return kDeviceFailed;
    const int port = m_connection.port();
    auto sendEvent =
        openNamedEvent(scriptSendEventName(m_param.instance.stamp, port), ResetMode::Automatic);
    if (!sendEvent) {
        m_connection.report(StatusEventError, sendEvent.error().errnoValue);
        return kDeviceFailed;
    }
    m_scriptSend = std::move(*sendEvent);
    if (m_connection.reportInitialLineState() == Step::Leave) return kDeviceFailed;

    ScriptHostConfig config;
    config.port = port;
    config.connection = 0;
    config.timer0EventName = m_connection.timerEventName(0);
    config.timer1EventName = m_connection.timerEventName(1);
    config.libraries = m_libraries;
    config.memoryLimit = m_memoryLimit;
    m_host.emplace(m_access, std::move(config));
    // A stop reaches a script that never returns from another thread.
    m_host->watchStopEvent(m_connection.stopEvent());
    End end = m_host->start(m_param.commSet->scriptTexts[std::size_t(port)]);
    m_disconnected = end && m_host->context().disconnectRequested(); // os.exit at the top level
    return end;
}

End ScriptLoop::turn()
{
    if (End end = m_host->checkDisconnect()) {
        m_disconnected = true;
        return end;
    }
    // Every complete frame already buffered goes to the script before the next wait.
    bool delivered = false;
    if (End end = deliverFrame(delivered)) return end;
    if (delivered) return std::nullopt;
    return waitAndHandle();
}

// Raw framing takes everything pending.
End ScriptLoop::deliverFrame(bool& delivered)
{
    const std::optional<ByteBuffer> frame = m_frames.next();
    if (!frame) return std::nullopt;
    delivered = true;
    return m_host->onReceive(*frame);
}

End ScriptLoop::waitAndHandle()
{
    const std::array<Waitable, 1> extra{Waitable(*m_scriptSend)};
    auto waited = m_connection.wait(extra);
    if (!waited) {
        m_connection.report(StatusWaitError, waited.error().errnoValue);
        return kDeviceFailed;
    }
    switch (waited->index.value_or(WaitCount + extra.size())) {
    case WaitStop:
        m_connection.report(StatusStopped);
        return 0; // the worker reports 20002 after it, as after a Disconnect
    case WaitSendRequest:
    case WaitChannel:
        return drain();
    case WaitTimer0:
        return m_host->onTimer(0);
    case WaitTimer1:
        return m_host->onTimer(1);
    case WaitWriteDone:
        if (m_connection.takeWriteCompletion() == Step::Leave) return kDeviceFailed;
        return std::nullopt;
    case WaitCommEvent:
        return receive();
    case WaitControl:
        m_frames.lineCommand();
        return std::nullopt;
    case WaitScriptSend:
        return m_host->onSendPush();
    default:
        m_connection.report(StatusUnknownEvent);
        return kDeviceFailed;
    }
}

// Items queued for this port by others (send-to requests) are written without the script.
End ScriptLoop::drain()
{
    SendChannel& channel = m_connection.channel();
    while (channel.Count() > 0) {
        if (writeQueuedItem(m_connection, channel.Take()) == Step::Leave) return kDeviceFailed;
    }
    return std::nullopt;
}

// Every framing mode collects the bytes first; the top of the next turn cuts the frames.
End ScriptLoop::receive()
{
    ByteBuffer received;
    if (m_connection.takeCommEvent(received) == Step::Leave) return kDeviceFailed;
    if (!received.isEmpty()) m_frames.append(received);
    return std::nullopt;
}

} // namespace

int RunScriptLoop(SerialDevicePtr device, const PortThreadParam& param,
                  const LuaFunctionLibraries* libraries, std::size_t memoryLimit)
{
    ScriptLoop loop(std::move(device), param, libraries, memoryLimit);
    return loop.run();
}

PortLoopRunner scriptLoopRunner(const LuaFunctionLibraries* libraries, std::size_t memoryLimit)
{
    return [libraries, memoryLimit](SerialDevicePtr device, const PortThreadParam& param) {
        return RunScriptLoop(std::move(device), param, libraries, memoryLimit);
    };
}

} // namespace quellmar
