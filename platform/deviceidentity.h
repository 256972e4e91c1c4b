#pragma once
// Who a USB serial device is, beyond the name the kernel gave it this time: vendor, product and
// serial number, and its stable link under /dev/serial/by-id. A port remembers the identity of
// the device it opened, so that it can find the same adapter again when it comes back under
// another name (/dev/ttyUSB0 becoming /dev/ttyUSB1).

#include "platform/portlist.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace quellmar {

struct DeviceIdentity
{
    std::string path; // the path it was opened by
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialNumber; // empty when the device has none
    std::string byIdPath;     // empty when it has no link

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// The identity of the USB device that `path` names (a node under the roots' /dev, or one of
// its /dev/serial/by-id links); nullopt when it is not a USB serial device the scan knows.
std::optional<DeviceIdentity> identifyDevice(const std::string& path, const PortScanRoots& roots);

// The path of the one device of `identity` that is not at `identity.path`: nullopt when the
// identity has no serial number (two adapters of one model could not be told apart), when no
// device matches, and when more than one does.
std::optional<std::string> findSameDevice(const DeviceIdentity& identity,
                                          const PortScanRoots& roots);

// "0403:6001 serial A50285BI" (without the serial part when there is none).
std::string identityText(const DeviceIdentity& identity);

// A port's memory of the device it opened last; shared by the port's successive workers.
class RememberedDevice
{
public:
    std::optional<DeviceIdentity> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_identity;
    }
    void set(DeviceIdentity identity)
    {
        std::lock_guard lock(m_mutex);
        m_identity = std::move(identity);
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_identity.reset();
    }

private:
    mutable std::mutex m_mutex;
    std::optional<DeviceIdentity> m_identity;
};

} // namespace quellmar
