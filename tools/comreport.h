#pragma once
// The COM information report: what Linux tells about one serial device in its present state,
// as plain text in a fixed frame. A banner names the device; each step that asks the driver
// something gets a heading block and its section, or one error line "<step> Error [errno] text"
// when the driver refuses it, and the report goes on with the next step. Speeds are also given
// in decimal below their field ("BaudRate 38400"). Flag words are listed one
// flag a line, "[○]" for a flag that is set and "[－]" for one that is not. Every line ends with
// CR LF.

#include "platform/serialdevice.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quellmar {

// serial_struct of TIOCGSERIAL: the UART and how the driver drives it.
struct SerialFacts
{
    int type = 0;
    int line = 0;
    std::uint32_t port = 0;
    int irq = 0;
    std::uint32_t flags = 0;
    int xmitFifoSize = 0;
    int baudBase = 0;
    int customDivisor = 0;
    std::uint16_t closeDelay = 0;
    std::uint16_t closingWait = 0;
    std::uint8_t ioType = 0;
};

// The termios block of TCGETS, with the speeds in bits per second.
struct TermiosFacts
{
    std::uint32_t iflag = 0;
    std::uint32_t oflag = 0;
    std::uint32_t cflag = 0;
    std::uint32_t lflag = 0;
    std::uint8_t line = 0;
    std::array<std::uint8_t, 32> cc{}; // indexed by VINTR, VQUIT, ...
    std::uint32_t inputBaud = 0;
    std::uint32_t outputBaud = 0;
};

// serial_icounter_struct of TIOCGICOUNT: what the driver counted since the port came up.
struct CounterFacts
{
    std::uint32_t cts = 0, dsr = 0, rng = 0, dcd = 0;
    std::uint32_t rx = 0, tx = 0;
    std::uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};

// What sysfs knows about the device; empty texts and nullopt where it knows nothing.
struct SysfsFacts
{
    std::string driver;
    std::optional<std::uint16_t> usbVendorId;
    std::optional<std::uint16_t> usbProductId;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::optional<int> latencyTimerMs; // the USB adapter's latency timer (FTDI), when it has one
};

// Everything one look at a device found. A step that the device's kind does not have is
// nullopt and leaves no trace in the report; a step that failed holds its error.
struct PortFacts
{
    std::string title;      // the name in the banner: "COM1 (/dev/ttyS0)", "/dev/ttyUSB0"
    std::string devicePath; // what was opened
    std::optional<IoError> openError;
    std::string openExplanation; // why it could not be opened and what to do, lines by '\n'
    // Why no report was made of the name at all: a COM name out of range, or a path that is
    // no serial device (a regular file, a FIFO, /dev/null). One sentence.
    std::string refusal;
    std::optional<Result<SerialFacts>> serial;
    std::optional<Result<TermiosFacts>> termios;
    std::optional<Result<LineSettings>> line; // the line settings the termios block means
    std::optional<Result<int>> modemBits;     // TIOCM_* bits of TIOCMGET
    std::optional<Result<CounterFacts>> counters;
    std::optional<Result<SysfsFacts>> sysfs;
};

// The names the COM tool offers: "COM1" to "COM128", then the serial devices found on the
// machine (platform/portlist.h), null-modem ends included.
std::vector<std::string> comToolPortNames();
// The device a name of that list means: "COMn" is /dev/ttyS<n-1>; any other name is a path
// (a COM name out of range is kept as it is; readPortFacts refuses it).
std::string devicePathOfPortName(const std::string& name);

// "COM" with digits and no more, whatever the number; readPortFacts refuses COM0 and COM129 and
// above with the range in its refusal. Opens the device only for the moment of reading and reads
// every step. The look changes nothing: no setting, no modem line, no queue. (Like every first open
// of a tty, the kernel raises DTR and RTS as the device opens and drops them at close when HUPCL is
// set.) A device that is open already (by this or another program) fails with EBUSY.
PortFacts readPortFacts(const std::string& portName);

// The facts sysfs has for the character device `rdev` (major and minor number) below
// `sysDevCharDir` (normally /sys/dev/char); ENOENT when sysfs has no entry (a pseudo-terminal).
[[nodiscard]] Result<SysfsFacts> readSysfsFacts(unsigned major, unsigned minor,
                                                const std::string& sysDevCharDir = "/sys/dev/char");

// The report text (UTF-8, CR LF line ends).
std::string comReport(const PortFacts& facts);

} // namespace quellmar
