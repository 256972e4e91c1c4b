// The port doctor's findings over a machine laid out by the test (its own /sys, /proc, /dev,
// /etc and udev rules; the adapter's node links to a pseudo-terminal so that the doctor can
// open it), and the built program's doctor command on this machine's pseudo-terminals.

#include "support/fakedevices.h"
#include "support/programrun.h"
#include "support/serialrig.h"
#include "tools/portdoctor.h"
#include "toolstest.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

namespace quellmar::test {
namespace {

namespace fs = std::filesystem;
using L = FindingLevel;

// One finding as a case expects it: its id and level, and a piece of its text or fix.
struct Expected
{
    std::string id;
    FindingLevel level;
    std::string text = {};
};

const Finding* findingOf(const std::vector<Finding>& findings, const std::string& id)
{
    for (const Finding& f : findings)
        if (f.id == id) return &f;
    return nullptr;
}

std::string listing(const DoctorReport& report)
{
    return doctorReportText(report);
}

// An FTDI adapter at /dev/ttyUSB0 whose node is a pseudo-terminal the group "dialout" may read
// and write; the user alice (uid 4242) is in that group, in this login too.
class DoctorTree : public ::testing::Test
{
public: // the cases of a table change the tree through a reference
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path().toStdString();
        ASSERT_EQ(::chmod(m_pty.slavePath().c_str(), 0660), 0);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(m_pty.slavePath().c_str(), &st), 0);
        // Where pseudo-terminals belong to the group root (a container), the slave gets a group
        // of its own: the doctor rightly never advises joining root.
        if (st.st_gid == 0 && ::geteuid() == 0) {
            ASSERT_EQ(::chown(m_pty.slavePath().c_str(), uid_t(-1), 4300), 0);
            ASSERT_EQ(::stat(m_pty.slavePath().c_str(), &st), 0);
        }
        ASSERT_NE(st.st_gid, 0u);
        slaveGid = std::to_string(st.st_gid);
        slaveDevNumber =
            std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
        FakeUsbTty adapter;
        adapter.devTarget = m_pty.slavePath();
        addFakeUsbTty(root, adapter);
        makeLink(root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                 "../../ttyUSB0");
        writeTextFile(root / "etc/passwd", "root:x:0:0::/root:/bin/sh\n"
                                           "alice:x:4242:4242::/home/alice:/bin/bash\n");
        setGroups("alice", "4242 " + slaveGid);
        writeTextFile(root / "proc/1/comm", "init\n");
        fs::create_directories(root / "etc/udev/rules.d");
    }

    // The members of dialout in /etc/group, and the groups of this login.
    void setGroups(const std::string& dialoutMembers, const std::string& loginGroups)
    {
        writeTextFile(root / "etc/group", "root:x:0:\ndialout:x:" + slaveGid + ":" +
                                              dialoutMembers + "\nalice:x:4242:\n");
        writeTextFile(root / "proc/self/status", "Name:\tquellmar\nUid:\t4242\t4242\t4242\t4242\n"
                                                 "Gid:\t4242\t4242\t4242\t4242\nGroups:\t" +
                                                     loginGroups + "\n");
    }
    void addProcess(int pid, const std::string& command)
    {
        writeTextFile(root / "proc" / std::to_string(pid) / "comm", command + "\n");
    }
    DoctorReport diagnose(const std::vector<std::string>& devices = {"/dev/ttyUSB0"})
    {
        DoctorOptions options;
        options.root = root.string();
        return diagnoseDevices(devices, options);
    }
    void chmodSlave(mode_t mode) { ASSERT_EQ(::chmod(m_pty.slavePath().c_str(), mode), 0); }

    fs::path root;
    std::string slaveGid;
    std::string slaveDevNumber;

private:
    QTemporaryDir m_dir;
    PtyPeer m_pty;
};

TEST_F(DoctorTree, FindingsTellWhatStandsInTheWayAndHowToFixIt)
{
    const std::string brlttyRule = "usr/lib/udev/rules.d/85-brltty.rules";
    const struct Case
    {
        const char* name;
        std::function<void(DoctorTree&)> setUp;
        std::vector<Expected> expected;
        bool blocked;
        std::vector<std::string> absent = {};
    } cases[] = {
        {"all well",
         [](DoctorTree&) {},
         {{"access.ok", L::Ok, "user alice may read and write it (they are in the group dialout)"},
          {"identity", L::Info, "driver ftdi_sio; USB 0403:6001 \"FT232R USB UART\""},
          {"by-id", L::Advice,
           "stable path: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
          {"modemmanager.absent", L::Ok},
          {"baud.kept", L::Ok, "9600, 115200, 250000"}},
         false,
         {"probe.skipped", "brltty.rules", "holder", "latency.high"}},
        {"not in the group",
         [](DoctorTree& t) { t.setGroups("", "4242"); },
         {{"access.not-in-group", L::Blocking, "sudo usermod -aG dialout $USER"},
          {"probe.skipped", L::Info}},
         true,
         {"baud.kept"}},
        {"in the group, but not in this login",
         [](DoctorTree& t) { t.setGroups("bob,alice", "4242"); },
         {{"access.stale-login", L::Blocking,
           "user alice is in dialout, but this login started before; log in again"},
          {"access.stale-login", L::Blocking, "newgrp dialout"}},
         true},
        {"the group may not use it",
         [](DoctorTree& t) { t.chmodSlave(0600); },
         {{"access.no-group", L::Blocking, "GROUP=\"dialout\", MODE=\"0660\""}},
         true},
        {"held by another program",
         [](DoctorTree& t) {
             t.addProcess(4321, "serial-logger");
             makeLink(t.root / "proc/4321/fd/3", (t.root / "dev/ttyUSB0").string());
         },
         {{"holder", L::Blocking, "held by process 4321 (serial-logger)"},
          {"holder", L::Blocking, "kill 4321"},
          {"probe.skipped", L::Info, "another program has it"}},
         true},
        {"locked by a running program",
         [](DoctorTree& t) {
             t.addProcess(4321, "serial-logger");
             writeTextFile(t.root / "var/lock/LCK..ttyUSB0", "      4321\n");
         },
         {{"lock.held", L::Warning, "/var/lock/LCK..ttyUSB0 locks the device for process 4321"}},
         false},
        {"a stale lock file",
         [](DoctorTree& t) { writeTextFile(t.root / "run/lock/LCK..ttyUSB0", "999\n"); },
         {{"lock.stale", L::Advice, "sudo rm /run/lock/LCK..ttyUSB0"}},
         false},
        {"ModemManager runs",
         [](DoctorTree& t) { t.addProcess(77, "ModemManager"); },
         {{"modemmanager.probes", L::Advice,
           "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
           "ENV{ID_MM_DEVICE_IGNORE}=\"1\""}},
         false},
        {"ModemManager is told to ignore it",
         [](DoctorTree& t) {
             t.addProcess(77, "ModemManager");
             writeTextFile(t.root / ("run/udev/data/c" + t.slaveDevNumber),
                           "S:serial/by-id/x\nE:ID_MM_DEVICE_IGNORE=1\n");
         },
         {{"modemmanager.ignores", L::Ok}},
         false,
         {"modemmanager.probes"}},
        {"a rule for ModemManager not yet applied",
         [](DoctorTree& t) {
             t.addProcess(77, "ModemManager");
             writeTextFile(t.root / "etc/udev/rules.d/99-mm.rules",
                           "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                           "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n");
         },
         {{"modemmanager.rule-pending", L::Advice, "sudo udevadm trigger"}},
         false},
        {"brltty's rules name the adapter",
         [&](DoctorTree& t) {
             writeTextFile(t.root / brlttyRule,
                           "ENV{PRODUCT}==\"403/6001/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"fs\", "
                           "GOTO=\"brltty_usb_run\"\n");
         },
         {{"brltty.rules", L::Warning, "/usr/lib/udev/rules.d/85-brltty.rules"},
          {"brltty.rules", L::Warning, "sudo systemctl mask brltty-udev.service"}},
         false},
        {"the FTDI latency timer at 16 ms",
         [](DoctorTree& t) {
             writeTextFile(t.root / "sys/class/tty/ttyUSB0/device/latency_timer", "16\n");
         },
         {{"latency.high", L::Advice,
           "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"}},
         false},
        {"the FTDI latency timer at 1 ms",
         [](DoctorTree& t) {
             writeTextFile(t.root / "sys/class/tty/ttyUSB0/device/latency_timer", "1\n");
         },
         {{"latency.low", L::Ok}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(root))
            fs::remove_all(entry.path());
        SetUp();
        c.setUp(*this);
        const DoctorReport report = diagnose();
        ASSERT_EQ(report.devices.size(), 1u);
        const auto& findings = report.devices[0].findings;
        for (const Expected& e : c.expected) {
            bool found = false;
            for (const Finding& f : findings)
                found = found || (f.id == e.id && f.level == e.level &&
                                  (f.text + f.fix).find(e.text) != std::string::npos);
            EXPECT_TRUE(found) << e.id << " \"" << e.text << "\" in\n" << listing(report);
        }
        for (const std::string& id : c.absent)
            EXPECT_FALSE(findingOf(findings, id)) << id << " in\n" << listing(report);
        EXPECT_EQ(report.blocked(), c.blocked) << listing(report);
    }
}

TEST_F(DoctorTree, WhatIsNotThereOrNotADeviceIsReportedWithoutOpeningIt)
{
    ASSERT_EQ(::mkfifo((root / "dev/ttyFIFO").c_str(), 0666), 0);
    writeTextFile(root / "dev/ttyFILE", "");
    // A CH340 whose serial device brltty took: the interface is bound to usbfs.
    const fs::path ch340 = root / "sys/devices/pci0000:00/usb1/1-3";
    writeTextFile(ch340 / "idVendor", "1a86\n");
    writeTextFile(ch340 / "idProduct", "7523\n");
    writeTextFile(ch340 / "product", "USB Serial\n");
    fs::create_directories(ch340 / "1-3:1.0");
    makeLink(ch340 / "1-3:1.0/driver", "../../../../../bus/usb/drivers/usbfs");
    makeLink(root / "sys/bus/usb/devices/1-3", "../../../devices/pci0000:00/usb1/1-3");
    makeLink(root / "sys/bus/usb/devices/1-3:1.0", "../../../devices/pci0000:00/usb1/1-3/1-3:1.0");
    writeTextFile(root / "lib/udev/rules.d/85-brltty.rules",
                  "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\"\n");
    addProcess(88, "brltty");
    fs::remove(root / "proc/self/status");

    const auto started = std::chrono::steady_clock::now();
    const DoctorReport report =
        diagnose({"/dev/ttyUSB7", "/dev/ttyFIFO", "/dev/ttyFILE", "null-modem:B"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_EQ(report.devices.size(), 4u);
    const struct
    {
        std::string id;
        std::string text;
    } perDevice[] = {
        {"node.missing", "/dev/ttyUSB7 does not exist"},
        {"node.not-device", "/dev/ttyFIFO is a FIFO, not a serial device; it was not opened"},
        {"node.not-device", "/dev/ttyFILE is a regular file"},
        {"virtual", "null-modem cable"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const Finding* f = findingOf(report.devices[i].findings, perDevice[i].id);
        ASSERT_TRUE(f) << perDevice[i].id << "\n" << listing(report);
        EXPECT_NE(f->text.find(perDevice[i].text), std::string::npos) << f->text;
    }
    EXPECT_FALSE(report.devices[3].blocked());
    const Finding* claimed = findingOf(report.machine, "brltty.claimed");
    ASSERT_TRUE(claimed) << listing(report);
    EXPECT_EQ(claimed->level, L::Blocking);
    EXPECT_NE(claimed->text.find("USB adapter 1a86:7523 (USB Serial) at 1-3:1.0 has no serial "
                                 "device: its interface is bound to usbfs, and brltty runs"),
              std::string::npos)
        << claimed->text;
    const Finding* unread = findingOf(report.machine, "user.status");
    ASSERT_TRUE(unread) << listing(report);
    EXPECT_EQ(unread->level, L::Unknown);
    EXPECT_NE(unread->text.find("could not read /proc/self/status"), std::string::npos);

    // Without devices named: every serial device of the tree. (The by-id link goes first: in
    // this tree it leads on to the pseudo-terminal, which the device list would add.)
    fs::remove(root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    const DoctorReport all = diagnose({});
    ASSERT_EQ(all.devices.size(), 1u) << listing(all);
    EXPECT_EQ(all.devices[0].path, "/dev/ttyUSB0");
}

TEST_F(DoctorTree, FilesThatAreNoRegularFilesAreReportedAndNeverWaitedFor)
{
    // /run/lock is open to everybody: a FIFO there under the lock file's name has no writer,
    // and reading it would wait for ever. So would a FIFO among the rule files.
    const fs::path lock = root / "run/lock/LCK..ttyUSB0";
    const fs::path rule = root / "usr/lib/udev/rules.d/85-brltty.rules";
    for (const fs::path& fifo : {lock, rule}) {
        fs::create_directories(fifo.parent_path());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0) << fifo;
    }
    auto done = std::async(std::launch::async, [this] { return diagnose(); });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the doctor go, then fail: each open of a FIFO's other end ends the wait of a
        // reader's open, and the reader then finds it empty.
        for (int round = 0; round < 100; ++round) {
            for (const fs::path& fifo : {lock, rule})
                ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
            if (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
        }
        FAIL() << "the doctor waits on a FIFO";
    }
    const DoctorReport report = done.get();
    ASSERT_EQ(report.devices.size(), 1u);
    const Finding* unread = findingOf(report.devices[0].findings, "lock.unreadable");
    ASSERT_TRUE(unread) << listing(report);
    EXPECT_EQ(unread->level, L::Unknown);
    EXPECT_NE(unread->text.find("could not read /run/lock/LCK..ttyUSB0: not a regular file"),
              std::string::npos)
        << unread->text;
    EXPECT_FALSE(report.blocked()) << listing(report);
}

TEST(DoctorCommand, ExaminesThisMachinesPseudoTerminalsAndTellsByItsExitCode)
{
    coreApp();
    PtyPeer device;
    const QString slave = QString::fromStdString(device.slavePath());
    const auto real =
        runQuellmar({QStringLiteral("doctor"), QStringLiteral("--baud"), QStringLiteral("115200"),
                     QStringLiteral("--baud"), QStringLiteral("250000"), slave});
    EXPECT_EQ(real.exitCode, 0) << real.outText().toStdString() << real.err.toStdString();
    EXPECT_TRUE(real.outText().startsWith(slave + QStringLiteral(": can be used\n")))
        << real.outText().toStdString();
    EXPECT_TRUE(real.outText().contains(
        QStringLiteral("opens, and the kernel keeps the rates 115200, 250000 bit/s")))
        << real.outText().toStdString();

    // Character devices that are no terminals, and a FIFO, are named as such and not opened.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const struct
    {
        QString device;
        QString text;
    } notSerial[] = {
        {QStringLiteral("/dev/null"),
         QStringLiteral("/dev/null is a character device of the kernel's mem subsystem, not a "
                        "serial device; it was not opened")},
        {fifo, fifo + QStringLiteral(" is a FIFO, not a serial device; it was not opened")},
    };
    for (const auto& c : notSerial) {
        const auto run = runQuellmar({QStringLiteral("doctor"), c.device});
        EXPECT_EQ(run.exitCode, 1) << run.outText().toStdString();
        EXPECT_TRUE(run.outText().contains(c.text)) << run.outText().toStdString();
        EXPECT_FALSE(run.outText().contains(QStringLiteral("held by")))
            << run.outText().toStdString();
    }

    const auto missing = runQuellmar({QStringLiteral("doctor"), QStringLiteral("--root"),
                                      dir.path(), QStringLiteral("/dev/ttyUSB0")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.outText().contains(QStringLiteral("fix: plug the adapter in")))
        << missing.outText().toStdString();

    for (const QStringList& bad : {QStringList{QStringLiteral("--baud")},
                                   QStringList{QStringLiteral("--baud"), QStringLiteral("fast")},
                                   QStringList{QStringLiteral("--frobnicate")}}) {
        const auto run = runQuellmar(QStringList{QStringLiteral("doctor")} + bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(u' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    const auto help = runQuellmar({QStringLiteral("doctor"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.outText().contains(QStringLiteral("in dialout, but this login started")));
}

} // namespace
} // namespace quellmar::test
