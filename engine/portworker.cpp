#include "engine/portworker.h"

#include "log/statuscodes.h"

#include <cerrno>

namespace quellmar {

namespace {

// Reports a message record of the worker outside any loop.
void report(const PortThreadParam& param, int code, int error = 0)
{
    param.host->portRecord(LogRecord::message(param.portIndex, code, error));
}

// The retry wait on the stop event. Leave with true when the connection goes on.
bool retryWait(const PortThreadParam& param, bool& stopped)
{
    auto stop = openNamedEvent(stopEventName(param.instance, param.portIndex), ResetMode::Manual);
    if (!stop) {
        report(param, StatusRetryWaitError, stop.error().errnoValue);
        return false;
    }
    const auto period = std::chrono::milliseconds(std::max(param.settings().retryPeriod, 0));
    auto signalled = waitFor(**stop, period);
    if (!signalled) {
        report(param, StatusRetryWaitError, signalled.error().errnoValue);
        return false;
    }
    if (*signalled) {
        report(param, StatusStopped);
        stopped = true;
        return false;
    }
    return true;
}

// Configuration steps after the open: line settings, lines off, queue sizes, purge. Reports
// the failing step and returns false; the caller closes the device.
bool configure(SerialDevice& device, const PortThreadParam& param)
{
    const PortSettings& settings = param.settings();
    auto found = device.lineSettings();
    if (!found) {
        report(param, StatusGetStateError, found.error().errnoValue);
        return false;
    }
    const auto wanted = portLineSettings(settings, *found);
    if (!wanted) {
        report(param, StatusSetStateError, EINVAL);
        return false;
    }
    if (auto applied = device.applyLineSettings(*wanted); !applied) {
        report(param, StatusSetStateError, applied.error().errnoValue);
        return false;
    }
    // The lines start released, as the COM control pane shows them; failures change nothing.
    [[maybe_unused]] const auto dtr = device.setDtr(false);
    [[maybe_unused]] const auto rts = device.setRts(false);
    [[maybe_unused]] const auto brk = device.setBreak(false);
    const auto input = std::size_t(std::max(settings.rxQueueSize, 0));
    const auto output = std::size_t(std::max(settings.txQueueSize, 0));
    if (auto sized = device.setQueueSizes(input, output); !sized) {
        report(param, StatusQueueSizeError, sized.error().errnoValue);
        return false;
    }
    // Time-outs (20019) and the event mask (20020) have no counterpart here: reads take only
    // what waits, and the device reports every event of the mask.
    if (auto purged = device.purge(PurgeAll); !purged) {
        report(param, StatusPurgeError, purged.error().errnoValue);
        return false;
    }
    return true;
}

// Opens and configures the device and runs the port's loop. Returns the loop's result, or a
// failure value (2) when the device could not be made ready.
int runConnection(const PortThreadParam& param)
{
    const PortSettings& settings = param.settings();
    const QByteArray path = param.commSet->devicePathOf(param.portIndex);
    auto device = openSerialDevice(path.toStdString());
    if (!device) {
        report(param, StatusOpenError, device.error().errnoValue);
        return 2;
    }
    if (!configure(**device, param)) return 2;
    if (settings.extensionMode && param.extensionLoop)
        return param.extensionLoop(std::move(*device), param);
    if (settings.scriptMode && !settings.extensionMode && param.scriptLoop)
        return param.scriptLoop(std::move(*device), param);
    return RunStandardLoop(std::move(*device), param);
}

} // namespace

int SerialPortWorker(const PortThreadParam& param)
{
    PortHost& host = *param.host;
    const int port = param.portIndex;
    host.portState(port, StateWaiting);
    bool stopped = false;
    const bool goOn = !param.retryWait || retryWait(param, stopped);
    if (goOn) {
        report(param, StatusStarted);
        host.portState(port, StateConnected);
        host.portLine(port, LineOpened, 0, nullptr);
        stopped = runConnection(param) == 1;
        host.portLine(port, LineClosed, 0, nullptr);
    }
    if (!stopped) report(param, StatusEnded);
    host.portState(port, StateEnded);
    return 0;
}

std::optional<LineSettings> portLineSettings(const PortSettings& port, const LineSettings& found)
{
    static constexpr int kDataBits[] = {8, 7, 6, 5, 4};
    static constexpr Parity kParity[] = {Parity::None, Parity::Odd, Parity::Even, Parity::Mark,
                                         Parity::Space};
    static constexpr StopBits kStopBits[] = {StopBits::One, StopBits::OneAndHalf, StopBits::Two};
    if (port.dataBits < 0 || port.dataBits > 4 || port.parity < 0 || port.parity > 4 ||
        port.stopBits < 0 || port.stopBits > 2 || port.baudRate <= 0)
        return std::nullopt;
    LineSettings settings = found;
    settings.baudRate = std::uint32_t(port.baudRate);
    settings.dataBits = kDataBits[port.dataBits];
    settings.parity = kParity[port.parity];
    settings.stopBits = kStopBits[port.stopBits];
    if (port.flowMode != 1) return settings; // the driver's own flow fields stay
    const auto lineControl = [](std::int32_t value) {
        return value == 2 ? LineControl::Handshake
                          : (value == 1 ? LineControl::Enable : LineControl::Disable);
    };
    FlowSettings& flow = settings.flow;
    flow.outxCtsFlow = port.flow.fOutxCtsFlow != 0;
    flow.outxDsrFlow = port.flow.fOutxDsrFlow != 0;
    flow.dtrControl = lineControl(port.flow.fDtrControl);
    flow.rtsControl = lineControl(port.flow.fRtsControl);
    flow.dsrSensitivity = port.flow.fDsrSensitivity != 0;
    flow.inX = port.flow.fInX != 0;
    flow.outX = port.flow.fOutX != 0;
    flow.txContinueOnXoff = port.flow.fTXContinueOnXoff != 0;
    flow.xonLimit = std::uint16_t(port.flow.XonLim);
    flow.xoffLimit = std::uint16_t(port.flow.XoffLim);
    flow.xonChar = std::uint8_t(port.flow.XonChar);
    flow.xoffChar = std::uint8_t(port.flow.XoffChar);
    return settings;
}

} // namespace quellmar
