#pragma once
// The serial devices of the machine, as the port list of the command line shows them: the tty
// devices under /dev with the facts sysfs knows about them, and the two ends of the virtual
// null-modem cable.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quellmar {

struct PortInfo
{
    std::string path;        // "/dev/ttyUSB0", "null-modem:A"
    std::string description; // "FT232R USB UART (ftdi_sio)", "16550A serial port (serial8250)"
    std::string driver;      // the kernel driver's name, empty when unknown
    std::optional<std::uint16_t> usbVendorId;
    std::optional<std::uint16_t> usbProductId;
    std::string serialNumber; // USB serial number, empty when unknown
    std::string byIdPath;     // the stable link under /dev/serial/by-id, empty when none

    friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

// The UART type that TIOCGSERIAL reports for a device, nullopt when it cannot be opened or asked.
std::optional<int> uartTypeOfDevice(const std::string& devicePath);

// Where the scan looks; tests point both at a tree of their own.
struct PortScanRoots
{
    std::string devDir = "/dev";
    std::string sysClassTtyDir = "/sys/class/tty";
    // The UART type of a ttyS device whose sysfs has no "type" file (TIOCGSERIAL); nullopt when
    // it cannot be told. Type 0 (unknown) means the port has no hardware.
    std::function<std::optional<int>(const std::string& devicePath)> uartType = uartTypeOfDevice;
};

// The serial devices found, sorted by path: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*,
// /dev/ttyAMA* and whatever /dev/serial/by-id links to. A ttyS device whose UART type is
// unknown (no hardware behind it) is left out. The two null-modem ends come last.
std::vector<PortInfo> listSerialPorts(const PortScanRoots& roots = {});

// One line of the port list: path, description, "VID:PID" and serial number when known, and the
// by-id link, separated by TABs; unknown fields are "-".
std::string portListLine(const PortInfo& port);

} // namespace quellmar
