// The port list and the explanations of open failures, on a device tree made by the test, on
// pseudo-terminals and on files of the test's own.

#include "platform/openfailure.h"
#include "platform/portlist.h"
#include "platform/serialdevice.h"
#include "support/ptymaster.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace quellmar {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void link(const fs::path& at, const std::string& target)
{
    fs::create_directories(at.parent_path());
    fs::create_directory_symlink(target, at);
}

// A /dev and /sys/class/tty as the kernel lays them out: a 16550A behind the pnp "serial" driver
// (through the two serial-base devices), a ttyS without hardware, an FTDI adapter with a by-id
// link, and a CDC-ACM board without a serial number.
class PortTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const fs::path dev = root() / "dev";
        const fs::path sys = root() / "sys";
        for (const char* name :
             {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyUSB0", "ttyACM0", "tty1", "console"})
            writeFile(dev / name, "");
        link(dev / "serial" / "by-id" / "usb-FTDI_FT232R_A1B2-if00-port0", "../../ttyUSB0");

        const fs::path tty = sys / "class" / "tty";
        writeFile(tty / "ttyS0" / "type", "0\n");
        writeFile(tty / "ttyS1" / "type", "4\n");
        const fs::path pnp = sys / "devices" / "pnp0" / "00:01";
        fs::create_directories(pnp / "00:01:0" / "00:01:0.0");
        link(pnp / "00:01:0" / "00:01:0.0" / "driver", "../../../../bus/serial-base/drivers/port");
        link(pnp / "00:01:0" / "driver", "../../../bus/serial-base/drivers/ctrl");
        link(pnp / "driver", "../../bus/pnp/drivers/serial");
        link(tty / "ttyS1" / "device", "../../../devices/pnp0/00:01/00:01:0/00:01:0.0");

        const fs::path ftdi = sys / "devices" / "usb1" / "1-1";
        writeFile(ftdi / "idVendor", "0403\n");
        writeFile(ftdi / "idProduct", "6001\n");
        writeFile(ftdi / "serial", "A1B2\n");
        writeFile(ftdi / "product", "FT232R USB UART\n");
        fs::create_directories(ftdi / "1-1:1.0" / "ttyUSB0");
        link(ftdi / "1-1:1.0" / "ttyUSB0" / "driver",
             "../../../../../bus/usb-serial/drivers/ftdi_sio");
        link(tty / "ttyUSB0" / "device", "../../../devices/usb1/1-1/1-1:1.0/ttyUSB0");

        const fs::path acm = sys / "devices" / "usb1" / "1-2";
        writeFile(acm / "idVendor", "2341\n");
        writeFile(acm / "idProduct", "0043\n");
        writeFile(acm / "manufacturer", "Arduino\n");
        fs::create_directories(acm / "1-2:1.0");
        link(acm / "1-2:1.0" / "driver", "../../../../bus/usb/drivers/cdc_acm");
        link(tty / "ttyACM0" / "device", "../../../devices/usb1/1-2/1-2:1.0");
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()); }

    PortScanRoots roots() const
    {
        PortScanRoots r;
        r.devDir = (root() / "dev").string();
        r.sysClassTtyDir = (root() / "sys" / "class" / "tty").string();
        // ttyS2 and ttyS3 have no sysfs type: ask as TIOCGSERIAL would answer.
        r.uartType = [](const std::string& path) -> std::optional<int> {
            if (path.ends_with("ttyS2")) return PORT_UNKNOWN;
            return std::nullopt; // ttyS3: cannot be told, so it is listed
        };
        return r;
    }

    std::string dev(const char* name) const { return (root() / "dev" / name).string(); }

private:
    QTemporaryDir m_dir;
};

TEST_F(PortTree, ListsPortsWithHardwareAndTheirUsbFacts)
{
    const std::vector<PortInfo> expected = {
        {dev("ttyACM0"), "Arduino USB serial device (cdc_acm)", "cdc_acm", 0x2341, 0x0043, "", ""},
        {dev("ttyS1"), "serial port, UART 16550A (serial)", "serial", {}, {}, "", ""},
        {dev("ttyS3"), "serial port", "", {}, {}, "", ""},
        {dev("ttyUSB0"), "FT232R USB UART (ftdi_sio)", "ftdi_sio", 0x0403, 0x6001, "A1B2",
         (root() / "dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0").string()},
        {"null-modem:A", "virtual null-modem cable, end A (to null-modem:B)", "", {}, {}, "", ""},
        {"null-modem:B", "virtual null-modem cable, end B (to null-modem:A)", "", {}, {}, "", ""},
    };
    EXPECT_EQ(listSerialPorts(roots()), expected);
}

TEST_F(PortTree, PrintsOneTabSeparatedLinePerPort)
{
    const auto ports = listSerialPorts(roots());
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(portListLine(ports[3]),
              dev("ttyUSB0") + "\tFT232R USB UART (ftdi_sio)\t0403:6001\tA1B2\t" +
                  (root() / "dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0").string());
    EXPECT_EQ(portListLine(ports[2]), dev("ttyS3") + "\tserial port\t-\t-\t-");
}

TEST_F(PortTree, MissingDeviceListsTheDevicesThatExist)
{
    const std::string text = explainOpenFailure(dev("ttyUSB7"), ENOENT, roots());
    EXPECT_EQ(text.rfind("cannot open " + dev("ttyUSB7") + ": " + std::strerror(ENOENT), 0), 0u)
        << text;
    EXPECT_NE(text.find("The device does not exist."), std::string::npos) << text;
    EXPECT_NE(text.find(dev("ttyUSB0") + "  FT232R USB UART"), std::string::npos) << text;
    EXPECT_NE(text.find("null-modem:B"), std::string::npos) << text;

    const std::string noHardware = explainOpenFailure(dev("ttyS0"), ENXIO, roots());
    EXPECT_NE(noHardware.find("exists, but no hardware"), std::string::npos) << noHardware;
}

// A path that is no serial device fails the open with the system's "Inappropriate ioctl for
// device"; the explanation says what the path is instead. The real open gives the errno that
// the explanation gets.
TEST(OpenFailure, APathThatIsNoSerialDeviceSaysWhatItIs)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string file = dir.filePath(QStringLiteral("plain")).toStdString();
    std::ofstream(file) << "x";
    const struct
    {
        std::string path;
        const char* kind;
    } cases[] = {
        {fifo, "a FIFO"},
        {file, "a regular file"},
        {"/dev/null", "a character device that is not a terminal"},
    };
    for (const auto& c : cases) {
        const auto device = openSerialDevice(c.path);
        ASSERT_FALSE(device.ok()) << c.path;
        const std::string text = explainOpenFailure(c.path, device.error().errnoValue);
        EXPECT_EQ(text, "cannot open " + c.path + ": it is " + c.kind + ", not a serial device")
            << strerror(device.error().errnoValue);
        EXPECT_EQ(openFailureSummary(c.path, device.error().errnoValue), text);
    }
    // Other failures keep the system's word, which names their cause.
    EXPECT_EQ(openFailureSummary(fifo, EACCES),
              "cannot open " + fifo + ": " + std::strerror(EACCES));
}

std::string ownCommandName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(OpenFailure, BusyDeviceNamesTheProcessThatHoldsIt)
{
    const test::PtyMaster pty = test::openPtyMaster();
    ASSERT_FALSE(pty.slavePath.empty());
    EXPECT_TRUE(findDeviceHolders(pty.slavePath).empty());
    EXPECT_NE(explainOpenFailure(pty.slavePath, EBUSY).find("Another program holds it"),
              std::string::npos);

    // A child holds the device until the test closes the pipe it waits on.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    int readyFds[2];
    ASSERT_EQ(::pipe(readyFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
        char c = fd >= 0 ? 'y' : 'n';
        (void)!::write(readyFds[1], &c, 1);
        ::close(pipeFds[1]);
        pollfd p{pipeFds[0], POLLIN, 0};
        ::poll(&p, 1, 20000);
        ::_exit(0);
    }
    ::close(pipeFds[0]);
    ::close(readyFds[1]);
    pollfd ready{readyFds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1);
    char c = 0;
    ASSERT_EQ(::read(readyFds[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    const std::vector<DeviceHolder> expected = {{child, ownCommandName()}};
    EXPECT_EQ(findDeviceHolders(pty.slavePath), expected);
    const std::string text = explainOpenFailure(pty.slavePath, EBUSY);
    EXPECT_NE(
        text.find("Held by process " + std::to_string(child) + " (" + ownCommandName() + ")."),
        std::string::npos)
        << text;

    ::close(pipeFds[1]);
    ::close(readyFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    // Held by this program itself: most likely the same device for both ports.
    const int own = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(own, 0);
    const std::string self = explainOpenFailure(pty.slavePath, EBUSY);
    EXPECT_NE(self.find("Held by process " + std::to_string(::getpid())), std::string::npos);
    EXPECT_NE(self.find("this program itself"), std::string::npos) << self;
    ::close(own);

    EXPECT_NE(explainOpenFailure("null-modem:A", EBUSY).find("Each end of the virtual cable"),
              std::string::npos);
}

// A group the process is not in: chown works for root; otherwise an existing system file is
// used.
std::optional<std::pair<std::string, gid_t>> fileOfForeignGroup(const std::string& scratch)
{
    const group* dialout = ::getgrnam("dialout");
    const gid_t foreign = dialout ? dialout->gr_gid : 4242;
    writeFile(scratch, "");
    if (foreign != ::getegid() && ::chown(scratch.c_str(), -1, foreign) == 0)
        return std::pair{scratch, foreign};
    struct stat st
    {
    };
    if (::stat("/etc/shadow", &st) == 0 && st.st_gid != ::getegid())
        return std::pair{std::string("/etc/shadow"), st.st_gid};
    return std::nullopt;
}

TEST(OpenFailure, PermissionDeniedNamesTheGroupAndTheFix)
{
    QTemporaryDir dir;
    const std::string foreignPath = dir.path().toStdString() + "/foreign";
    const auto foreign = fileOfForeignGroup(foreignPath);
    ASSERT_TRUE(foreign);
    // A group to join is advised only when the group may read and write the device.
    if (foreign->first == foreignPath) {
        ASSERT_EQ(::chmod(foreignPath.c_str(), 0660), 0);
    }
    const group* gr = ::getgrgid(foreign->second);
    const std::string name = gr ? gr->gr_name : "gid " + std::to_string(foreign->second);
    const std::string text = explainOpenFailure(foreign->first, EACCES);
    EXPECT_NE(text.find("belongs to the group \"" + name + "\""), std::string::npos) << text;
    if (foreign->first == foreignPath) {
        EXPECT_NE(text.find("is not in that group"), std::string::npos) << text;
        EXPECT_NE(text.find("Fix: sudo usermod -aG " + name + " $USER, then log in again."),
                  std::string::npos)
            << text;
    }

    // The mode keeps the group out: joining it would not help, a udev rule would.
    const std::string ownPath = dir.path().toStdString() + "/own";
    writeFile(ownPath, "");
    ASSERT_EQ(::chown(ownPath.c_str(), -1, ::getegid()), 0);
    ASSERT_EQ(::chmod(ownPath.c_str(), 0600), 0);
    const std::string own = explainOpenFailure(ownPath, EPERM);
    EXPECT_NE(own.find("-rw-------"), std::string::npos) << own;
    EXPECT_NE(own.find("does not help"), std::string::npos) << own;
    EXPECT_NE(own.find("KERNEL==\"own\", GROUP=\"dialout\", MODE=\"0660\""), std::string::npos)
        << own;
    const group* ownGroup = ::getgrgid(::getegid());
    if (ownGroup) {
        EXPECT_EQ(own.find(std::string("usermod -aG ") + ownGroup->gr_name + " "),
                  std::string::npos)
            << own;
    }
}

// A name as a message shows it on a terminal: every byte told, none acted on.
TEST(EscapeControlBytes, ShowsControlsAndBytesThatAreNoUtf8)
{
    const struct
    {
        std::string text;
        std::string shown;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/\xe3\x82\xb7\xe3\x83\xaa\xe3\x82\xa2\xe3\x83\xab", // シリアル
         "/dev/\xe3\x82\xb7\xe3\x83\xaa\xe3\x82\xa2\xe3\x83\xab"},
        {"a\xf0\x9f\x94\x8c", "a\xf0\x9f\x94\x8c"}, // four bytes, U+1F50C
        {std::string("a\nb\0c\x1b[2J\x7f", 10), "a\\x0ab\\x00c\\x1b[2J\\x7f"},
        {"c\xc2\x9b"
         "31m",
         "c\\xc2\\x9b31m"},                           // C1: CSI
        {"\xc2\xa0", "\xc2\xa0"},                     // U+00A0 is no control
        {"x\xff\xfe", "x\\xff\\xfe"},                 // Latin-1 or anything else
        {"\xe3\x82", "\\xe3\\x82"},                   // cut short at the end
        {"\xe3\x82x", "\\xe3\\x82x"},                 // cut short by an ASCII byte
        {"\xc0\xaf", "\\xc0\\xaf"},                   // overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeControlBytes(c.text), c.shown) << c.shown;
}

} // namespace
} // namespace quellmar
