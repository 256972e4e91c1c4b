/*
 * Ties a serial path to its USB vendor, product and serial number by way of the port scan. It then
 * uses that identity to find the same adapter again when it shows up under another path.
 */
#include "platform/deviceidentity.h"

#include <cstdio>
#include <filesystem>

namespace quellmar {

namespace fs = std::filesystem;

namespace {

bool samePath(const std::string& a, const std::string& b)
{
    // An empty path never matches anything, not even another empty path.
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code ec;
    // Asks the filesystem whether both name one file, so a by-id link matches its /dev node. An
    // error, such as a missing path, counts as different.
    return fs::equivalent(a, b, ec);
}

} // namespace

std::optional<DeviceIdentity> identifyDevice(const std::string& path, const PortScanRoots& roots)
{
    for (const PortInfo& port : listSerialPorts(roots)) {
        if (!port.usbVendorId || !port.usbProductId) continue;
        // The plain string comparisons run first, and the filesystem check is made only when both
        // of them fail.
        if (port.path != path && port.byIdPath != path && !samePath(port.path, path)) continue;
        return DeviceIdentity{path, *port.usbVendorId, *port.usbProductId, port.serialNumber,
                              port.byIdPath};
    }
    return std::nullopt;
}

std::optional<std::string> findSameDevice(const DeviceIdentity& identity,
                                          const PortScanRoots& roots)
{
    if (identity.serialNumber.empty()) return std::nullopt;
    std::optional<std::string> found;
    for (const PortInfo& port : listSerialPorts(roots)) {
        // A port whose optional USB ids are empty compares unequal here and is skipped.
        if (port.usbVendorId != identity.vendorId || port.usbProductId != identity.productId ||
            port.serialNumber != identity.serialNumber)
            continue;
        // The device still at its old path is not the new place being looked for.
        if (port.path == identity.path || port.byIdPath == identity.path) continue;
        if (found) return std::nullopt; // two of them: no telling which
        found = port.path;
    }
    return found;
}

std::string identityText(const DeviceIdentity& identity)
{
    char ids[16];
    // The %04x format pads to four digits, so vendor 0x403 is written as 0403.
    std::snprintf(ids, sizeof ids, "%04x:%04x", unsigned(identity.vendorId),
                  unsigned(identity.productId));
    std::string text = ids;
    if (!identity.serialNumber.empty()) text += " serial " + identity.serialNumber;
    return text;
}

} // namespace quellmar
