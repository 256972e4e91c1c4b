/*
 * Builds the text that tells a user why a serial device would not open. explainOpenFailure starts
 * with openFailureSummary, which names what the path is when an open fails with ENOTTY; for other
 * failures it adds lines chosen by the errno. The permission lines compare the device's group and
 * mode with the process's groups and the group database, the busy lines name the processes
 * findDeviceHolders finds through the fd links under the proc directory, and the missing-device
 * lines list the ports that exist. Each added line starts with kIndent, and paths in the summary
 * pass through escapeControlBytes so that stray control bytes cannot act on a terminal.
 */
#include "platform/openfailure.h"

#include "platform/nullmodem.h"
#include "platform/regularfile.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace quellmar {

namespace fs = std::filesystem;

namespace {

// Each added line starts with a newline and two spaces.
constexpr const char* kIndent = "\n  ";

bool sameFile(const struct stat& a, const struct stat& b)
{
    // Device nodes match by type and device number, so a second node or a link for the same device
    // counts as the same file; other files match by device and inode.
    if (S_ISCHR(a.st_mode) || S_ISBLK(a.st_mode))
        return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string modeText(mode_t mode)
{
    // An ls-style mode: the type letter (only c and d are told) and nine permission bits, for
    // example a character device with mode 0660 gives "crw-rw----".
    char text[11] = "----------";
    if (S_ISCHR(mode)) text[0] = 'c';
    if (S_ISDIR(mode)) text[0] = 'd';
    const mode_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                            S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    for (int i = 0; i < 9; ++i)
        if (mode & bits[i]) text[i + 1] = "rwx"[i % 3];
    return text;
}

std::string userName()
{
    if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
    return "uid " + std::to_string(::geteuid());
}

// The groups of the running process, which are fixed when the session starts; they can differ from
// what the group database says now.
bool processHasGroup(gid_t gid)
{
    if (::getegid() == gid) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // The list may have changed since the count was taken, so only the first `got` entries are
    // searched.
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// True when the group database lists the user as a member (or as its primary group).
bool groupListsUser(const group& gr)
{
    // The database may list the user even when the running process lacks the group, which tells
    // apart "added, but the session is older" from "not a member".
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw) return false;
    if (pw->pw_gid == gr.gr_gid) return true;
    for (char** member = gr.gr_mem; member && *member; ++member)
        if (std::strcmp(*member, pw->pw_name) == 0) return true;
    return false;
}

// The udev rule that gives the group "dialout" access to the device behind `path`.
std::string udevAdvice(const std::string& path)
{
    std::error_code ec;
    // Resolving links gives the kernel's own name for the node, which a KERNEL match needs; when
    // that fails the given name is used.
    const fs::path real = fs::canonical(path, ec);
    const std::string kernelName = (ec ? fs::path(path) : real).filename().string();
    return kIndent +
           std::string("Fix: let a group have it with a udev rule, for example the line") +
           kIndent + "  SUBSYSTEM==\"tty\", KERNEL==\"" + kernelName +
           "\", GROUP=\"dialout\", MODE=\"0660\"" + kIndent +
           "in /etc/udev/rules.d/60-quellmar.rules, then: sudo udevadm control --reload && " +
           "sudo udevadm trigger; and join that group: sudo usermod -aG dialout $USER, then " +
           "log in again.";
}

std::string explainPermission(const std::string& path)
{
    struct stat st
    {
    };
    // When stat fails, nothing is added and only the summary is shown.
    if (::stat(path.c_str(), &st) < 0) return {};
    const group* gr = ::getgrgid(st.st_gid);
    const std::string groupName = gr ? gr->gr_name : "gid " + std::to_string(st.st_gid);
    const std::string user = userName();
    std::string text = kIndent + escapeControlBytes(path) + " belongs to the group \"" + groupName +
                       "\" (" + modeText(st.st_mode) + ").";
    // Both read and write group bits are needed; a device with mode 0640 fails this test.
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Joining a group helps only when that group may read and write the device, and joining
    // the group root gives far more than a serial port.
    if (!groupMayUse || st.st_gid == 0) {
        text += kIndent +
                std::string(st.st_gid == 0 ? "Only root may use it"
                                           : "The group may not read and write it") +
                "; joining the group \"" + groupName + "\" does not help" +
                (st.st_gid == 0 ? " and would be unsafe." : ".");
        return text + udevAdvice(path);
    }
    // The process already has the group, so the lines only state it and offer no fix.
    if (processHasGroup(st.st_gid))
        return text + kIndent + "User \"" + user + "\" is in that group.";
    // Checked before the plain "not in that group" case, whose usermod advice would not help a
    // user who is already listed.
    if (gr && groupListsUser(*gr))
        return text + kIndent + "User \"" + user +
               "\" was added to that group, but this session started before." + kIndent +
               "Fix: log out and in again (or run: newgrp " + groupName + ").";
    return text + kIndent + "User \"" + user + "\" is not in that group." + kIndent +
           "Fix: sudo usermod -aG " + groupName + " $USER, then log in again.";
}

std::string explainBusy(const std::string& path, const std::string& procDir)
{
    // A null-modem end is held inside this process, so no process search is made.
    if (nullModemEndOf(path))
        return kIndent + std::string("Each end of the virtual cable can be open once; the other "
                                     "port of this run uses it already.");
    const auto holders = findDeviceHolders(path, procDir);
    if (holders.empty())
        return kIndent +
               std::string("Another program holds it (it could not be found which: "
                           "try sudo fuser -v ") +
               escapeControlBytes(path) + ").";
    std::string text;
    for (const DeviceHolder& holder : holders) {
        // A holder with this process's own pid means the device is open here already.
        const bool self = holder.pid == ::getpid();
        text += kIndent + std::string("Held by process ") + std::to_string(holder.pid) + " (" +
                (holder.command.empty() ? "?" : holder.command) + ")" +
                (self ? ", this program itself: is the device named for both ports?" : ".");
    }
    return text;
}

std::string explainMissing(const std::string& path, const PortScanRoots& roots)
{
    struct stat st
    {
    };
    // stat succeeding means the device node exists, which tells a node with no hardware behind it
    // apart from a missing one.
    std::string text = kIndent + std::string(::stat(path.c_str(), &st) == 0
                                                 ? "The device file exists, but no hardware "
                                                   "answers behind it."
                                                 : "The device does not exist.");
    text += kIndent + std::string("Serial devices here:");
    for (const PortInfo& port : listSerialPorts(roots))
        text += kIndent + std::string("  ") + port.path + "  " + port.description;
    return text;
}

// What `path` is, after an open failed with ENOTTY (the system's "Inappropriate ioctl for
// device", which names no cause): "a FIFO", "a regular file", "a character device that is not
// a terminal", ...; empty for other failures, which say what went wrong themselves.
std::string notSerialKind(const std::string& path, int errnoValue)
{
    struct stat st
    {
    };
    // Empty for every errno but ENOTTY, and when stat fails, so the caller falls back to the
    // system's error text.
    if (errnoValue != ENOTTY || ::stat(path.c_str(), &st) != 0) return {};
    if (S_ISCHR(st.st_mode)) return "a character device that is not a terminal";
    if (S_ISREG(st.st_mode)) return "a regular file";
    return fileKindName(st.st_mode).toStdString();
}

} // namespace

std::string openFailureSummary(const std::string& path, int errnoValue)
{
    const std::string shown = escapeControlBytes(path);
    if (const std::string kind = notSerialKind(path, errnoValue); !kind.empty())
        return "cannot open " + shown + ": it is " + kind + ", not a serial device";
    return "cannot open " + shown + ": " + std::strerror(errnoValue);
}

// Walks the bytes: ASCII controls and DEL become \xNN, a well-formed UTF-8 sequence is copied as
// it is, except a C1 control whose two bytes are both escaped, and any byte that does not start a
// well-formed sequence is escaped alone, the scan going on at the next byte.
std::string escapeControlBytes(const std::string& text)
{
    std::string out;
    const auto escape = [&out](unsigned char byte) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(byte));
        out += escaped;
    };
    const auto byteAt = [&text](std::size_t i) {
        // Reads past the end give 0, which fails every continuation check, so a sequence cut off
        // at the end counts as invalid.
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned byte = byteAt(i);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                escape(static_cast<unsigned char>(byte));
            else
                out += char(byte);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length by the lead byte, and the range of its second byte that
        // keeps out overlong forms, surrogates and code points above U+10FFFF.
        const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                                  : 0;
        // E0 needs a second byte of A0..BF (no overlong form), ED one of 80..9F (no surrogates),
        // F0 one of 90..BF, F4 one of 80..8F (nothing above U+10FFFF). Lead bytes C0, C1 and
        // F5..FF get length 0 and are escaped.
        const unsigned low = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
        const unsigned high = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
        bool valid = length > 0 && byteAt(i + 1) >= low && byteAt(i + 1) <= high;
        for (std::size_t k = 2; valid && k < length; ++k)
            valid = (byteAt(i + k) & 0xC0) == 0x80;
        if (!valid) {
            escape(static_cast<unsigned char>(byte)); // no UTF-8: the byte as it is
            ++i;
            continue;
        }
        // U+0080..U+009F: the C1 controls, which a terminal acts on as well.
        const bool c1 = byte == 0xC2 && byteAt(i + 1) <= 0x9F;
        for (std::size_t k = 0; k < length; ++k) {
            if (c1)
                escape(static_cast<unsigned char>(byteAt(i + k)));
            else
                out += text[i + k];
        }
        i += length;
    }
    return out;
}

std::vector<DeviceHolder> findDeviceHolders(const std::string& path, const std::string& procDir)
{
    std::vector<DeviceHolder> holders;
    struct stat device
    {
    };
    if (::stat(path.c_str(), &device) < 0) return holders;
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator(procDir, ec)) {
        const std::string name = proc.path().filename().string();
        // Only all-digit names in the proc directory are processes.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::error_code fdEc;
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fdEc)) {
            struct stat target
            {
            };
            // stat follows the fd link to the open file itself.
            if (::stat(fd.path().c_str(), &target) == 0 && sameFile(device, target)) {
                std::ifstream comm(proc.path() / "comm");
                DeviceHolder holder{pid_t(std::stol(name)), {}};
                std::getline(comm, holder.command);
                holders.push_back(std::move(holder));
                // Each process is listed once, however many descriptors it has on the device.
                break;
            }
        }
    }
    // Sorted by pid so that the message lists the holders in a fixed order.
    std::sort(holders.begin(), holders.end(),
              [](const DeviceHolder& a, const DeviceHolder& b) { return a.pid < b.pid; });
    return holders;
}

std::string explainOpenFailure(const std::string& path, int errnoValue, const PortScanRoots& roots,
                               const std::string& procDir)
{
    std::string text = openFailureSummary(path, errnoValue);
    // A path that is no serial device gets the summary alone, whatever the errno.
    if (!notSerialKind(path, errnoValue).empty()) return text;
    switch (errnoValue) {
    case EACCES:
    case EPERM:
        return text + explainPermission(path);
    case EBUSY:
        return text + explainBusy(path, procDir);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return text + explainMissing(path, roots);
    // Other errors add nothing to the summary.
    default:
        return text;
    }
}

} // namespace quellmar
