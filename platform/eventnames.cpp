/*
 * Builds the names of named events with snprintf into a fixed buffer. The per-port names join the
 * instance stamp and process id with a port index. Timer and channel names are made by appending a
 * suffix to an already built stop or send-request name, so those base names must be built first.
 */
#include "platform/eventnames.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace quellmar {

namespace {

std::string format(const char* pattern, auto... arguments)
{
    char text[512];
    const int length = std::snprintf(text, sizeof text, pattern, arguments...);
    // snprintf returns the length it wanted, not what fit: a negative result yields an empty
    // string, and 600 is cut to the 511 characters the buffer holds.
    return std::string(text, std::size_t(length < 0 ? 0 : std::min<int>(length, sizeof text - 1)));
}

std::string threadEventName(const InstanceId& instance, const char* what, int port)
{
    // Stamp and process id become eight hex digits each, and port 1 becomes "0001".
    return format("%08X%08XVelkaroThread%s%04d", unsigned(instance.stamp),
                  unsigned(instance.processId), what, port);
}

} // namespace

std::uint32_t systemTickCount()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto milliseconds =
        std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
    // The cast keeps only the low 32 bits, which is where the count wraps.
    return std::uint32_t(milliseconds);
}

InstanceId InstanceId::current()
{
    return InstanceId{systemTickCount(), std::uint32_t(::getpid())};
}

std::string stopEventName(const InstanceId& instance, int port)
{
    return threadEventName(instance, "Stop", port);
}

std::string sendRequestEventName(const InstanceId& instance, int port)
{
    return threadEventName(instance, "Send", port);
}

std::string controlEventName(const InstanceId& instance, int port)
{
    return threadEventName(instance, "Com", port);
}

std::string channelSignalEventName(const std::string& sendRequestName)
{
    return sendRequestName + format("_AT%04d", 0);
}

std::string autoSendTimerEventName(const std::string& sendRequestName)
{
    return sendRequestName + format("_ST%04d", 0);
}

std::string receiveCheckTimerEventName(const std::string& stopName)
{
    return stopName + format("_RT%04d", 0);
}

std::string scriptSendEventName(std::uint32_t stamp, int port)
{
    // The stamp is formatted as a signed number, as the name has always been built.
    return format("VelkaroLuaScriptSendEvent%d_%d", std::int32_t(stamp), port);
}

std::string timerStopEventName(const std::string& timerEventName)
{
    return timerEventName + "Stop";
}

} // namespace quellmar
