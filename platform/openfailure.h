#pragma once
// Why a serial device could not be opened, told so that a user can fix it: whose group the
// device belongs to, which program holds it, which devices exist instead.

#include "platform/portlist.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace quellmar {

struct DeviceHolder
{
    pid_t pid = 0;
    std::string command; // the process's command name, empty when it cannot be read
    friend bool operator==(const DeviceHolder&, const DeviceHolder&) = default;
};

// The processes that have the device `path` open, found through the links of <procDir>/*/fd.
// Processes whose descriptors cannot be read (another user's, without privilege) are missed.
std::vector<DeviceHolder> findDeviceHolders(const std::string& path,
                                            const std::string& procDir = "/proc");

// `text` with its control characters (C0, DEL and the C1 controls of UTF-8) and the bytes that
// are no UTF-8 shown as \xNN: a path as a message may show it on a terminal, every byte told.
std::string escapeControlBytes(const std::string& text);

// The first line of an open failure's explanation: "cannot open PATH: " (control characters
// escaped) and the system's error text; for ENOTTY, whose text ("Inappropriate ioctl for
// device") names no cause, what the path is instead of a serial device ("it is a FIFO, not a
// serial device", "it is a regular file, ...", "it is a character device that is not a
// terminal, ...").
std::string openFailureSummary(const std::string& path, int errnoValue);

// The explanation of an open failure of `path` with `errnoValue`. The first line is
// openFailureSummary; for a path that is no serial device that is all. The following lines, each
// indented by two spaces, say what was found and how to fix it:
// - EACCES, EPERM: the device's owning group and mode, whether the user is in that group, and
//   "sudo usermod -aG GROUP $USER, then log in again" when not; when the group may not read
//   and write the device, or it is root's, the udev rule that would give a group access;
// - EBUSY: the processes that hold it, or that another program holds it;
// - ENOENT, ENODEV, ENXIO: that the device does not exist, and the devices that do.
std::string explainOpenFailure(const std::string& path, int errnoValue,
                               const PortScanRoots& roots = {},
                               const std::string& procDir = "/proc");

} // namespace quellmar
