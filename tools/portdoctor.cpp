/*
 * Finds out whether serial devices can be used and turns the findings into text. diagnoseDevices
 * builds a Doctor, whose constructor reads once, below a root directory, the accounts, the process
 * list, the udev rule files and the serial port list. run then diagnoses each named device, or
 * every listed port except the null-modem ends, and adds findings for the whole machine. diagnose
 * checks a device through stat, subsystem, access, holders, lock files, identity and USB checks,
 * and only then opens it on a detached thread with a time limit, to try baud rates and put the old
 * settings back. Root maps system paths into the tree and back.
 */
#include "tools/portdoctor.h"

#include "platform/custombaud_linux.h"
#include "platform/nullmodem.h"
#include "platform/openfailure.h"
#include "platform/portlist.h"
#include "platform/uniquefd.h"
#include "tools/comreport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace quellmar {

namespace fs = std::filesystem;

namespace {

// The rates tried when the options name none; their failures are then reported as Advice rather
// than Blocking.
constexpr std::uint32_t kDefaultRates[] = {9600, 115200, 250000};
// readText reads at most this many bytes of a file and leaves anything beyond unread.
constexpr std::size_t kMaxFileBytes = 1 << 20; // rule files, status files: never more
constexpr char kNameASerialDevice[] = "name a serial device (quellmar ports lists them)";

// Paths below the root.
class Root
{
public:
    // An empty root means the system itself.
    explicit Root(std::string root) : m_root(root.empty() ? "/" : std::move(root)) {}
    fs::path at(const std::string& absolute) const
    {
        if (m_root == "/") return absolute;
        // relative_path drops the leading '/', so with root "/tmp/t", "/dev/ttyS0" becomes
        // "/tmp/t/dev/ttyS0".
        return fs::path(m_root) / fs::path(absolute).relative_path();
    }
    bool isSystem() const { return m_root == "/"; }
    // The path as the user knows it: the root taken off again.
    std::string shown(const fs::path& path) const
    {
        if (isSystem()) return path.string();
        const std::string text = path.string();
        // A path under the root loses the root prefix: "/tmp/t/dev/ttyS0" gives "dev/ttyS0" after
        // normalizing, and then "/dev/ttyS0". A path not under the root is returned unchanged.
        return text.rfind(m_root, 0) == 0 ? "/" + fs::path(text.substr(m_root.size()))
                                                      .lexically_normal()
                                                      .relative_path()
                                                      .string()
                                          : text;
    }

private:
    std::string m_root;
};

// readText's error for a path that is no regular file: a FIFO or a device would block or
// never end, so it is not read.
constexpr int kNotRegularFile = -1;

std::string errorText(int error)
{
    // The one error code that is not an errno value gets its own text.
    if (error == kNotRegularFile) return "not a regular file; it was not read";
    return std::strerror(error);
}

// A small regular file (sysfs and procfs files are regular); nullopt and the errno, or
// kNotRegularFile, when it cannot be read. A FIFO or a device under the name is never read, so a
// lock file that someone made a FIFO cannot keep the doctor waiting.
std::optional<std::string> readText(const fs::path& path, int* error = nullptr)
{
    const auto failed = [&](int code) {
        if (error) *error = code;
        return std::nullopt;
    };
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, and O_NOCTTY keeps a tty from
    // becoming the controlling terminal. The kind of file is checked with fstat on what was
    // actually opened.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) return failed(errno);
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) < 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) return failed(kNotRegularFile);
    // Reads in a loop, because procfs and sysfs files may come in several short reads.
    std::string text(kMaxFileBytes, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + size, text.size() - size);
        // A read interrupted by a signal is repeated rather than reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failed(errno);
        if (got == 0) break;
        size += std::size_t(got);
    }
    // Shrinks the buffer to the bytes actually read.
    text.resize(size);
    return text;
}

std::string firstLine(const std::string& text)
{
    // Takes the text up to the first '\n' and trims trailing whitespace, as sysfs values end in a
    // newline.
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The text is split on '\n'; a final '\n' gives no empty last line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline yields nothing after a trailing separator, so one empty part is added:
    // "dialout:x:20:" gives four fields, the last one empty, which the group parser needs.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

std::optional<long> parseNumber(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // Leading whitespace is skipped and there must be a digit. Parsing stops at the first
    // non-digit, so "1234\n" gives 1234 and "12ab" gives 12.
    if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return std::nullopt;
    long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        // The limit of 1,000,000,000 keeps the value far from a long overflow; a larger number
        // gives nullopt.
        if (value > 1'000'000'000) return std::nullopt;
    }
    return value;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string hex4(unsigned value)
{
    char buffer[8];
    // Masks the value to 16 bits and prints four lower-case hex digits: 0x403 gives "0403".
    std::snprintf(buffer, sizeof buffer, "%04x", value & 0xffffu);
    return buffer;
}

std::string modeText(mode_t mode)
{
    // A mode string in the style of ls: a character device with mode 0660 gives "crw-rw----".
    char text[11] = "----------";
    if (S_ISCHR(mode)) text[0] = 'c';
    if (S_ISDIR(mode)) text[0] = 'd';
    if (S_ISFIFO(mode)) text[0] = 'p';
    if (S_ISLNK(mode)) text[0] = 'l';
    const mode_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                            S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    for (int i = 0; i < 9; ++i)
        if (mode & bits[i]) text[i + 1] = "rwx"[i % 3];
    return text;
}

std::string fileKind(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    // Only reached for paths that are not character devices, so any kind not named here prints
    // "not a device".
    return "not a device";
}

// The user as this process sees itself, and the account databases.
struct Accounts
{
    // The effective uid and gid, from /proc/self/status or, if that cannot be read, from the
    // process.
    unsigned uid = 0;
    unsigned gid = 0;
    // What this process actually has, as opposed to what the databases below say; a difference
    // between the two is reported as a stale login.
    std::set<unsigned> processGroups; // the login's groups, as this process inherited them
    std::string userName;
    // The primary group that /etc/passwd gives the user.
    unsigned passwdGid = 0;
    std::map<unsigned, std::string> groupNames;
    std::map<unsigned, std::set<std::string>> groupMembers;
    // Findings for account files that could not be read; run reports them as findings for the
    // whole machine.
    std::vector<Finding> unread;

    std::string groupName(unsigned id) const
    {
        const auto it = groupNames.find(id);
        // A gid that is not in /etc/group is shown as "gid N".
        return it != groupNames.end() ? it->second : "gid " + std::to_string(id);
    }
    bool listedIn(unsigned group) const
    {
        // Listed in the databases, either as the primary group in passwd or as a member in
        // /etc/group.
        if (passwdGid == group && !userName.empty()) return true;
        const auto it = groupMembers.find(group);
        return it != groupMembers.end() && it->second.count(userName);
    }
};

Finding unknown(const std::string& id, const std::string& what, int error,
                const std::string& fix = {})
{
    // Builds an Unknown finding whose text names the file and the read error.
    return {id, FindingLevel::Unknown, "could not read " + what + ": " + errorText(error), fix};
}

Accounts readAccounts(const Root& root)
{
    Accounts accounts;
    int error = 0;
    const auto status = readText(root.at("/proc/self/status"), &error);
    if (!status) {
        // If status cannot be read, the ids come from geteuid and getegid and the group set comes
        // from the gid alone.
        accounts.uid = ::geteuid();
        accounts.gid = ::getegid();
        accounts.unread.push_back(unknown("user.status", "/proc/self/status", error));
    }
    for (const std::string& line : splitLines(status.value_or(""))) {
        const auto fields = [&] {
            std::vector<unsigned> values;
            // Numbers after the ':' are read up to the first non-number.
            // "Uid:\t1000\t1000\t1000\t1000" gives four values, and [1], the effective id, is
            // taken.
            std::istringstream in(line.substr(line.find(':') + 1));
            for (unsigned v; in >> v;)
                values.push_back(v);
            return values;
        };
        if (line.rfind("Uid:", 0) == 0 && fields().size() >= 2) accounts.uid = fields()[1];
        if (line.rfind("Gid:", 0) == 0 && fields().size() >= 2) accounts.gid = fields()[1];
        if (line.rfind("Groups:", 0) == 0)
            for (unsigned g : fields())
                accounts.processGroups.insert(g);
    }
    // The primary gid is always counted as one of the process's groups.
    accounts.processGroups.insert(accounts.gid);

    const auto passwd = readText(root.at("/etc/passwd"), &error);
    if (!passwd) accounts.unread.push_back(unknown("user.passwd", "/etc/passwd", error));
    for (const std::string& line : splitLines(passwd.value_or(""))) {
        const auto fields = split(line, ':');
        if (fields.size() < 4) continue;
        // The first passwd line whose uid field matches wins; lines with fewer than four fields
        // are skipped.
        if (parseNumber(fields[2]) == long(accounts.uid)) {
            accounts.userName = fields[0];
            accounts.passwdGid = unsigned(parseNumber(fields[3]).value_or(-1));
            break;
        }
    }
    // Without a passwd entry, the name "uid N" is used in the texts.
    if (accounts.userName.empty()) accounts.userName = "uid " + std::to_string(accounts.uid);

    const auto groups = readText(root.at("/etc/group"), &error);
    if (!groups) accounts.unread.push_back(unknown("user.group", "/etc/group", error));
    for (const std::string& line : splitLines(groups.value_or(""))) {
        const auto fields = split(line, ':');
        if (fields.size() < 4) continue;
        const auto id = parseNumber(fields[2]);
        if (!id) continue;
        accounts.groupNames.emplace(unsigned(*id), fields[0]);
        // Members are comma-separated; empty names from "a,,b" or an empty list are dropped.
        for (const std::string& member : split(fields[3], ','))
            if (!member.empty()) accounts.groupMembers[unsigned(*id)].insert(member);
    }
    return accounts;
}

// The processes below the root's /proc: their command names, and how many of them could not
// be looked into (another user's, without privilege).
struct Process
{
    long pid = 0;
    std::string command;
    fs::path dir;
};

std::vector<Process> readProcesses(const Root& root)
{
    std::vector<Process> processes;
    std::error_code ec;
    // If /proc cannot be listed, the error is stored in ec and the process list stays empty.
    for (const auto& entry : fs::directory_iterator(root.at("/proc"), ec)) {
        const std::string name = entry.path().filename().string();
        const auto pid = parseNumber(name);
        // Only names that are plain decimal and read back the same count: "self" and "12abc" are
        // skipped.
        if (!pid || std::to_string(*pid) != name) continue;
        // An unreadable comm leaves the command empty; the holder finding prints it as "?".
        processes.push_back(
            {*pid, firstLine(readText(entry.path() / "comm").value_or("")), entry.path()});
    }
    // Sorted by pid, so holders and lock owners are found in pid order whatever the directory
    // order is.
    std::sort(processes.begin(), processes.end(),
              [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return processes;
}

bool running(const std::vector<Process>& processes, const std::string& command)
{
    return std::any_of(processes.begin(), processes.end(),
                       [&](const Process& p) { return p.command == command; });
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    // Character devices are matched by device number, so a second node for the same device counts
    // as the same file. Other files are matched by device and inode.
    if (S_ISCHR(a.st_mode)) return S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The udev rule files below the root, in the three places udev reads them from.
std::vector<fs::path> ruleFiles(const Root& root)
{
    std::vector<fs::path> files;
    for (const char* dir :
         {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
        std::error_code ec;
        // A folder that does not exist sets ec and adds no files.
        for (const auto& entry : fs::directory_iterator(root.at(dir), ec))
            if (entry.path().extension() == ".rules") files.push_back(entry.path());
    }
    return files;
}

// True when a line of the rule names the USB identity: ATTRS{idVendor}/{idProduct} or the
// PRODUCT variable ("1a86/7523/*", without leading zeros).
bool ruleNames(const std::string& ruleLine, unsigned vendor, unsigned product)
{
    // Rules are compared in lower case. For vendor 0x403 and product 0x6001, both "403/6001/" and
    // "0403/6001/" are looked for.
    const std::string line = lower(ruleLine);
    char product1[32], product2[32];
    std::snprintf(product1, sizeof product1, "%x/%x/", vendor, product);
    std::snprintf(product2, sizeof product2, "%04x/%04x/", vendor, product);
    if (line.find(product1) != std::string::npos || line.find(product2) != std::string::npos)
        return true;
    // The vendor must match exactly as idvendor}=="xxxx". The product must match the same way
    // unless the line names no product, in which case the rule covers the whole vendor.
    return line.find("idvendor}==\"" + hex4(vendor)) != std::string::npos &&
           (line.find("idproduct}") == std::string::npos ||
            line.find("idproduct}==\"" + hex4(product)) != std::string::npos);
}

bool isBrlttyRule(const fs::path& file)
{
    // A file counts as brltty's when its name contains "brltty" in any case.
    return lower(file.filename().string()).find("brltty") != std::string::npos;
}

struct ProbeResult
{
    std::vector<Finding> findings;
    bool opened = false; // the device opened as a terminal and was looked at
};

// Sets each rate and reads it back: what the kernel keeps, as findings.
std::vector<Finding> tryRates(int fd, const std::vector<std::uint32_t>& rates, bool ratesAsked)
{
    std::vector<Finding> out;
    std::vector<std::string> kept;
    for (const std::uint32_t rate : rates) {
        const std::string asked = std::to_string(rate) + " bit/s";
        const auto set = setCustomBaudRate(fd, rate);
        // The rate is read back only if setting it succeeded; otherwise the error from setting it
        // is carried along.
        const auto got = set ? readBaudRate(fd) : Result<std::uint32_t>(set.error());
        // Rates the user asked for block when they fail; the default rates only give advice.
        const FindingLevel level = ratesAsked ? FindingLevel::Blocking : FindingLevel::Advice;
        if (!set) {
            out.push_back({"baud.refused", level,
                           "the driver refuses " + asked + ": " + errorText(set.error().errnoValue),
                           "choose a rate the adapter supports"});
        } else if (!got) {
            out.push_back({"baud.unread",
                           FindingLevel::Unknown,
                           "the rate could not be read back after setting " + asked + ": " +
                               errorText(got.error().errnoValue),
                           {}});
        } else if (*got != rate) {
            out.push_back(
                {"baud.changed", level,
                 "asked for " + asked + ", the driver keeps " + std::to_string(*got) + " bit/s",
                 "choose a rate the adapter supports (" + std::to_string(*got) +
                     " is the nearest it has)"});
        } else {
            // Only rates that read back exactly are listed as kept.
            kept.push_back(std::to_string(rate));
        }
    }
    if (!kept.empty()) {
        std::string list;
        for (const std::string& rate : kept)
            list += (list.empty() ? "" : ", ") + rate;
        // The summary of kept rates is put before the per-rate problems.
        out.insert(out.begin(), Finding{"baud.kept",
                                        FindingLevel::Ok,
                                        "opens, and the kernel keeps the rates " + list + " bit/s",
                                        {}});
    }
    return out;
}

// Opens the device, sets each rate and reads it back, and puts the old settings back: the whole
// termios2 block as it was read, so that a rate of the standard table stays one and both speeds,
// the flags and the control characters read back as before. Runs on a thread of its own, so
// that a device that blocks does not keep the doctor.
ProbeResult probe(const std::string& node, const std::string& shown,
                  const std::vector<std::uint32_t>& rates, bool ratesAsked)
{
    ProbeResult result;
    auto& out = result.findings;
    // O_NONBLOCK keeps open from waiting for a modem line, and O_NOCTTY keeps the port from
    // becoming this process's controlling terminal.
    const UniqueFd fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) {
        const int error = errno;
        Finding f{"open.failed",
                  FindingLevel::Blocking,
                  "opening " + shown + " fails: " + errorText(error),
                  {}};
        // A few errno values get a hint: EBUSY points to an exclusive holder, and ENXIO, ENODEV
        // and EIO point to missing hardware.
        if (error == EBUSY)
            f.fix = "another program has it exclusively: close it (sudo fuser -v " + shown + ")";
        else if (error == ENXIO || error == ENODEV || error == EIO)
            f.fix = "no hardware answers behind it: check the cable and the adapter, replug it";
        out.push_back(f);
        return result;
    }
    termios settings{};
    // tcgetattr fails on anything that is not a terminal, and the device is then left alone.
    if (::tcgetattr(fd.get(), &settings) < 0) {
        out.push_back({"open.not-tty", FindingLevel::Blocking,
                       shown + " opens, but is not a terminal: " + errorText(errno),
                       kNameASerialDevice});
        return result;
    }
    // Without the whole block to put back, no rate is tried: the device stays as it is.
    const auto saved = readTermios2Block(fd.get());
    if (!saved) {
        out.push_back({"baud.untried",
                       FindingLevel::Unknown,
                       "opens, but its settings could not be read to be put back (" +
                           errorText(saved.error().errnoValue) + "); no rate was tried",
                       {}});
        // Counts as opened, since the device was opened and read even though no rate was tried.
        result.opened = true;
        return result;
    }
    out = tryRates(fd.get(), rates, ratesAsked);
    const auto restored = writeTermios2Block(fd.get(), *saved);
    // The block is written back and read again, and the whole block is compared; a failed write, a
    // failed read or any difference gives a warning.
    const auto now = readTermios2Block(fd.get());
    if (!restored || !now || !(*now == *saved))
        out.push_back(
            {"settings.changed", FindingLevel::Warning,
             "the settings of " + shown + " could not be put back exactly as they were" +
                 (restored ? std::string() : ": " + errorText(restored.error().errnoValue)),
             "unplug and replug the adapter, or set them again (stty -F " + shown + ")"});
    result.opened = true;
    return result;
}

// The probe with a time limit: what it found, or a finding that it did not answer in time.
ProbeResult boundedProbe(const std::string& node, const std::string& shown,
                         const DoctorOptions& options)
{
    // Owned through shared_ptr, so the detached thread can still store its result after
    // boundedProbe has returned on a timeout.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<ProbeResult> result;
    };
    auto shared = std::make_shared<Shared>();
    const bool asked = !options.baudRates.empty();
    std::vector<std::uint32_t> rates(std::begin(kDefaultRates), std::end(kDefaultRates));
    if (asked) rates = options.baudRates;
    try {
        // Everything is captured by value, because the thread can outlive this call and its
        // arguments.
        std::thread([shared, node, shown, rates, asked] {
            ProbeResult result = probe(node, shown, rates, asked);
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        return {
            {{"probe.thread",
              FindingLevel::Unknown,
              std::string("the device was not opened: no thread to be had (") + error.what() + ")",
              {}}}};
    }
    std::unique_lock lock(shared->mutex);
    // The predicate guards against spurious wakeups. On timeout the thread keeps running, and its
    // later result is written into the shared block and never read.
    if (!shared->done.wait_for(lock, options.probeLimit,
                               [&] { return shared->result.has_value(); }))
        return {{{"open.hangs", FindingLevel::Blocking,
                  shown + " did not answer within " + std::to_string(options.probeLimit.count()) +
                      " ms (its open or its driver blocks)",
                  "check the adapter and its driver (dmesg), replug it"}}};
    // Copied out while the lock is still held.
    return *shared->result;
}

// The name of the tty behind a path: the links under /dev/serial are followed, a node of the
// root's /dev is taken as it is (in a test tree it links to a pseudo-terminal).
std::string ttyName(const fs::path& node)
{
    fs::path path = node;
    std::error_code ec;
    // Follows at most four links, and only while the link sits in a folder whose parent is named
    // "serial": for example /dev/serial/by-id/X pointing to "../../ttyUSB0" resolves to
    // /dev/ttyUSB0, giving "ttyUSB0". Any other link keeps its own name.
    for (int step = 0; step < 4 && fs::is_symlink(path, ec); ++step) {
        const std::string dir = path.parent_path().parent_path().filename().string();
        if (dir != "serial") break;
        // A relative target is joined to the link's folder and normalized to remove "..".
        path = (path.parent_path() / fs::read_symlink(path, ec)).lexically_normal();
    }
    return path.filename().string();
}

// Terminals that are no serial port, by their device numbers (major, and a minor range).
struct TerminalOfItsOwn
{
    unsigned major;
    unsigned firstMinor;
    unsigned lastMinor;
    const char* what;
    const char* fix;
};

// Device numbers of terminals that are no serial port, each with what it is and the fix to print.
constexpr TerminalOfItsOwn kTerminalsOfTheirOwn[] = {
    {5, 0, 0, "the controlling terminal of whichever program opens it", kNameASerialDevice},
    {5, 1, 1, "the system console", kNameASerialDevice},
    {5, 2, 2,
     "the pseudo-terminal multiplexer (each open makes a new pair, and a program that made one "
     "is reached through its slave /dev/pts/N)",
     "name the slave /dev/pts/N of the pair that the other program made (it tells its name)"},
    {4, 0, 63, "a virtual console of this machine's screen", kNameASerialDevice},
};

const TerminalOfItsOwn* terminalOfItsOwn(const struct stat& st)
{
    // Returns the first row whose major matches and whose minor lies in its range, both ends
    // included.
    for (const TerminalOfItsOwn& row : kTerminalsOfTheirOwn)
        if (major(st.st_rdev) == row.major && minor(st.st_rdev) >= row.firstMinor &&
            minor(st.st_rdev) <= row.lastMinor)
            return &row;
    return nullptr;
}

// The slave side of a pseudo-terminal pair (/dev/pts/N), by its device number.
bool isPseudoTerminalSlave(const struct stat& st)
{
    constexpr unsigned kFirstMajor = 136, kLastMajor = 143; // UNIX98_PTY_SLAVE_MAJOR and up
    return major(st.st_rdev) >= kFirstMajor && major(st.st_rdev) <= kLastMajor;
}

// The first folder of `node`'s path that this user may not enter, empty when there is none.
fs::path folderNotEntered(const fs::path& node)
{
    fs::path folder;
    // Tries each folder on the way in turn: for "/a/b/c" it checks "/", then "/a", then "/a/b".
    for (const fs::path& part : node.parent_path()) {
        folder /= part;
        if (::access(folder.c_str(), X_OK) < 0 && errno == EACCES) return folder;
    }
    return {};
}

class Doctor
{
public:
    explicit Doctor(const DoctorOptions& options)
        : m_options(options), m_root(options.root), m_accounts(readAccounts(m_root)),
          m_processes(readProcesses(m_root)), m_rules(ruleFiles(m_root))
    {
        // The port scan looks below the root as well, so ports and nodes share the same tree.
        m_scan.devDir = m_root.at("/dev").string();
        m_scan.sysClassTtyDir = m_root.at("/sys/class/tty").string();
        // With a test root, every port's UART type is given as unknown instead of being asked.
        if (!m_root.isSystem()) m_scan.uartType = [](const std::string&) { return std::nullopt; };
        // The port list is read once; portInfo and run both search it.
        m_ports = listSerialPorts(m_scan);
    }

    DoctorReport run(const std::vector<std::string>& devices)
    {
        DoctorReport report;
        std::vector<std::string> names = devices;
        // With no names given, every listed port is diagnosed except the program's null-modem
        // ends, under the path as the user knows it.
        if (names.empty())
            for (const PortInfo& port : m_ports)
                if (!nullModemEndOf(port.path)) names.push_back(m_root.shown(port.path));
        for (const std::string& name : names)
            report.devices.push_back(diagnose(name));
        // Machine findings are the unreadable account files, followed by adapters brltty has
        // claimed.
        report.machine = m_accounts.unread;
        addClaimedAdapters(report.machine);
        return report;
    }

private:
    DeviceDiagnosis diagnose(const std::string& name)
    {
        DeviceDiagnosis d;
        d.path = name;
        // A null-modem end counts as examined and okay, with no system check at all.
        if (nullModemEndOf(name)) {
            d.findings.push_back({"virtual",
                                  FindingLevel::Ok,
                                  "the virtual null-modem cable inside the program: nothing "
                                  "of the system is involved",
                                  {}});
            d.examined = true;
            return d;
        }
        // A COM name becomes /dev/ttyS<n-1>. The findings name the device path, while the
        // diagnosis keeps the name as given.
        const std::string path = devicePathOfPortName(name);
        const fs::path node = m_root.at(path);
        const std::string shown = path;
        struct stat st
        {
        };
        // stat follows links, so the checks below see the device the name leads to.
        if (::stat(node.c_str(), &st) < 0) {
            d.findings.push_back(unreachable(node, shown, errno));
            return d;
        }
        if (!S_ISCHR(st.st_mode)) {
            d.findings.push_back(
                {"node.not-device", FindingLevel::Blocking,
                 shown + " is " + fileKind(st.st_mode) + ", not a serial device; it was not opened",
                 kNameASerialDevice});
            return d;
        }
        // A character device of another kernel subsystem (/dev/null is one of "mem") is no
        // serial device: its holders and its rates mean nothing. A pseudo-terminal slave has no
        // entry there and goes on.
        const std::string subsystem = charSubsystem(st);
        if (!subsystem.empty() && subsystem != "tty") {
            d.findings.push_back({"node.not-tty", FindingLevel::Blocking,
                                  shown + " is a character device of the kernel's " + subsystem +
                                      " subsystem, not a serial device; it was not opened",
                                  kNameASerialDevice});
            return d;
        }
        // Even within the tty subsystem, the controlling terminal, the console, ptmx and the
        // virtual consoles are refused.
        if (const TerminalOfItsOwn* own = terminalOfItsOwn(st)) {
            d.findings.push_back(
                {"node.not-port", FindingLevel::Blocking,
                 shown + " is " + own->what + ", not a serial device; it was not opened",
                 own->fix});
            return d;
        }
        const std::string tty = ttyName(node);
        const PortInfo* info = portInfo(tty);
        // A node counts as a pseudo-terminal only if the port list does not know it.
        const bool pseudo = !info && isPseudoTerminalSlave(st);
        // Access, holders and locks are checked before the port is opened, and their findings come
        // first in this order.
        const bool mayOpen = checkAccess(d, st, shown, pseudo);
        const bool held = checkHolders(d, st, shown);
        checkLocks(d, tty);
        if (pseudo)
            d.findings.push_back({"identity.pty",
                                  FindingLevel::Info,
                                  shown + " is a pseudo-terminal: the program that holds its "
                                          "master side plays the device",
                                  {}});
        else
            checkIdentity(d, info, path, tty);
        // ModemManager, brltty and latency are checked only for ports with a USB vendor id.
        if (info && info->usbVendorId) {
            checkModemManager(d, st, *info, tty);
            checkBrltty(d, *info);
            checkLatency(d, tty);
        }
        // The probe runs only when this user may open the device and no other process holds it.
        if (!mayOpen || held) {
            d.findings.push_back(
                {"probe.skipped",
                 FindingLevel::Info,
                 "not opened to check the baud rates: " +
                     std::string(!mayOpen ? "this user may not" : "another program has it"),
                 {}});
        } else {
            ProbeResult probed = boundedProbe(node.string(), shown, m_options);
            for (Finding& f : probed.findings)
                d.findings.push_back(std::move(f));
            // Examined only if the probe really opened the device as a terminal.
            d.examined = probed.opened;
        }
        return d;
    }

    // Why the path cannot even be looked at; the device cannot be opened by it either.
    Finding unreachable(const fs::path& node, const std::string& shown, int error) const
    {
        const std::string cause = errorText(error);
        switch (error) {
        case ENOENT:
            return {"node.missing", FindingLevel::Blocking, shown + " does not exist",
                    "plug the adapter in, or name one that exists (quellmar ports lists them)"};
        case EACCES: {
            // For EACCES, names the first folder on the path this user cannot enter, or a general
            // phrase if none is found.
            const fs::path folder = folderNotEntered(node);
            const std::string where =
                folder.empty() ? "a folder on its way" : "the folder " + m_root.shown(folder);
            return {"node.no-entry", FindingLevel::Blocking,
                    shown + " cannot be looked at: this user may not enter " + where + " (" +
                        cause + ")",
                    "name the device by a path this user may enter, or have the folder's owner "
                    "let others in (chmod o+x " +
                        (folder.empty() ? std::string("FOLDER") : m_root.shown(folder)) + ")"};
        }
        case ELOOP:
            return {"node.link-loop", FindingLevel::Blocking,
                    shown + " cannot be looked at: its symbolic links lead round in a circle (" +
                        cause + ")",
                    "correct the link (ls -l shows where each one leads)"};
        case ENAMETOOLONG:
            return {"node.name-too-long", FindingLevel::Blocking,
                    "the path (" + std::to_string(shown.size()) +
                        " bytes), or a name in it, is longer than the system takes (" + cause + ")",
                    kNameASerialDevice};
        case ENOTDIR:
            return {"node.not-folder", FindingLevel::Blocking,
                    shown + " cannot be looked at: a part of its path is no folder (" + cause + ")",
                    kNameASerialDevice};
        default:
            return {"node.stat", FindingLevel::Blocking, shown + " cannot be looked at: " + cause,
                    kNameASerialDevice};
        }
    }

    // The kernel subsystem of a character device (/sys/dev/char/MAJOR:MINOR/subsystem);
    // empty when sysfs has no entry for it.
    std::string charSubsystem(const struct stat& st) const
    {
        // For device 4:64 this reads /sys/dev/char/4:64/subsystem, a link whose last name is the
        // subsystem, such as "tty".
        const std::string entry = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                                  std::to_string(minor(st.st_rdev)) + "/subsystem";
        std::error_code ec;
        const fs::path target = fs::read_symlink(m_root.at(entry), ec);
        // Any error reading the link gives an empty name, which diagnose treats as having no sysfs
        // entry.
        return ec ? std::string() : target.filename().string();
    }

    const PortInfo* portInfo(const std::string& tty) const
    {
        // Compared with the scan's path under the root, which is how listed ports are named.
        const std::string path = (fs::path(m_scan.devDir) / tty).string();
        for (const PortInfo& port : m_ports)
            if (port.path == path) return &port;
        return nullptr;
    }

    bool checkAccess(DeviceDiagnosis& d, const struct stat& st, const std::string& shown,
                     bool pseudo)
    {
        const Accounts& a = m_accounts;
        const std::string group = a.groupName(st.st_gid);
        // The owner is shown as root, as this user's name, or as "uid N".
        const std::string owner = st.st_uid == 0       ? std::string("root")
                                  : st.st_uid == a.uid ? a.userName
                                                       : "uid " + std::to_string(st.st_uid);
        const std::string facts = modeText(st.st_mode) + " " + owner + ":" + group;
        const bool inGroup = a.processGroups.count(st.st_gid) > 0;
        // Only one permission class applies, as in the kernel: the owner's bits if the user owns
        // the device, else the group's if the user is in its group, else the others' bits. For
        // example, mode 0660 with the user in the group needs 060 and passes.
        mode_t need = S_IROTH | S_IWOTH;
        if (st.st_uid == a.uid)
            need = S_IRUSR | S_IWUSR;
        else if (inGroup)
            need = S_IRGRP | S_IWGRP;
        // Root may always open the device; otherwise both bits of the chosen class must be
        // present.
        if (a.uid == 0 || (st.st_mode & need) == need) {
            std::string why = a.uid == 0           ? "root may open it"
                              : st.st_uid == a.uid ? "it is theirs"
                              : inGroup            ? "they are in the group " + group
                                                   : "everybody may";
            d.findings.push_back({"access.ok",
                                  FindingLevel::Ok,
                                  shown + " is " + facts + "; user " + a.userName +
                                      " may read and write it (" + why + ")",
                                  {}});
            return true;
        }
        // A pseudo-terminal belongs to the user whose program made it, for as long as the pair
        // lives: no udev rule and no group reaches it.
        if (pseudo) {
            d.findings.push_back(
                {"access.pty-owner", FindingLevel::Blocking,
                 shown + " is " + facts + ": a pseudo-terminal that only its owner " + owner +
                     " may use",
                 "run quellmar as " + owner +
                     ", or have the program that made it give it to this user (until the "
                     "pair is closed: sudo chown " +
                     a.userName + " " + shown + ")"});
            return false;
        }
        const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        // Without group read and write, or when the group is root, joining the group cannot help,
        // so a udev rule that gives the device to dialout with 0660 is offered instead.
        if (!groupMayUse || st.st_gid == 0) {
            d.findings.push_back(
                {"access.no-group", FindingLevel::Blocking,
                 shown + " is " + facts + ": only its owner may use it" +
                     (st.st_gid == 0 ? " (joining the group root would be unsafe)" : ""),
                 "echo 'SUBSYSTEM==\"tty\", KERNEL==\"" + fs::path(shown).filename().string() +
                     "\", GROUP=\"dialout\", MODE=\"0660\"' | sudo tee "
                     "/etc/udev/rules.d/60-quellmar.rules && sudo udevadm control --reload && "
                     "sudo udevadm trigger; then: sudo usermod -aG dialout $USER and log in "
                     "again"});
            return false;
        }
        // The databases list the user in the group, but this process does not have it, so the
        // login predates the change.
        if (a.listedIn(st.st_gid)) {
            d.findings.push_back(
                {"access.stale-login", FindingLevel::Blocking,
                 shown + " is " + facts + ": user " + a.userName + " is in " + group +
                     ", but this login started before; log in again",
                 "log out and in again (or, in one shell only: newgrp " + group + ")"});
            return false;
        }
        d.findings.push_back(
            {"access.not-in-group", FindingLevel::Blocking,
             shown + " is " + facts + ": user " + a.userName + " is not in the group " + group,
             "sudo usermod -aG " + group + " $USER, then log out and in again"});
        return false;
    }

    // The processes that have the device open. True when another one does.
    bool checkHolders(DeviceDiagnosis& d, const struct stat& st, const std::string& shown)
    {
        // At most five holders are named one by one; any more are counted.
        constexpr int kShownHolders = 5;
        int holders = 0;
        int unreadable = 0;
        for (const Process& process : m_processes) {
            // This process is skipped only on the system root, where its own pid is in the list.
            if (m_root.isSystem() && process.pid == ::getpid()) continue;
            std::error_code ec;
            fs::directory_iterator fds(process.dir / "fd", ec);
            if (ec) {
                // Only permission errors count as unreadable; a process that ended in the meantime
                // is skipped silently.
                unreadable += ec.value() == EACCES || ec.value() == EPERM;
                continue;
            }
            for (const auto& fd : fds) {
                struct stat target
                {
                };
                // stat of /proc/PID/fd/N follows the link to the open file. Each process counts
                // once, at its first matching descriptor.
                if (::stat(fd.path().c_str(), &target) == 0 && sameFile(st, target)) {
                    // Past five holders, further processes are only counted and not named.
                    if (++holders > kShownHolders) break;
                    const std::string command = process.command.empty() ? "?" : process.command;
                    d.findings.push_back(
                        {"holder", FindingLevel::Blocking,
                         shown + " is held by process " + std::to_string(process.pid) + " (" +
                             command + ")",
                         "close " + command + ", or: kill " + std::to_string(process.pid)});
                    break;
                }
            }
        }
        if (holders > kShownHolders)
            d.findings.push_back(
                {"holder", FindingLevel::Blocking,
                 "and " + std::to_string(holders - kShownHolders) + " processes more hold " + shown,
                 "sudo fuser -v " + shown + " lists them"});
        if (unreadable > 0)
            d.findings.push_back({"holder.unreadable", FindingLevel::Unknown,
                                  "could not look into " + std::to_string(unreadable) +
                                      " processes of other users for holders of " + shown,
                                  "sudo quellmar doctor " + shown + " sees them all"});
        // True when any other process holds the device.
        return holders > 0;
    }

    void checkLocks(DeviceDiagnosis& d, const std::string& tty)
    {
        for (const char* dir : {"/var/lock", "/run/lock"}) {
            // The lock file name in the LCK..<tty> form, for example LCK..ttyUSB0, looked for in
            // both lock folders.
            const std::string lockPath = std::string(dir) + "/LCK.." + tty;
            int error = 0;
            const auto text = readText(m_root.at(lockPath), &error);
            if (!text) {
                // A missing lock file or folder is normal; any other read error is reported as
                // unknown.
                if (error != ENOENT && error != ENOTDIR)
                    d.findings.push_back(unknown("lock.unreadable", lockPath, error));
                continue;
            }
            // The pid is the first number in the file. A file with no number leads to a "?" pid
            // and a stale finding.
            const auto pid = parseNumber(*text);
            const auto process =
                std::find_if(m_processes.begin(), m_processes.end(),
                             [&](const Process& p) { return pid && p.pid == *pid; });
            // A lock whose pid is in the process list is held; any other lock is stale, judged
            // only by the processes the root's /proc shows.
            if (process != m_processes.end()) {
                d.findings.push_back(
                    {"lock.held", FindingLevel::Warning,
                     lockPath + " locks the device for process " + std::to_string(*pid) + " (" +
                         process->command + "); programs that honour lock files stay away",
                     "close " + process->command + ", or: kill " + std::to_string(*pid)});
            } else {
                d.findings.push_back({"lock.stale", FindingLevel::Advice,
                                      lockPath + " is left over from process " +
                                          (pid ? std::to_string(*pid) : std::string("?")) +
                                          ", which has ended",
                                      "sudo rm " + lockPath});
            }
        }
    }

    void checkIdentity(DeviceDiagnosis& d, const PortInfo* info, const std::string& path,
                       const std::string& tty)
    {
        if (!info) {
            d.findings.push_back(
                {"identity.none",
                 FindingLevel::Info,
                 "no sysfs entry for " + path + ": a pseudo-terminal or another virtual device",
                 {}});
            return;
        }
        // Builds one line with the driver, the USB ids when both are known, the description and
        // the serial number.
        std::string text = "driver " + (info->driver.empty() ? "unknown" : info->driver);
        if (info->usbVendorId && info->usbProductId)
            text += "; USB " + hex4(*info->usbVendorId) + ":" + hex4(*info->usbProductId);
        std::string description = info->description;
        // A description ending in " (<driver>)" loses that ending, so the driver is not printed
        // twice: "FT232R USB UART (ftdi_sio)" with driver ftdi_sio becomes "FT232R USB UART".
        const std::string driverSuffix = " (" + info->driver + ")";
        if (description.size() > driverSuffix.size() &&
            description.compare(description.size() - driverSuffix.size(), driverSuffix.size(),
                                driverSuffix) == 0)
            description.resize(description.size() - driverSuffix.size());
        if (!description.empty()) text += " \"" + description + "\"";
        if (!info->serialNumber.empty()) text += ", serial number " + info->serialNumber;
        d.findings.push_back({"identity", FindingLevel::Info, text, {}});
        const std::string byIdLink = byIdLinkOf(tty);
        if (!byIdLink.empty()) {
            const std::string byId = m_root.shown(byIdLink);
            // If the name the user gave is already the by-id link, that is okay; otherwise the
            // link is advised.
            if (byId == path)
                d.findings.push_back(
                    {"by-id.used", FindingLevel::Ok, "named by its stable path", {}});
            else
                d.findings.push_back({"by-id", FindingLevel::Advice,
                                      "stable path: " + byId +
                                          " keeps its name when the adapter comes back as "
                                          "another " +
                                          tty.substr(0, tty.find_first_of("0123456789")),
                                      "use " + byId + " as the port's device in the set"});
        } else if (info->usbVendorId && info->serialNumber.empty()) {
            d.findings.push_back({"identity.no-serial",
                                  FindingLevel::Info,
                                  "the adapter has no serial number: two of its model cannot be "
                                  "told apart, and it has no link under /dev/serial/by-id",
                                  {}});
        }
    }

    // The link under /dev/serial/by-id that names the tty (the first by name), empty when none.
    std::string byIdLinkOf(const std::string& tty) const
    {
        std::vector<std::string> links;
        std::error_code ec;
        // Collects links whose target's last name is the tty; they are sorted so the first by name
        // is returned.
        for (const auto& entry : fs::directory_iterator(m_root.at("/dev/serial/by-id"), ec)) {
            std::error_code linkEc;
            const fs::path target = fs::read_symlink(entry.path(), linkEc);
            if (!linkEc && target.filename() == tty) links.push_back(entry.path().string());
        }
        std::sort(links.begin(), links.end());
        return links.empty() ? std::string() : links.front();
    }

    void checkModemManager(DeviceDiagnosis& d, const struct stat& st, const PortInfo& info,
                           const std::string& tty)
    {
        // When no process named ModemManager runs, the rest of the check is skipped.
        if (!running(m_processes, "ModemManager")) {
            d.findings.push_back(
                {"modemmanager.absent", FindingLevel::Ok, "ModemManager does not run", {}});
            return;
        }
        // The udev database file for the device, for example /run/udev/data/c188:0.
        const std::string dbName = "/run/udev/data/c" + std::to_string(major(st.st_rdev)) + ":" +
                                   std::to_string(minor(st.st_rdev));
        const std::string db = readText(m_root.at(dbName)).value_or("");
        // Either property set by udev means ModemManager leaves the device alone.
        if (db.find("E:ID_MM_DEVICE_IGNORE=1") != std::string::npos ||
            db.find("E:ID_MM_PORT_IGNORE=1") != std::string::npos) {
            d.findings.push_back({"modemmanager.ignores",
                                  FindingLevel::Ok,
                                  "ModemManager runs and is told to ignore this device",
                                  {}});
            return;
        }
        // The product is 0 when unknown, so only a vendor-wide rule can match it.
        const unsigned vendor = *info.usbVendorId, product = info.usbProductId.value_or(0);
        // A rule that names the adapter but whose property is not in the udev database has not
        // been applied yet.
        for (const fs::path& file : m_rules)
            for (const std::string& line : splitLines(readText(file).value_or("")))
                if (line.find("ID_MM_DEVICE_IGNORE") != std::string::npos &&
                    ruleNames(line, vendor, product)) {
                    d.findings.push_back({"modemmanager.rule-pending", FindingLevel::Advice,
                                          "a rule in " + m_root.shown(file) +
                                              " tells ModemManager to ignore this device, but "
                                              "udev has not applied it yet",
                                          "sudo udevadm control --reload && sudo udevadm "
                                          "trigger, or replug the adapter"});
                    return;
                }
        // ttyACM ports get a warning; other USB serial ports get advice.
        const bool acm = tty.rfind("ttyACM", 0) == 0;
        d.findings.push_back(
            {"modemmanager.probes", acm ? FindingLevel::Warning : FindingLevel::Advice,
             "ModemManager runs and is not told to ignore this device: it may open a new " +
                 std::string(acm ? "ttyACM" : "USB serial") +
                 " port for seconds after it appears to send it AT commands",
             "echo 'ATTRS{idVendor}==\"" + hex4(vendor) + "\", ATTRS{idProduct}==\"" +
                 hex4(product) +
                 "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee "
                 "/etc/udev/rules.d/99-quellmar-modemmanager.rules && sudo udevadm control "
                 "--reload && sudo udevadm trigger (without a modem: sudo systemctl disable "
                 "--now ModemManager)"});
    }

    static std::string brlttyFix()
    {
        return "sudo systemctl mask brltty-udev.service && sudo systemctl stop "
               "brltty-udev.service brltty.service (without a Braille display: sudo apt remove "
               "brltty), then replug the adapter";
    }

    // The brltty rule file that names the adapter, empty when none does.
    std::string brlttyRuleFor(unsigned vendor, unsigned product) const
    {
        // Only brltty's own rule files are searched, and the first file with a matching line is
        // returned.
        for (const fs::path& file : m_rules) {
            if (!isBrlttyRule(file)) continue;
            for (const std::string& line : splitLines(readText(file).value_or("")))
                if (ruleNames(line, vendor, product)) return m_root.shown(file);
        }
        return {};
    }

    void checkBrltty(DeviceDiagnosis& d, const PortInfo& info)
    {
        const std::string rule = brlttyRuleFor(*info.usbVendorId, info.usbProductId.value_or(0));
        if (rule.empty()) return;
        d.findings.push_back({"brltty.rules", FindingLevel::Warning,
                              "brltty's udev rules (" + rule +
                                  ") name this adapter: brltty may claim it as a Braille "
                                  "display and take its serial device away",
                              brlttyFix()});
    }

    // USB adapters whose serial device brltty took: the interface is bound to usbfs (or to
    // nothing) and a brltty rule names the adapter.
    void addClaimedAdapters(std::vector<Finding>& out)
    {
        std::error_code ec;
        const fs::path usbDevices = m_root.at("/sys/bus/usb/devices");
        // Interface entries carry a ':' in their name, such as "1-1:1.0"; the part before the
        // colon names the USB device, "1-1".
        for (const auto& entry : fs::directory_iterator(usbDevices, ec)) {
            const std::string name = entry.path().filename().string();
            const auto colon = name.find(':');
            if (colon == std::string::npos) continue;
            std::error_code linkEc;
            const fs::path driverLink = fs::read_symlink(entry.path() / "driver", linkEc);
            const std::string driver = linkEc ? std::string() : driverLink.filename().string();
            // An interface bound to a real driver is skipped; one bound to usbfs, or to no driver,
            // goes on.
            if (!driver.empty() && driver != "usbfs") continue;
            const fs::path device = usbDevices / name.substr(0, colon);
            const std::string vendorText = firstLine(readText(device / "idVendor").value_or(""));
            const std::string productText = firstLine(readText(device / "idProduct").value_or(""));
            if (vendorText.empty() || productText.empty()) continue;
            // sysfs gives the ids as hex text.
            const unsigned vendor = unsigned(std::strtoul(vendorText.c_str(), nullptr, 16));
            const unsigned product = unsigned(std::strtoul(productText.c_str(), nullptr, 16));
            const std::string rule = brlttyRuleFor(vendor, product);
            if (rule.empty()) continue;
            // Whether brltty runs only adds to the text; the finding blocks either way.
            const bool brltty = running(m_processes, "brltty");
            out.push_back({"brltty.claimed", FindingLevel::Blocking,
                           "USB adapter " + hex4(vendor) + ":" + hex4(product) + " (" +
                               firstLine(readText(device / "product").value_or("?")) + ") at " +
                               name + " has no serial device: its interface is bound to " +
                               (driver.empty() ? "no driver" : driver) +
                               (brltty ? ", and brltty runs" : "") + " (" + rule + ")",
                           brlttyFix()});
        }
    }

    void checkLatency(DeviceDiagnosis& d, const std::string& tty)
    {
        const std::string file = "/sys/class/tty/" + tty + "/device/latency_timer";
        std::error_code ec;
        // No latency_timer file means the adapter has none, and nothing is reported.
        if (!fs::exists(m_root.at(file), ec)) return;
        int error = 0;
        const auto text = readText(m_root.at(file), &error);
        const auto ms = text ? parseNumber(*text) : std::nullopt;
        if (!ms) {
            // EINVAL stands for a file that was read but held no number.
            d.findings.push_back(unknown("latency.unreadable", file, text ? EINVAL : error));
            return;
        }
        // 1 ms or less is okay; anything higher gives advice.
        if (*ms <= 1) {
            d.findings.push_back({"latency.low",
                                  FindingLevel::Ok,
                                  "latency timer " + std::to_string(*ms) + " ms",
                                  {}});
            return;
        }
        d.findings.push_back(
            {"latency.high", FindingLevel::Advice,
             "latency timer " + std::to_string(*ms) +
                 " ms: received bytes wait up to that long in the adapter; 1 ms for low latency",
             "echo 1 | sudo tee /sys/bus/usb-serial/devices/" + tty +
                 "/latency_timer (until it is unplugged; for good: a udev rule ACTION==\"add\", "
                 "SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\")"});
    }

    // A reference: the options must outlive the Doctor, which diagnoseDevices ensures by keeping
    // it temporary. m_root is declared before the members whose initializers read it.
    const DoctorOptions& m_options;
    Root m_root;
    Accounts m_accounts;
    std::vector<Process> m_processes;
    std::vector<fs::path> m_rules;
    PortScanRoots m_scan;
    std::vector<PortInfo> m_ports;
};

} // namespace

bool DeviceDiagnosis::blocked() const
{
    // A device is blocked when any of its findings blocks.
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.level == FindingLevel::Blocking; });
}

bool DoctorReport::blocked() const
{
    // The report is blocked by any blocked device or any blocking finding for the machine.
    return std::any_of(devices.begin(), devices.end(),
                       [](const DeviceDiagnosis& d) { return d.blocked(); }) ||
           std::any_of(machine.begin(), machine.end(),
                       [](const Finding& f) { return f.level == FindingLevel::Blocking; });
}

bool DoctorReport::allUsable() const
{
    // Needs no blocking finding anywhere and every device usable.
    return !blocked() && std::all_of(devices.begin(), devices.end(),
                                     [](const DeviceDiagnosis& d) { return d.usable(); });
}

std::string doctorRootFromEnvironment()
{
    const char* root = std::getenv("QUELLMAR_DOCTOR_ROOT");
    // An unset or empty variable means the system root.
    return root && *root ? root : "/";
}

DoctorReport diagnoseDevices(const std::vector<std::string>& devices, const DoctorOptions& options)
{
    // Each call builds a new Doctor and reads the accounts, processes, rules and ports again.
    return Doctor(options).run(devices);
}

const char* findingLevelName(FindingLevel level)
{
    switch (level) {
    case FindingLevel::Ok:
        return "ok";
    case FindingLevel::Info:
        return "info";
    case FindingLevel::Advice:
        return "advice";
    case FindingLevel::Warning:
        return "warning";
    case FindingLevel::Blocking:
        return "BLOCKS";
    case FindingLevel::Unknown:
        return "unknown";
    }
    // An out-of-range enum value prints "?".
    return "?";
}

std::string doctorReportText(const DoctorReport& report)
{
    std::string text;
    const auto add = [&](const Finding& f) {
        char level[16];
        // The level name is padded to nine columns, so the texts line up under each other.
        std::snprintf(level, sizeof level, "%-9s", findingLevelName(f.level));
        // Texts and fixes pass through escapeControlBytes before they are added.
        text += "  " + std::string(level) + escapeControlBytes(f.text) + "\n";
        if (!f.fix.empty()) text += "           fix: " + escapeControlBytes(f.fix) + "\n";
    };
    for (const DeviceDiagnosis& d : report.devices) {
        // A blocked device is reported first; otherwise usable, otherwise not examined.
        text += escapeControlBytes(d.path) + (d.blocked()  ? ": cannot be used as it is\n"
                                              : d.usable() ? ": can be used\n"
                                                           : ": could not be examined\n");
        for (const Finding& f : d.findings)
            add(f);
    }
    // With no devices, a single line says so, and machine findings may still follow.
    if (report.devices.empty()) text += "no serial devices found\n";
    if (!report.machine.empty()) {
        text += "this machine\n";
        for (const Finding& f : report.machine)
            add(f);
    }
    return text;
}

} // namespace quellmar
