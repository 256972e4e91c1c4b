// Reading the facts of the COM information report from a device: the only file of tools/ that
// asks the serial driver and sysfs.

#include "platform/custombaud_linux.h"
#include "platform/nullmodem.h"
#include "platform/openfailure.h"
#include "platform/portlist.h"
#include "platform/termiossettings.h"
#include "platform/uniquefd.h"
#include "tools/comreport.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace quellmar {

namespace fs = std::filesystem;

namespace {

// COM names map to /dev/ttyS with one subtracted, so COM1 to COM128 cover /dev/ttyS0 to
// /dev/ttyS127; the out-of-range message in readPortFacts quotes both ends.
constexpr int kComPorts = 128;
// serial8250 and its kin hang their ports below devices of this bus; the driver of interest is
// the one above them.
constexpr std::string_view kSerialBaseBus = "/bus/serial-base/";
// Bounds both upward walks in readSysfsFacts: the port's own device directory and at most three of
// its parents are looked at.
constexpr int kMaxParentSteps = 4;

// "COM" followed by decimal digits only: the number, or 0 when it is too large to hold.
std::optional<long> comNumberOf(const std::string& name)
{
    // At least one character must follow "COM", so "COM" alone is a path; the prefix is matched
    // case-sensitively.
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return std::nullopt;
    if (!std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long number = 0;
    const auto [ptr, ec] = std::from_chars(name.data() + 3, name.data() + name.size(), number);
    // Every byte is already a digit, so only overflow fails here; returning 0 lets
    // comNumberInRange reject it, and a very long "COM" name is reported out of range instead of
    // being opened as a path.
    if (ec != std::errc() || ptr != name.data() + name.size()) return 0;
    return number;
}

bool comNumberInRange(long number)
{
    // "COM0" and too-large numbers (both 0 or above 128) fail here.
    return number >= 1 && number <= kComPorts;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty() || from == to) return;
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string firstLine(const fs::path& file)
{
    // A file that cannot be opened yields an empty string, which callers take as "not there".
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // getline already drops the LF; trailing CR and spaces are stripped so the value parses whole.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::optional<std::uint16_t> hex16(const fs::path& file)
{
    const std::string text = firstLine(file);
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Only a line that is entirely hex and at most 0xFFFF counts: "0403" gives 0x0403, while "",
    // "12345" or "04g3" give nothing.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value > 0xFFFF)
        return std::nullopt;
    return std::uint16_t(value);
}

template <typename T> Result<T> ioctlFact(int fd, unsigned long request, const char* name)
{
    T value{};
    // The request's name travels with errno so the report shows which query was refused.
    if (::ioctl(fd, request, &value) < 0) return IoError{errno, name};
    return value;
}

Result<SerialFacts> readSerial(int fd)
{
    const auto s = ioctlFact<serial_struct>(fd, TIOCGSERIAL, "TIOCGSERIAL");
    // A refused TIOCGSERIAL yields only its error; no partial facts are kept.
    if (!s) return s.error();
    // port and flags are widened to 32 bits and io_type narrowed to a byte; the other fields are
    // copied as they are.
    return SerialFacts{s->type,
                       s->line,
                       std::uint32_t(s->port),
                       s->irq,
                       std::uint32_t(s->flags),
                       s->xmit_fifo_size,
                       s->baud_base,
                       s->custom_divisor,
                       s->close_delay,
                       s->closing_wait,
                       std::uint8_t(s->io_type)};
}

Result<TermiosFacts> readTermios(int fd, termios& settings)
{
    // The caller's termios is filled as well, so readTty can derive line settings without a second
    // TCGETS.
    if (::tcgetattr(fd, &settings) < 0) return IoError{errno, "TCGETS"};
    TermiosFacts t;
    t.iflag = settings.c_iflag;
    t.oflag = settings.c_oflag;
    t.cflag = settings.c_cflag;
    t.lflag = settings.c_lflag;
    t.line = settings.c_line;
    for (int i = 0; i < NCCS; ++i)
        t.cc[std::size_t(i)] = settings.c_cc[i];
    // A rate that cannot be read shows as 0, and the input rate is recorded as equal to the output
    // rate.
    const auto baud = readBaudRate(fd);
    t.outputBaud = baud ? *baud : 0;
    t.inputBaud = t.outputBaud;
    return t;
}

// Facts of a tty: every step is asked, and a refused one keeps its error.
void readTty(int fd, PortFacts& facts)
{
    facts.serial = readSerial(fd);
    termios settings{};
    facts.termios = readTermios(fd, settings);
    facts.modemBits = ioctlFact<int>(fd, TIOCMGET, "TIOCMGET");
    // Line settings need the termios; the modem bits are optional and passed as -1 when TIOCMGET
    // was refused.
    if (*facts.termios) {
        const int modem = *facts.modemBits ? facts.modemBits->value() : -1;
        facts.line =
            lineSettingsFromTermios(settings, facts.termios->value().outputBaud, modem, {});
    }
    const auto counters = ioctlFact<serial_icounter_struct>(fd, TIOCGICOUNT, "TIOCGICOUNT");
    if (counters)
        facts.counters =
            CounterFacts{std::uint32_t(counters->cts),        std::uint32_t(counters->dsr),
                         std::uint32_t(counters->rng),        std::uint32_t(counters->dcd),
                         std::uint32_t(counters->rx),         std::uint32_t(counters->tx),
                         std::uint32_t(counters->frame),      std::uint32_t(counters->overrun),
                         std::uint32_t(counters->parity),     std::uint32_t(counters->brk),
                         std::uint32_t(counters->buf_overrun)};
    else
        facts.counters = counters.error();
    struct stat st
    {
    };
    // The sysfs lookup goes by the device number of the open descriptor, not by the path, so a
    // symlinked name reaches the same node.
    if (::fstat(fd, &st) < 0)
        facts.sysfs = IoError{errno, "sysfs"};
    else
        facts.sysfs = readSysfsFacts(major(st.st_rdev), minor(st.st_rdev));
}

// The virtual cable has no driver to ask: its line settings and input lines are what it tells.
void readNullModemEnd(SerialDevice& device, PortFacts& facts)
{
    facts.line = device.lineSettings();
    const auto status = device.modemStatus();
    // Without a status only its error is kept; the line settings above stay.
    if (!status) {
        facts.modemBits = status.error();
        return;
    }
    // The cable's input lines become the TIOCM bits a tty reports, rlsd standing for carrier, so
    // both kinds are read alike.
    facts.modemBits = (status->cts ? TIOCM_CTS : 0) | (status->dsr ? TIOCM_DSR : 0) |
                      (status->ring ? TIOCM_RNG : 0) | (status->rlsd ? TIOCM_CAR : 0);
}

bool heldByThisProcess(const std::string& path)
{
    // Asked only after an open failed with EBUSY, to tell this program's own running port from
    // another holder.
    const auto holders = findDeviceHolders(path);
    return std::any_of(holders.begin(), holders.end(),
                       [](const DeviceHolder& holder) { return holder.pid == ::getpid(); });
}

} // namespace

std::vector<std::string> comToolPortNames()
{
    std::vector<std::string> names;
    // COM1 to COM128 come first, then every path listSerialPorts finds; a path that a COM name
    // also maps to can appear in both forms.
    for (int n = 1; n <= kComPorts; ++n)
        names.push_back("COM" + std::to_string(n));
    for (const PortInfo& port : listSerialPorts())
        names.push_back(port.path);
    return names;
}

std::string devicePathOfPortName(const std::string& name)
{
    // "COM1" becomes "/dev/ttyS0" and "COM128" "/dev/ttyS127"; an out-of-range COM name and every
    // other name pass through unchanged.
    if (const auto number = comNumberOf(name); number && comNumberInRange(*number))
        return "/dev/ttyS" + std::to_string(*number - 1);
    return name;
}

Result<SysfsFacts> readSysfsFacts(unsigned major, unsigned minor, const std::string& sysDevCharDir)
{
    std::error_code ec;
    const fs::path device = fs::canonical(
        fs::path(sysDevCharDir) / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    // A node with no major:minor entry under sysDevCharDir yields an error tagged "sysfs" instead
    // of facts.
    if (ec) return IoError{ec.value(), "sysfs"};
    SysfsFacts facts;
    // The driver: the first one upwards that is not the serial core's own bus.
    fs::path dir = fs::canonical(device / "device", ec);
    // A tty without a "device" link leaves portDevice empty: the facts come back with no driver,
    // latency or USB identity, and no error.
    const fs::path portDevice = ec ? fs::path() : dir;
    for (int up = 0; up < kMaxParentSteps && !portDevice.empty() && !dir.empty(); ++up) {
        std::error_code linkEc;
        const fs::path link = fs::read_symlink(dir / "driver", linkEc);
        // Links into the serial-base bus are skipped, so an 8250-style port reports the driver of
        // the device above it.
        if (!linkEc && link.string().find(kSerialBaseBus) == std::string::npos) {
            facts.driver = link.filename().string();
            break;
        }
        dir = dir.parent_path();
    }
    if (portDevice.empty()) return facts;
    const std::string latency = firstLine(portDevice / "latency_timer");
    // atoi turns a non-numeric value into 0; a missing file leaves the latency unset.
    if (!latency.empty()) facts.latencyTimerMs = std::atoi(latency.c_str());
    dir = portDevice;
    // The USB identity sits on the first directory upwards with idVendor, usually the USB device
    // above the interface; `continue` still steps up because the step is in the loop header.
    for (int up = 0; up < kMaxParentSteps && !dir.empty(); ++up, dir = dir.parent_path()) {
        std::error_code existsEc;
        if (!fs::exists(dir / "idVendor", existsEc)) continue;
        facts.usbVendorId = hex16(dir / "idVendor");
        facts.usbProductId = hex16(dir / "idProduct");
        facts.manufacturer = firstLine(dir / "manufacturer");
        facts.product = firstLine(dir / "product");
        facts.serialNumber = firstLine(dir / "serial");
        break;
    }
    return facts;
}

PortFacts readPortFacts(const std::string& portName)
{
    PortFacts facts;
    facts.devicePath = devicePathOfPortName(portName);
    // Paths shown in the title and in messages have control bytes escaped, while devicePath stays
    // raw for the system calls.
    const std::string shownPath = escapeControlBytes(facts.devicePath);
    facts.title = facts.devicePath == portName
                      ? shownPath
                      : escapeControlBytes(portName) + " (" + shownPath + ")";
    // An out-of-range COM name is refused before any file is touched.
    if (const auto number = comNumberOf(portName); number && !comNumberInRange(*number)) {
        facts.refusal = facts.title + " is out of range: the COM names go from COM1 to COM" +
                        std::to_string(kComPorts) + " (/dev/ttyS0 to /dev/ttyS" +
                        std::to_string(kComPorts - 1) + "); other devices are named by their path";
        return facts;
    }
    const auto notSerial = [&](const std::string& what) {
        facts.refusal = shownPath + " is " + what + ", not a serial device";
        return facts;
    };
    const auto fail = [&](int errnoValue) {
        facts.openError = IoError{errnoValue, "open " + shownPath};
        facts.openExplanation = explainOpenFailure(facts.devicePath, errnoValue);
        // The explanation names the raw path; it is swapped for the escaped form so control bytes
        // never reach the text.
        replaceAll(facts.openExplanation, facts.devicePath, shownPath);
        if (errnoValue == EBUSY && heldByThisProcess(facts.devicePath))
            facts.openExplanation = "cannot open " + shownPath + ": " + std::strerror(EBUSY) +
                                    "\n  A running port of this program uses it; the report can "
                                    "be made while the port is stopped.";
        return facts;
    };
    // The program's null-modem ends are opened through openSerialDevice and are neither stat'ed
    // nor locked.
    if (nullModemEndOf(facts.devicePath)) {
        auto device = openSerialDevice(facts.devicePath);
        if (!device) return fail(device.error().errnoValue);
        readNullModemEnd(**device, facts);
        return facts;
    }
    // Only a character device can be one; nothing else is opened (a FIFO's open may block).
    struct stat status
    {
    };
    // When stat fails the open below is still tried, so a missing path is explained through open's
    // errno by fail.
    if (::stat(facts.devicePath.c_str(), &status) == 0 && !S_ISCHR(status.st_mode))
        return notSerial(S_ISREG(status.st_mode)    ? "a regular file"
                         : S_ISDIR(status.st_mode)  ? "a directory"
                         : S_ISFIFO(status.st_mode) ? "a FIFO"
                         : S_ISBLK(status.st_mode)  ? "a block device"
                         : S_ISSOCK(status.st_mode) ? "a socket"
                                                    : "no device");
    // Not shared: a device that another program (or a running port of this one) holds is
    // refused as the port's own open would refuse it.
    UniqueFd fd(::open(facts.devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid()) return fail(errno);
    // An exclusive lock taken without waiting; EWOULDBLOCK is turned into EBUSY so a locked device
    // gets the same explanation as one the kernel reports busy.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        fd.reset(); // the look for the holders must not find this descriptor
        return fail(error);
    }
    // A character device without a terminal's settings (/dev/null, /dev/zero) is no port.
    termios settings{};
    // Only ENOTTY marks a non-terminal; any other TCGETS error goes on to readTty, which records
    // it with the facts of each step.
    if (::tcgetattr(fd.get(), &settings) < 0 && errno == ENOTTY)
        return notSerial(std::string("a character device without terminal settings (TCGETS: ") +
                         std::strerror(ENOTTY) + ")");
    readTty(fd.get(), facts);
    return facts;
}

} // namespace quellmar
