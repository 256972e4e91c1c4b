#pragma once
// The worker of one running port: opens and configures the serial device, runs the port's
// loop and reports everything to its PortHost. One worker thread per running port.

#include "engine/porthost.h"
#include "engine/randomrewriter.h"
#include "engine/senddata.h"
#include "platform/deviceidentity.h"
#include "platform/devicewatcher.h"
#include "platform/eventnames.h"
#include "platform/serialdevice.h"
#include "settings/commset.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quellmar {

struct PortThreadParam;

// A loop that replaces the standard loop (the script loop, the extension loop). It gets the
// configured device and owns it from then on; it returns 1 after a stop request and any other
// value when the connection ended otherwise.
using PortLoopRunner = std::function<int(SerialDevicePtr device, const PortThreadParam& param)>;

// Everything a worker reads. The router fills one per start and the worker keeps its own copy,
// so the router may fill the block again for a restart while the old worker finishes.
struct PortThreadParam
{
    int portIndex = -1;                     // 0 or 1 while a worker of the port runs; -1 when idle
    PortHost* host = nullptr;               // receiver of the worker's reports
    bool retryWait = false;                 // wait retryPeriod on the stop event before opening
    std::shared_ptr<RandomRewriter> random; // the port's generator; none: no rewriting

    std::shared_ptr<const CommSet> commSet; // the set the connection runs with
    InstanceId instance;                    // names of the port's events
    std::shared_ptr<SendData> sendData;     // the send data editor's bytes
    PortLoopRunner scriptLoop;              // runs when scriptMode is on; none: the standard loop
    PortLoopRunner extensionLoop; // runs when extensionMode is on; none: the standard loop

    // Wakes the retry wait when a device appears, so that a replugged device opens at once,
    // and has the wait watch the folder of the port's path as well; none: the wait lasts
    // retryPeriod.
    DeviceWatcherPtr deviceWatcher;
    // The identity of the device the port opened last, kept across restarts; none: not kept.
    std::shared_ptr<RememberedDevice> remembered;
    PortScanRoots scanRoots; // where devices and their identities are looked up
    // The connection before this restart failed because its device did not exist: when it
    // exists as the retry wait begins, it came in between, and the port opens it at once.
    bool deviceWasMissing = false;

    const PortSettings& settings() const { return commSet->ports[std::size_t(portIndex)]; }
};

// The thread procedure. Reports state 0, waits the retry period when asked, reports 20001 and
// state 3, opens and configures the device, runs the loop, then reports the end (20002 unless
// stopped) and state 1. Returns 0.
//
// With a device watcher the retry wait ends early when a device appears and the port's device
// is there (or, for a remembered USB device with a serial number, the same device under another
// name), and when the port's path is made in its folder, wherever that is (a link to a
// pseudo-terminal in a project folder); retryPeriod stays the longest wait. When the set's path
// is gone on a retry and the remembered device is found elsewhere, the port opens that path and
// its 20001 record says so. An open after a wait during which the device was missing is a
// reattach: the bytes the device sent before it are kept, where a user's start discards them.
int SerialPortWorker(const PortThreadParam& param);

// The standard loop on a configured device; closes the device. 1 after a stop request.
int RunStandardLoop(SerialDevicePtr device, const PortThreadParam& param);

// Bit 31 CTS, 30 DSR, 29 RLSD, 27 frame, 26 overrun, 25 parity, 24 break; all else 0.
std::uint32_t LineStatusWord(const LineErrors& errors, const ModemStatus& modem);

// The line settings of a port's fields over what the device reported: baud rate, parity,
// stop bits and data bits by index, and the flow fields when flow control is custom. Empty
// when an index is out of range.
std::optional<LineSettings> portLineSettings(const PortSettings& port, const LineSettings& found);

// The path a retry opens: the set's `path` while it exists, else the one other path of the
// remembered device (when it has a serial number), else `path`. `note` gets the text that
// tells the user about a changed path.
std::string retryDevicePath(const std::string& path, const PortThreadParam& param,
                            std::string* note = nullptr);

} // namespace quellmar
