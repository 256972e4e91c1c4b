/*
 * Builds the port list from a dev directory and a sysfs tty class directory, both taken from
 * PortScanRoots so a test tree can stand in for them. listSerialPorts gathers tty names with known
 * prefixes, adds the targets of /dev/serial/by-id links, and sorts the names. describeTty
 * describes each name: the driver comes from a walk up from its sysfs device, the USB facts from
 * the nearest directory upward that has an idVendor file, and the UART type for ttyS. The two
 * null-modem ends are appended last, and portListLine turns one entry into a TAB-separated line.
 */
#include "platform/portlist.h"

#include "platform/nullmodem.h"
#include "platform/uniquefd.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

namespace quellmar {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kTtyPrefixes = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA"};
// serial8250 and its kin hang their ports below two devices of this bus; the driver of interest
// is the one of the device above them.
constexpr std::string_view kSerialBaseBus = "/bus/serial-base/";
constexpr int kMaxParentSteps = 4;

bool hasTtyPrefix(std::string_view name)
{
    return std::any_of(kTtyPrefixes.begin(), kTtyPrefixes.end(), [&](std::string_view prefix) {
        // The name must be longer than the prefix, so a bare "ttyS" is skipped while "ttyS0"
        // matches.
        return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
    });
}

// The first line of a small sysfs file, without the line end; empty when it cannot be read.
std::string readFirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // Removes trailing CR and spaces, so a padded sysfs string such as "FT232R USB UART " comes
    // back without its trailing space.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::optional<std::uint16_t> readHex16(const fs::path& file)
{
    const std::string text = readFirstLine(file);
    // At most four hex digits, so the value always fits 16 bits: "ffff" gives 65535, while "10000"
    // or "0x1" gives nullopt.
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    return std::uint16_t(std::strtoul(text.c_str(), nullptr, 16));
}

std::string driverOf(const fs::path& sysDevice)
{
    std::error_code ec;
    fs::path dir = sysDevice;
    // Looks at no more than four levels, the device itself first. A level without a driver link,
    // or with a link into the serial-base bus, moves on to the parent. Empty is returned when no
    // level qualifies.
    for (int step = 0; step < kMaxParentSteps && !dir.empty(); ++step) {
        const fs::path link = fs::read_symlink(dir / "driver", ec);
        if (!ec && link.string().find(kSerialBaseBus) == std::string::npos)
            return link.filename().string();
        dir = dir.parent_path();
    }
    return {};
}

// The USB device above a tty's device: the first directory upwards that has an idVendor.
std::optional<fs::path> usbDeviceOf(const fs::path& sysDevice)
{
    std::error_code ec;
    fs::path dir = sysDevice;
    for (int step = 0; step < kMaxParentSteps && !dir.empty(); ++step) {
        // An error from exists counts as absent, and the walk stops after four levels.
        if (fs::exists(dir / "idVendor", ec)) return dir;
        dir = dir.parent_path();
    }
    return std::nullopt;
}

std::string uartTypeName(int type)
{
    switch (type) {
    case PORT_8250:
        return "8250";
    case PORT_16450:
        return "16450";
    case PORT_16550:
        return "16550";
    case PORT_16550A:
        return "16550A";
    default:
        // Any other value is shown as a number, such as "type 4".
        return "type " + std::to_string(type);
    }
}

void addUsbFacts(PortInfo& info, const fs::path& usbDevice)
{
    info.usbVendorId = readHex16(usbDevice / "idVendor");
    info.usbProductId = readHex16(usbDevice / "idProduct");
    info.serialNumber = readFirstLine(usbDevice / "serial");
    const std::string product = readFirstLine(usbDevice / "product");
    const std::string maker = readFirstLine(usbDevice / "manufacturer");
    // The product string is preferred, then the manufacturer with a suffix, then a generic text. A
    // sysfs file that is missing leaves the id nullopt or the string empty.
    if (!product.empty())
        info.description = product;
    else if (!maker.empty())
        info.description = maker + " USB serial device";
    else
        info.description = "USB serial device";
}

// Describes the tty `name`; nullopt for a ttyS device without hardware.
std::optional<PortInfo> describeTty(const std::string& name, const PortScanRoots& roots)
{
    PortInfo info;
    info.path = (fs::path(roots.devDir) / name).string();
    std::error_code ec;
    // Fails for ttys without a device link. The driver then stays empty and the USB lookup below
    // is skipped.
    const fs::path sysDevice = fs::canonical(fs::path(roots.sysClassTtyDir) / name / "device", ec);
    if (!ec) info.driver = driverOf(sysDevice);

    std::optional<int> uart;
    if (name.rfind("ttyS", 0) == 0) {
        // The sysfs type file is used first. Only without it does the callback open the device. If
        // both fail, uart stays nullopt and the port is kept.
        const std::string typeText = readFirstLine(fs::path(roots.sysClassTtyDir) / name / "type");
        if (!typeText.empty())
            uart = std::atoi(typeText.c_str());
        else if (roots.uartType)
            uart = roots.uartType(info.path);
        // Text that atoi cannot read yields 0, the unknown type, so such a port is dropped as
        // well.
        if (uart && *uart == PORT_UNKNOWN) return std::nullopt;
    }

    // A USB ancestor takes precedence over the UART type for the description.
    if (const auto usb = ec ? std::nullopt : usbDeviceOf(sysDevice))
        addUsbFacts(info, *usb);
    else if (uart)
        info.description = "serial port, UART " + uartTypeName(*uart);
    else
        info.description = "serial port";
    // For example "FT232R USB UART" with driver ftdi_sio becomes "FT232R USB UART (ftdi_sio)".
    if (!info.driver.empty()) info.description += " (" + info.driver + ")";
    return info;
}

// The tty names under /dev/serial/by-id, each with its link.
std::map<std::string, std::string> byIdLinks(const PortScanRoots& roots)
{
    std::map<std::string, std::string> links;
    std::error_code ec;
    const fs::path dir = fs::path(roots.devDir) / "serial" / "by-id";
    // A missing by-id directory sets ec and yields no entries.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code linkEc;
        const fs::path target = fs::canonical(entry.path(), linkEc);
        // Broken links are skipped. The key is only the target's file name, and it is later
        // described under devDir.
        if (linkEc) continue;
        const std::string name = target.filename().string();
        auto& link = links[name];
        // When several links name the same tty, the lexicographically smallest path wins, so the
        // result does not depend on directory order.
        if (link.empty() || entry.path().string() < link) link = entry.path().string();
    }
    return links;
}

} // namespace

std::optional<int> uartTypeOfDevice(const std::string& devicePath)
{
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const UniqueFd fd(::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) return std::nullopt;
    serial_struct serial{};
    if (::ioctl(fd.get(), TIOCGSERIAL, &serial) < 0) return std::nullopt;
    return serial.type;
}

std::vector<PortInfo> listSerialPorts(const PortScanRoots& roots)
{
    std::map<std::string, std::string> links = byIdLinks(roots);
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(roots.devDir, ec)) {
        const std::string name = entry.path().filename().string();
        // Names with other prefixes are kept when a by-id link points at them.
        if (hasTtyPrefix(name) || links.count(name)) names.push_back(name);
    }
    // By-id targets that were not listed in devDir are still added.
    for (const auto& [name, link] : links)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    // The order is plain string order: ttyACM0 comes before ttyS0, and ttyS10 before ttyS2.
    std::sort(names.begin(), names.end());

    std::vector<PortInfo> ports;
    for (const std::string& name : names) {
        auto info = describeTty(name, roots);
        // Drops ttyS ports whose UART type is unknown.
        if (!info) continue;
        if (const auto link = links.find(name); link != links.end()) info->byIdPath = link->second;
        ports.push_back(std::move(*info));
    }
    // The null-modem ends are appended after sorting, so the list is never empty and ends with A
    // then B.
    ports.push_back({kNullModemPathA,
                     "virtual null-modem cable, end A (to null-modem:B)",
                     {},
                     std::nullopt,
                     std::nullopt,
                     {},
                     {}});
    ports.push_back({kNullModemPathB,
                     "virtual null-modem cable, end B (to null-modem:A)",
                     {},
                     std::nullopt,
                     std::nullopt,
                     {},
                     {}});
    return ports;
}

std::string portListLine(const PortInfo& port)
{
    const auto orDash = [](const std::string& text) { return text.empty() ? "-" : text; };
    std::string ids = "-";
    // The ids are shown only when both are known. The format is lowercase and zero-padded, so
    // vendor 0x403 and product 0x6001 give "0403:6001", which fits the 16-byte buffer.
    if (port.usbVendorId && port.usbProductId) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04x:%04x", unsigned(*port.usbVendorId),
                      unsigned(*port.usbProductId));
        ids = buffer;
    }
    return port.path + '\t' + orDash(port.description) + '\t' + ids + '\t' +
           orDash(port.serialNumber) + '\t' + orDash(port.byIdPath);
}

} // namespace quellmar
