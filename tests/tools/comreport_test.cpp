// The COM information report: its frame and line formats from facts made by the test, and real
// looks at a pseudo-terminal, the null-modem cable's ends, a missing and a busy device.

#include "platform/nullmodem.h"
#include "platform/serialdevice.h"
#include "support/serialrig.h"
#include "tools/comreport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quellmar {
namespace {

namespace fs = std::filesystem;

const std::string kRule = "#######################################";

std::string banner(const std::string& title)
{
    // A banner is the rule, "# Default Status [title]", the rule again and an empty line, every
    // line ending in CRLF.
    return kRule + "\r\n# Default Status [" + title + "]\r\n" + kRule + "\r\n\r\n";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search restarts one past each hit, so overlapping matches count: "aa" appears twice in
    // "aaa".
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++count;
    return count;
}

// The lines of the list under `heading`, up to the empty line that ends it.
std::vector<std::string> listLines(const std::string& report, const std::string& heading)
{
    std::vector<std::string> lines;
    // With no such heading the result is empty.
    auto pos = report.find("--- " + heading + " ---\r\n");
    if (pos == std::string::npos) return lines;
    std::istringstream in(report.substr(pos));
    std::string line;
    // Skips the heading line. getline splits on LF only, so every line keeps its CR and the list
    // ends at a line that is just "\r".
    std::getline(in, line);
    while (std::getline(in, line) && line != "\r")
        lines.push_back(line);
    return lines;
}

// The errno that `request` gives on `path`, as the report has to show it.
template <typename T> int errnoOf(const std::string& path, unsigned long request)
{
    // If the open fails, fd is -1 and the ioctl's error is then the one recorded. The function
    // returns 0 when the request succeeds; T is the request's argument type.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    T value{};
    const int rc = ::ioctl(fd, request, &value);
    const int error = rc < 0 ? errno : 0;
    ::close(fd);
    return error;
}

TEST(ComReportFormat, FieldsAndListsKeepTheFrame)
{
    // The facts are built by hand, so the format is checked against known values without a device.
    PortFacts facts;
    facts.title = "COM3 (/dev/ttyS2)";
    SerialFacts serial;
    serial.type = PORT_16550A;
    serial.flags = ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY;
    serial.baudBase = 115200;
    serial.closingWait = 3000;
    facts.serial = serial;
    TermiosFacts termios;
    termios.cflag = CS7 | CREAD | PARENB;
    termios.cc[VSTART] = 0x11;
    termios.cc[VEOL] = 0xFF;
    termios.outputBaud = 9600;
    facts.termios = termios;
    LineSettings line;
    line.dataBits = 7;
    line.parity = Parity::Even;
    facts.line = line;
    facts.modemBits = TIOCM_DTR | TIOCM_CTS;
    facts.counters = IoError{EINVAL, "TIOCGICOUNT"};
    const std::string report = comReport(facts);

    // rfind(x, 0) == 0 is a starts-with check. The serial section comes right after the banner,
    // and type PORT_16550A (4) is shown as 8 hex digits.
    EXPECT_EQ(report.rfind(banner("COM3 (/dev/ttyS2)") + kRule + "\r\n# TIOCGSERIAL\r\n" + kRule +
                               "\r\n--- serial_struct ---\r\n[00000004]:type",
                           0),
              0u)
        << report;
    // The hex width follows the field's size: 0x1C200 = 115200 in eight digits, 0xBB8 = 3000 in
    // four, single characters in two. Baud fields get a second line in decimal. TIOCMGET shows
    // TIOCM_DTR (0x002) | TIOCM_CTS (0x020) = 0x22, and a failed step shows its errno number and
    // text.
    for (const char* line : {
             "[0001C200]:baud_base               <基準ボーレート>\r\nbaud_base 115200\r\n",
             "[0BB8]    :closing_wait            <クローズ送信待ち(1/100秒)>\r\n",
             "[00002580]:ospeed                  <出力ボーレート>\r\nospeed 9600\r\n",
             "[11]      :c_cc[VSTART]            <制御文字>\r\n",
             "[FF]      :c_cc[VEOL]              <制御文字>\r\n",
             "[07]      :ByteSize                <１ByteのBit数,4-8>\r\n",
             "[02]      :Parity                  <Parity>\r\n",
             "TIOCMGET = [00000022]\r\n\r\n",
             "TIOCGICOUNT Error [22] Invalid argument\r\n",
         })
        EXPECT_TRUE(contains(report, line)) << line << "\n" << report;
    // The failed counters step prints only its error line, with no section header, and absent
    // sysfs facts leave nothing at all.
    EXPECT_FALSE(contains(report, "# TIOCGICOUNT"));
    EXPECT_FALSE(contains(report, "sysfs")) << "a step the device does not have leaves no trace";

    // A field that holds one value marks that entry and no other.
    const auto uart = listLines(report, "UARTタイプ");
    // The UART list has 14 entries; PORT_16550A is the fifth, and it is the only one marked.
    ASSERT_EQ(uart.size(), 14u);
    EXPECT_EQ(uart[4], "[○]PORT_16550A\r");
    EXPECT_EQ(std::count_if(uart.begin(), uart.end(),
                            [](const std::string& l) { return l.starts_with("[○]"); }),
              1);
    EXPECT_EQ(listLines(report, "CSIZE"),
              (std::vector<std::string>{"[－]CS5\r", "[－]CS6\r", "[○]CS7\r", "[－]CS8\r"}));
    const auto flags = listLines(report, "フラグ");
    // The count runs from the flags heading to the end of the report, and the two flags set give
    // exactly two marks.
    EXPECT_EQ(countOf(report.substr(report.find("--- フラグ ---")), "[○]ASYNC_"), 2);
    EXPECT_NE(std::find(flags.begin(), flags.end(), "[○]ASYNC_SKIP_TEST\r"), flags.end());
    const auto modem = listLines(report, "モデム信号");
    // The modem list keeps a fixed order: DTR second, RTS third, CTS sixth.
    EXPECT_EQ(modem[1], "[○]TIOCM_DTR\r");
    EXPECT_EQ(modem[2], "[－]TIOCM_RTS\r");
    EXPECT_EQ(modem[5], "[○]TIOCM_CTS\r");
}

TEST(ComReportFormat, OpenFailureGivesTheBannerAndItsExplanationOnly)
{
    PortFacts facts;
    facts.title = "/dev/ttyUSB9";
    facts.openError = IoError{ENOENT, "open /dev/ttyUSB9"};
    facts.openExplanation = "cannot open /dev/ttyUSB9: No such file or directory\n  The device "
                            "does not exist.";
    facts.termios = TermiosFacts{}; // never shown after a failed open
    // After a failed open the report is only the banner, the errno line and the explanation with
    // its LF turned into CRLF; the termios facts set above are left out.
    EXPECT_EQ(comReport(facts), banner("/dev/ttyUSB9") +
                                    "Open Error [2] No such file or directory\r\n"
                                    "cannot open /dev/ttyUSB9: No such file or directory\r\n"
                                    "  The device does not exist.\r\n");
}

TEST(ComReport, PortNamesOfferTheComPortsThenTheDevicesFound)
{
    const auto names = comToolPortNames();
    // 128 COM names plus the two null-modem ends make at least 130 entries, and the null-modem
    // ends come last.
    ASSERT_GE(names.size(), 130u);
    EXPECT_EQ(names[0], "COM1");
    EXPECT_EQ(names[127], "COM128");
    EXPECT_EQ(names[names.size() - 2], "null-modem:A");
    EXPECT_EQ(names.back(), "null-modem:B");
    const struct
    {
        std::string name, path;
    } cases[] = {{"COM1", "/dev/ttyS0"}, {"COM128", "/dev/ttyS127"},
                 {"COM0", "COM0"},       {"COM129", "COM129"},
                 {"COM1x", "COM1x"},     {"/dev/ttyUSB0", "/dev/ttyUSB0"}};
    for (const auto& c : cases)
        EXPECT_EQ(devicePathOfPortName(c.name), c.path) << c.name;
}

TEST(ComReport, MissingDeviceGivesTheBannerAndOneOpenError)
{
    const std::string path = "/dev/ttyQuellmarMissing7";
    const std::string report = comReport(readPortFacts(path));
    EXPECT_EQ(report.rfind(banner(path) +
                               "Open Error [2] No such file or directory\r\ncannot open " + path,
                           0),
              0u)
        << report;
    // The failed open stops every later step, so there is exactly one error line.
    EXPECT_EQ(countOf(report, "Error ["), 1);
    EXPECT_TRUE(contains(report, "  The device does not exist.\r\n")) << report;

    // A COM name resolves to its device path, and the title carries both the name and the path.
    const PortFacts com = readPortFacts("COM128");
    EXPECT_EQ(com.title, "COM128 (/dev/ttyS127)");
    EXPECT_EQ(com.devicePath, "/dev/ttyS127");
}

TEST(ComReport, PseudoTerminalReportsWhatItHasAndAnErrorLineForEachRefusedStep)
{
    const test::PtyPeer pty;
    ASSERT_FALSE(pty.slavePath().empty());
    {
        // The slave is set raw at 19200 with VSTART 0x11 first, so the report's values are known
        // in advance.
        const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        cfmakeraw(&t);
        cfsetspeed(&t, B19200);
        t.c_cc[VSTART] = 0x11;
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }
    // The master's settings are saved so the end of the test can check that reading the facts
    // changed nothing.
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.masterFd(), &before), 0);

    const std::string report = comReport(readPortFacts(pty.slavePath()));

    EXPECT_EQ(report.rfind(banner(pty.slavePath()), 0), 0u) << report;
    // The errnos are measured on this system rather than assumed; only TIOCGSERIAL is required to
    // fail on a pseudo-terminal.
    const int serialErrno = errnoOf<serial_struct>(pty.slavePath(), TIOCGSERIAL);
    const int modemErrno = errnoOf<int>(pty.slavePath(), TIOCMGET);
    const int countErrno = errnoOf<serial_icounter_struct>(pty.slavePath(), TIOCGICOUNT);
    ASSERT_NE(serialErrno, 0);
    EXPECT_TRUE(contains(report, banner(pty.slavePath()) + "TIOCGSERIAL Error [" +
                                     std::to_string(serialErrno) + "] " +
                                     std::strerror(serialErrno) + "\r\n" + kRule +
                                     "\r\n# TCGETS\r\n" + kRule + "\r\n--- termios ---\r\n"))
        << report;
    // 0x4B00 is 19200, the speed set above, shown both in termios and in the line settings.
    EXPECT_TRUE(contains(report, "[00004B00]:ospeed                  <出力ボーレート>\r\n"));
    EXPECT_TRUE(contains(report, "[11]      :c_cc[VSTART]            <制御文字>\r\n"));
    EXPECT_TRUE(contains(report, "[○]CS8\r\n"));
    EXPECT_TRUE(contains(report, "[－]ICANON\r\n"));
    EXPECT_TRUE(contains(report, "# LineSettings\r\n" + kRule +
                                     "\r\n--- LineSettings ---\r\n"
                                     "[00004B00]:BaudRate                <現在のボーレート>\r\n"
                                     "BaudRate 19200\r\n"));
    // These error lines are checked only where the ioctl actually fails here.
    if (modemErrno != 0) {
        EXPECT_TRUE(contains(report, "TIOCMGET Error [" + std::to_string(modemErrno) + "] " +
                                         std::strerror(modemErrno) + "\r\n"));
    }
    if (countErrno != 0) {
        EXPECT_TRUE(contains(report, "TIOCGICOUNT Error [" + std::to_string(countErrno) + "] " +
                                         std::strerror(countErrno) + "\r\n"));
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(pty.slavePath().c_str(), &st), 0);
    // The sysfs error is expected only when /sys/dev/char/major:minor is missing for this device.
    const std::string sysEntry = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                                 std::to_string(minor(st.st_rdev));
    if (!fs::exists(sysEntry)) {
        EXPECT_TRUE(contains(report, "sysfs Error [2] No such file or directory\r\n")) << report;
    }

    // The look changed nothing.
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.masterFd(), &after), 0);
    // Compares the raw bytes of the whole structure, so any changed field fails the test.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(ComReport, NullModemEndsReportTheirSettingsAndTheLinesTheOtherEndDrives)
{
    {
        const std::string report = comReport(readPortFacts(kNullModemPathA));
        // A null-modem end has no serial or termios sections; its report starts with the line
        // settings.
        EXPECT_EQ(report.rfind(banner("null-modem:A") + kRule + "\r\n# LineSettings\r\n", 0), 0u)
            << report;
        EXPECT_TRUE(contains(report, "TIOCMGET = [00000000]\r\n")) << report;
        EXPECT_EQ(countOf(report, "Error ["), 0) << report;
    }
    auto b = openSerialDevice(kNullModemPathB); // opening raises its DTR and RTS
    ASSERT_TRUE(b);
    // With B open, A sees CTS, CAR and DSR set and RNG clear, in the list's fixed order.
    const std::string report = comReport(readPortFacts(kNullModemPathA));
    EXPECT_TRUE(
        contains(report, "[○]TIOCM_CTS\r\n[○]TIOCM_CAR\r\n[－]TIOCM_RNG\r\n[○]TIOCM_DSR\r\n"))
        << report;

    // An end that is open already (a running port) is refused, and the report says why.
    const std::string busy = comReport(readPortFacts(kNullModemPathB));
    EXPECT_EQ(busy.rfind(banner("null-modem:B") + "Open Error [16] Device or resource busy\r\n", 0),
              0u)
        << busy;
    EXPECT_TRUE(contains(busy, "can be open once")) << busy;
}

TEST(ComReport, DeviceHeldByARunningPortIsRefusedWithTheReason)
{
    const test::PtyPeer pty;
    ASSERT_FALSE(pty.slavePath().empty());
    // The device opened here holds the slave, so the report's open is refused with 16 and a reason
    // naming this program's port.
    auto port = openSerialDevice(pty.slavePath());
    ASSERT_TRUE(port);
    const std::string report = comReport(readPortFacts(pty.slavePath()));
    EXPECT_EQ(
        report.rfind(banner(pty.slavePath()) + "Open Error [16] Device or resource busy\r\n", 0),
        0u)
        << report;
    EXPECT_TRUE(contains(report, "\r\n  A running port of this program uses it")) << report;
    EXPECT_EQ(countOf(report, "Error ["), 1);
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void link(const fs::path& at, const std::string& target)
{
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
}

TEST(ComReport, SysfsFactsOfAUsbAdapter)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // The fake tree is shaped like sysfs: char/188:0 links to the tty entry, whose device link
    // leads back to the port directory, whose driver link names the driver. The USB IDs and
    // strings sit in the ancestor USB directory.
    const fs::path usb = root / "devices" / "usb1" / "1-1";
    writeFile(usb / "idVendor", "0403\n");
    writeFile(usb / "idProduct", "6001\n");
    writeFile(usb / "manufacturer", "FTDI\n");
    writeFile(usb / "product", "FT232R USB UART\n");
    writeFile(usb / "serial", "A1B2\n");
    const fs::path port = usb / "1-1:1.0" / "ttyUSB0";
    writeFile(port / "latency_timer", "16\n");
    link(port / "driver", "../../../../bus/usb-serial/drivers/ftdi_sio");
    fs::create_directories(port / "tty" / "ttyUSB0");
    link(port / "tty" / "ttyUSB0" / "device", "../..");
    link(root / "char" / "188:0", "../devices/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0");

    // The fake char directory is passed in, so no real sysfs is read.
    const auto facts = readSysfsFacts(188, 0, (root / "char").string());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->driver, "ftdi_sio");
    EXPECT_EQ(facts->usbVendorId, 0x0403);
    EXPECT_EQ(facts->usbProductId, 0x6001);
    EXPECT_EQ(facts->serialNumber, "A1B2");
    EXPECT_EQ(facts->latencyTimerMs, 16);

    PortFacts all;
    all.title = "/dev/ttyUSB0";
    all.sysfs = *facts;
    // The IDs are shown as four hex digits, and every value loses its trailing LF.
    EXPECT_EQ(comReport(all), banner("/dev/ttyUSB0") + kRule + "\r\n# sysfs\r\n" + kRule +
                                  "\r\n--- sysfs ---\r\n"
                                  "driver         = [ftdi_sio]\r\n"
                                  "idVendor       = [0403]\r\n"
                                  "idProduct      = [6001]\r\n"
                                  "manufacturer   = [FTDI]\r\n"
                                  "product        = [FT232R USB UART]\r\n"
                                  "serial         = [A1B2]\r\n"
                                  "latency_timer  = [16]\r\n\r\n");
    // A major:minor with no entry under the char directory gives ENOENT.
    EXPECT_EQ(readSysfsFacts(136, 99, (root / "char").string()).error().errnoValue, ENOENT);
}

} // namespace
} // namespace quellmar
