#pragma once
// The port doctor: why a serial device cannot be opened, or opens but misbehaves, told with the
// command that fixes each finding. It looks at the device file (owner, group, mode) against the
// user's groups and the groups of this login, the processes that hold or have locked it,
// ModemManager and brltty, the driver and USB identity, the FTDI latency timer, and whether the
// kernel keeps the baud rates asked for.
//
// It changes nothing: it reads files, and opens the device (non-blocking, no controlling tty)
// only when the user may, to set a rate, read it back and put the old settings back. Every step
// is bounded; what it could not read is a finding of its own.
//
// Everything it reads lies below one root directory ("/" normally): tests lay out a /sys,
// /proc, /dev, /etc and /run of their own there.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quellmar {

enum class FindingLevel {
    Ok,       // checked and fine
    Info,     // what the device is
    Advice,   // works, but could work better
    Warning,  // may get in the way
    Blocking, // the device cannot be opened or configured until it is fixed
    Unknown,  // could not be checked
};

struct Finding
{
    std::string id; // stable name of the check and its outcome: "access.stale-login"
    FindingLevel level = FindingLevel::Info;
    std::string text;
    std::string fix; // the command (or step) that fixes it; empty when nothing is to be done
};

struct DeviceDiagnosis
{
    std::string path; // as the user named it, bytes as they were given
    std::vector<Finding> findings;
    // The device was opened and looked at (or is the program's own null-modem cable): only
    // then can it be said to be usable.
    bool examined = false;
    bool blocked() const;
    bool usable() const { return examined && !blocked(); }
};

struct DoctorReport
{
    std::vector<DeviceDiagnosis> devices;
    std::vector<Finding> machine; // not tied to a device node (a claimed adapter has none)
    // A finding blocks a device or the machine.
    bool blocked() const;
    // Every device named can be used: examined, and nothing blocks it or the machine.
    bool allUsable() const;
};

struct DoctorOptions
{
    // Where /sys, /proc, /dev, /etc and /run are read; "/" but for tests.
    std::string root = "/";
    // The rates set and read back; a rate the kernel does not keep blocks when the user asked
    // for it, and is advice for the rates checked by default.
    std::vector<std::uint32_t> baudRates;
    // The longest a device may take to open and answer before the doctor gives up on it.
    std::chrono::milliseconds probeLimit{2000};
};

// The root of the tests' fixtures: the option's own, else QUELLMAR_DOCTOR_ROOT, else "/".
std::string doctorRootFromEnvironment();

// Examines the named devices (paths as the user gives them, relative to the root's /dev when
// they start with /dev), or every serial device under the root when `devices` is empty.
DoctorReport diagnoseDevices(const std::vector<std::string>& devices,
                             const DoctorOptions& options = {});

// The report as text, one block per device, each finding on a line with its level and its fix
// on the next. A device "can be used" only when it was examined and nothing blocks it; control
// characters and bytes that are no UTF-8 (in a path, a process's name) are shown as \xNN.
std::string doctorReportText(const DoctorReport& report);

const char* findingLevelName(FindingLevel level);

} // namespace quellmar
