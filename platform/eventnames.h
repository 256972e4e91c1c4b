#pragma once
// Names of the events through which the main window, the port workers and their timer threads
// meet. Every name carries the instance stamp and the process id, so two running instances
// never reach each other's events, and the port's own index (0 for Port 1, 1 for Port 2).

#include <cstdint>
#include <string>

namespace quellmar {

// Identifies one running instance: the tick count taken at start-up and the process id.
struct InstanceId
{
    std::uint32_t stamp = 0;
    std::uint32_t processId = 0;

    // The stamp is the current tick count, the process id getpid().
    static InstanceId current();
    friend bool operator==(const InstanceId&, const InstanceId&) = default;
};

// Milliseconds since the system started, in 32 bits (it wraps after 49.7 days).
std::uint32_t systemTickCount();

// "%08X%08XVelkaroThreadStop%04d": stamp, process id, port. Manual reset.
std::string stopEventName(const InstanceId& instance, int port);
// "%08X%08XVelkaroThreadSend%04d". Automatic reset.
std::string sendRequestEventName(const InstanceId& instance, int port);
// "%08X%08XVelkaroThreadCom%04d": the COM control pane's modem-line commands. Automatic reset.
std::string controlEventName(const InstanceId& instance, int port);
// "<send request name>_AT0000": set by whoever pushes into the port's send channel.
std::string channelSignalEventName(const std::string& sendRequestName);
// "<send request name>_ST0000": the automatic-send timer.
std::string autoSendTimerEventName(const std::string& sendRequestName);
// "<stop name>_RT0000": the receive-check timer.
std::string receiveCheckTimerEventName(const std::string& stopName);
// "VelkaroLuaScriptSendEvent%d_%d": the stamp in decimal (as a signed 32-bit number), port.
std::string scriptSendEventName(std::uint32_t stamp, int port);
// "<timer event name>Stop".
std::string timerStopEventName(const std::string& timerEventName);

} // namespace quellmar
