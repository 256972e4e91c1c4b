#include "engine/portworker.h"

#include "log/statuscodes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

namespace quellmar {

namespace {

// Reports a message record of the worker outside any loop.
void report(const PortThreadParam& param, int code, int error = 0)
{
    param.host->portRecord(LogRecord::message(param.portIndex, code, error));
}

bool deviceExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

bool deviceOpenable(const std::string& path)
{
    return ::access(path.c_str(), R_OK | W_OK) == 0;
}

// What the retry wait hears of devices appearing: any device, and the port's own path.
struct Appearances
{
    EventPtr any;
    EventPtr own;
    DeviceSubscription subscription;
    // The folder of the port's path, wherever it is: the watcher looks only where the system
    // makes devices and their links. None when inotify cannot be had.
    std::unique_ptr<DevicePathWatch> folder;
    // The watcher reported the port's path removed.
    std::shared_ptr<std::atomic<bool>> removed;
    // The port's path existed as listening began (and before the port showed that it waits):
    // every change after that is heard.
    bool present = false;
};

bool samePath(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

Appearances listenForDevices(const PortThreadParam& param)
{
    Appearances heard;
    if (!param.retryWait || !param.deviceWatcher) return heard;
    auto any = Event::create(ResetMode::Automatic);
    auto own = Event::create(ResetMode::Automatic);
    if (!any || !own) return heard;
    heard.any = *any;
    heard.own = *own;
    heard.removed = std::make_shared<std::atomic<bool>>(false);
    const std::string path = param.commSet->devicePathOf(param.portIndex).toStdString();
    heard.subscription = DeviceSubscription(param.deviceWatcher, [any = heard.any, own = heard.own,
                                                                  removed = heard.removed,
                                                                  path](const DeviceEvent& event) {
        if (event.kind != DeviceEvent::Kind::Appeared) {
            if (event.path == path) removed->store(true);
            return;
        }
        any->set();
        if (samePath(event.path, path)) own->set();
    });
    heard.folder = DevicePathWatch::create(path);
    heard.present = deviceExists(path);
    return heard;
}

// How a retry wait ended.
struct WaitEnd
{
    bool goOn = false;    // the connection goes on
    bool stopped = false; // a stop request ended it
    // The port's device was missing at some time since the last open: the open that follows
    // is a reattach, to a device that is new to the system.
    bool reattach = false;
};

// The retry wait on the stop event.
//
// A device that appears ends the wait when it is the port's (at its path, or the remembered
// device under another name); so does the port's device being there as the wait begins when it
// was missing at the last open (it came in between). When it was there as the wait began (the
// connection ended by a rule, or the device did not answer), the wait is a pause, and only the
// port's own path appearing again (udev giving it its group, say) ends it early, or, once that
// path is gone, the remembered device appearing under another name: an unplugged adapter's
// node may still be there for a moment after its read failed. The path's folder is watched as
// well, so that a link made anywhere ends the wait once the user may open it: a node that
// udev has not given its group yet is waited for until its mode or owner changes.
WaitEnd retryWait(const PortThreadParam& param, Appearances& heard)
{
    WaitEnd end;
    auto stop = openNamedEvent(stopEventName(param.instance, param.portIndex), ResetMode::Manual);
    if (!stop) {
        report(param, StatusRetryWaitError, stop.error().errnoValue);
        return end;
    }
    const auto period = std::chrono::milliseconds(std::max(param.settings().retryPeriod, 0));
    const std::string path = param.commSet->devicePathOf(param.portIndex).toStdString();
    const auto deadline = std::chrono::steady_clock::now() + period;
    const bool present = heard.any && heard.present;
    end.reattach = param.deviceWasMissing || !(heard.any ? heard.present : deviceExists(path));
    // Leaving to open: what the wait heard of the path going counts as well.
    const auto goOn = [&] {
        if (heard.folder && heard.folder->take().removed) end.reattach = true;
        if (heard.removed && heard.removed->load()) end.reattach = true;
        end.goOn = true;
        return end;
    };
    if (present && param.deviceWasMissing) return goOn();
    std::vector<Waitable> entries{Waitable(**stop)};
    std::optional<std::size_t> folderIndex;
    if (heard.any) {
        entries.push_back(heard.own);
        if (heard.folder) {
            folderIndex = entries.size();
            entries.push_back(heard.folder->waitable());
        }
        entries.push_back(heard.any);
    }
    for (;;) {
        // Rounded up: the wait is never shorter than the retry period.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return goOn();
        auto signalled = waitForAny(entries, left);
        if (!signalled) {
            report(param, StatusRetryWaitError, signalled.error().errnoValue);
            return end;
        }
        if (signalled->timedOut()) return goOn();
        const std::size_t index = *signalled->index;
        if (index == 0) {
            report(param, StatusStopped);
            end.stopped = true;
            return end;
        }
        if (index == folderIndex) {
            const auto changes = heard.folder->take();
            if (changes.removed) end.reattach = true;
            if (changes.appeared && deviceOpenable(path)) return goOn();
            continue;
        }
        const bool there = deviceExists(path);
        if (!there) end.reattach = true;
        // A device came: go on when it is this port's (another one's coming changes nothing).
        if (index == 1 && there) return goOn();
        if (present && there) continue; // a pause: the device is still there
        if (deviceExists(retryDevicePath(path, param))) return goOn();
    }
}

// Configuration steps after the open: line settings, lines off, queue sizes, purge (of the
// output queue alone on a reattach). Reports the failing step and returns false; the caller
// closes the device.
bool configure(SerialDevice& device, const PortThreadParam& param, bool reattach)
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
    // A reattach keeps what the device sent before the open. A pseudo-terminal holds the bytes
    // written on its master while no slave is open (taken in by the slave's termios as they
    // come, up to some 20 KiB, then the master's writes block) and hands them to the next
    // open; the tty of a USB adapter plugged in again is a new device that starts empty, as
    // nothing reads the adapter before the open. A user's start begins with empty queues.
    const unsigned purge = reattach ? PurgeAll & ~unsigned(PurgeRxClear) : PurgeAll;
    if (auto purged = device.purge(purge); !purged) {
        report(param, StatusPurgeError, purged.error().errnoValue);
        return false;
    }
    return true;
}

// Opens and configures the device and runs the port's loop. Returns the loop's result, or a
// failure value (2) when the device could not be made ready.
int runConnection(const PortThreadParam& param, const std::string& path, bool reattach)
{
    const PortSettings& settings = param.settings();
    auto device = openSerialDevice(path);
    if (!device) {
        report(param, StatusOpenError, device.error().errnoValue);
        return 2;
    }
    if (param.remembered)
        if (auto identity = identifyDevice(path, param.scanRoots))
            param.remembered->set(std::move(*identity));
    if (!configure(**device, param, reattach)) return 2;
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
    // Listening starts before the state is shown, so that a device plugged in as soon as the
    // port shows that it waits is not missed.
    Appearances heard = listenForDevices(param);
    host.portState(port, StateWaiting);
    WaitEnd waited;
    waited.goOn = true;
    if (param.retryWait) waited = retryWait(param, heard);
    heard.subscription.reset();
    heard.folder.reset();
    bool stopped = waited.stopped;
    if (waited.goOn) {
        const std::string setPath = param.commSet->devicePathOf(port).toStdString();
        std::string note;
        const std::string path = param.retryWait ? retryDevicePath(setPath, param, &note) : setPath;
        param.host->portRecord(
            LogRecord::message(port, StatusStarted, 0, note.empty() ? nullptr : note.c_str()));
        host.portState(port, StateConnected);
        host.portLine(port, LineOpened, 0, nullptr);
        stopped = runConnection(param, path, waited.reattach) == 1;
        host.portLine(port, LineClosed, 0, nullptr);
    }
    if (!stopped) report(param, StatusEnded);
    host.portState(port, StateEnded);
    return 0;
}

std::string retryDevicePath(const std::string& path, const PortThreadParam& param,
                            std::string* note)
{
    if (!param.remembered || deviceExists(path)) return path;
    const auto identity = param.remembered->get();
    if (!identity) return path;
    const auto other = findSameDevice(*identity, param.scanRoots);
    if (!other) return path;
    if (note)
        *note = "device " + *other + " (" + path + " is gone; the same device " +
                identityText(*identity) + ")";
    return *other;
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
