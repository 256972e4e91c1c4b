#include "script/scriptloop.h"

#include "engine/hostedloop.h"
#include "log/statuscodes.h"
#include "script/scripthost.h"

#include <optional>

namespace quellmar {

namespace {

class ScriptLoop final : public HostedLoop
{
public:
    ScriptLoop(SerialDevicePtr device, const PortThreadParam& param,
               const LuaFunctionLibraries* libraries, std::size_t memoryLimit)
        : HostedLoop(std::move(device), param), m_libraries(libraries), m_memoryLimit(memoryLimit)
    {}

    int run();

private:
    End afterOpen() override;
    End startHost() override;
    End checkEnd() override
    {
        End end = m_host->checkDisconnect();
        if (end) m_disconnected = true;
        return end;
    }
    End onFrame(const ByteBuffer& frame) override { return m_host->onReceive(frame); }
    int stoppedResult() const override { return 0; } // the worker reports 20002 after it
    // Items queued for this port by others (send-to requests) are written without the script.
    End onChannelSignal() override { return drainChannel(); }
    End onTimer(int timer) override { return m_host->onTimer(timer); }
    std::span<const Waitable> extraEvents() const override
    {
        return m_sendPush ? std::span<const Waitable>(&*m_sendPush, 1)
                          : std::span<const Waitable>();
    }
    End onExtraEvent(std::size_t) override { return m_host->onSendPush(); }

    const LuaFunctionLibraries* m_libraries;
    std::size_t m_memoryLimit;
    EventPtr m_scriptSend;
    std::optional<Waitable> m_sendPush; // the script send event, the one extra event of the wait
    std::optional<ScriptHost> m_host;
    bool m_disconnected = false; // the script ended the connection (Disconnect, os.exit)
};

int ScriptLoop::run()
{
    End end = runConnection();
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

HostedLoop::End ScriptLoop::afterOpen()
{
    const int port = m_connection.port();
    auto sendEvent =
        openNamedEvent(scriptSendEventName(m_param.instance.stamp, port), ResetMode::Automatic);
    if (!sendEvent) {
        m_connection.report(StatusEventError, sendEvent.error().errnoValue);
        return kDeviceFailed;
    }
    m_scriptSend = std::move(*sendEvent);
    m_sendPush.emplace(*m_scriptSend);
    return std::nullopt;
}

HostedLoop::End ScriptLoop::startHost()
{
    const int port = m_connection.port();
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
