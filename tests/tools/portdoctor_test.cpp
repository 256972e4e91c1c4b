// The port doctor's findings over a machine laid out by the test (its own /sys, /proc, /dev,
// /etc and udev rules; the adapter's node links to a pseudo-terminal so that the doctor can
// open it), and the built program's doctor command on this machine's pseudo-terminals.

#include "platform/custombaud_linux.h"
#include "platform/uniquefd.h"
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
#include <termios.h>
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
    // The id must equal the finding's id exactly.
    std::string id;
    // The level must match too, so a finding with the right id but the wrong level does not count.
    FindingLevel level;
    // Left empty, this matches any finding, since find of an empty string succeeds at 0. Such a
    // case then checks only the id and the level.
    std::string text = {};
};

// Returns the first finding with the id, or nullptr. A later finding with the same id is never
// looked at here.
const Finding* findingOf(const std::vector<Finding>& findings, const std::string& id)
{
    for (const Finding& f : findings)
        if (f.id == id) return &f;
    return nullptr;
}

// The doctor's text form of a report, printed in failure messages so the whole list of findings
// can be seen.
std::string listing(const DoctorReport& report)
{
    return doctorReportText(report);
}

// An FTDI adapter at /dev/ttyUSB0 whose node is a pseudo-terminal the group "dialout" may read
// and write; the user alice (uid 4242) is in that group, in this login too.
class DoctorTree : public ::testing::Test
{
public: // the cases of a table change the tree through a reference
    // Builds the tree inside the temporary directory. gtest calls it before each test, and the
    // table test calls it again for each case after emptying root.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path().toStdString();
        // With 0660, the slave's owner and group may read and write and others may not. The case
        // "the group may not use it" narrows this to 0600.
        ASSERT_EQ(::chmod(m_pty.slavePath().c_str(), 0660), 0);
        struct stat st
        {
        };
        // The group and the device number read here feed dialout's gid and the udev data file name
        // below.
        ASSERT_EQ(::stat(m_pty.slavePath().c_str(), &st), 0);
        // Where pseudo-terminals belong to the group root (a container), the slave gets a group
        // of its own: the doctor rightly never advises joining root.
        if (st.st_gid == 0 && ::geteuid() == 0) {
            // uid_t(-1) keeps the owner, so only the group changes. Changing to an arbitrary group
            // needs root, hence the geteuid check.
            ASSERT_EQ(::chown(m_pty.slavePath().c_str(), uid_t(-1), 4300), 0);
            ASSERT_EQ(::stat(m_pty.slavePath().c_str(), &st), 0);
        }
        // dialout takes the slave's gid below, so that gid must not be root's 0.
        ASSERT_NE(st.st_gid, 0u);
        slaveGid = std::to_string(st.st_gid);
        // The "major:minor" form names the udev data file run/udev/data/c<major>:<minor> that the
        // ModemManager cases write.
        slaveDevNumber =
            std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
        // The fake adapter's node in the tree leads to the real slave, so the doctor opens a
        // terminal that exists.
        FakeUsbTty adapter;
        adapter.devTarget = m_pty.slavePath();
        addFakeUsbTty(root, adapter);
        // The relative target climbs from dev/serial/by-id back to dev, so the link resolves
        // inside the tree.
        makeLink(root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                 "../../ttyUSB0");
        // uid 4242 gets the name alice, which the access findings quote.
        writeTextFile(root / "etc/passwd", "root:x:0:0::/root:/bin/sh\n"
                                           "alice:x:4242:4242::/home/alice:/bin/bash\n");
        // alice is in dialout, and this login's groups hold the slave's gid, which gives access.ok
        // unless a case changes it.
        setGroups("alice", "4242 " + slaveGid);
        writeTextFile(root / "proc/1/comm", "init\n");
        // The rules folder exists even when no case writes a rule into it.
        fs::create_directories(root / "etc/udev/rules.d");
    }

    // The members of dialout in /etc/group, and the groups of this login.
    void setGroups(const std::string& dialoutMembers, const std::string& loginGroups)
    {
        // dialout's gid is the slave's gid, so the dialout members listed here decide whether the
        // group gives alice access.
        writeTextFile(root / "etc/group", "root:x:0:\ndialout:x:" + slaveGid + ":" +
                                              dialoutMembers + "\nalice:x:4242:\n");
        // The Groups line stands for this login's groups. For example, setGroups("bob,alice",
        // "4242") lists alice in dialout while her login lacks the gid, which gives
        // access.stale-login.
        writeTextFile(root / "proc/self/status", "Name:\tquellmar\nUid:\t4242\t4242\t4242\t4242\n"
                                                 "Gid:\t4242\t4242\t4242\t4242\nGroups:\t" +
                                                     loginGroups + "\n");
    }
    // Each process in the tree is just a comm file under proc/<pid>. Callers add fd links beside
    // it to make it hold a device.
    void addProcess(int pid, const std::string& command)
    {
        writeTextFile(root / "proc" / std::to_string(pid) / "comm", command + "\n");
    }
    // options.root makes the doctor read its files under the tree. Devices are still given as
    // absolute paths such as /dev/ttyUSB0.
    DoctorReport diagnose(const std::vector<std::string>& devices = {"/dev/ttyUSB0"})
    {
        DoctorOptions options;
        options.root = root.string();
        return diagnoseDevices(devices, options);
    }
    // A failed ASSERT here returns only from this helper, not from the test that called it.
    void chmodSlave(mode_t mode) { ASSERT_EQ(::chmod(m_pty.slavePath().c_str(), mode), 0); }
    // The real slave path, outside the tree.
    const std::string& slavePath() const { return m_pty.slavePath(); }

    // The tree's top, whose contents the table test removes and rebuilds for each case.
    fs::path root;
    // The slave's gid as decimal text, written into etc/group and into the login's Groups line.
    std::string slaveGid;
    // The slave's device number as "major:minor".
    std::string slaveDevNumber;

private:
    // Owns the tree and removes it with the fixture.
    QTemporaryDir m_dir;
    // Kept for the fixture's lifetime so that the slave, and every link to it, stays valid.
    PtyPeer m_pty;
};

// Each case rebuilds the tree, applies its change and diagnoses /dev/ttyUSB0. It then checks its
// expected findings, the ids that must be absent, and whether the report is blocked.
TEST_F(DoctorTree, FindingsTellWhatStandsInTheWayAndHowToFixIt)
{
    // The path has no leading slash so it can be joined onto root. The expected text shows it from
    // /.
    const std::string brlttyRule = "usr/lib/udev/rules.d/85-brltty.rules";
    const struct Case
    {
        const char* name;
        // Runs after SetUp, so it changes a fresh tree.
        std::function<void(DoctorTree&)> setUp;
        std::vector<Expected> expected;
        // Whether the report as a whole must be blocked. Warnings and advice leave this false.
        bool blocked;
        // Ids that must not appear in this case's report.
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
             // The process's fd 3 links to the tree's ttyUSB0, which makes it the device's holder.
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
             // The pid in the lock file is space-padded. Because process 4321 exists, the lock
             // counts as held: a warning that does not block.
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
             // With ModemManager running, the device's udev data carries ID_MM_DEVICE_IGNORE=1, so
             // the doctor reports that it is ignored and gives no probe advice.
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
             // The rule is on disk, but the udev data lacks the property, so the advice is to
             // apply it with udevadm trigger.
             writeTextFile(t.root / "etc/udev/rules.d/99-mm.rules",
                           "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                           "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n");
         },
         {{"modemmanager.rule-pending", L::Advice, "sudo udevadm trigger"}},
         false},
        {"brltty's rules name the adapter",
         [&](DoctorTree& t) {
             // The rule matches the adapter's product as 403/6001, the vendor written without its
             // leading zero.
             writeTextFile(t.root / brlttyRule,
                           "ENV{PRODUCT}==\"403/6001/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"fs\", "
                           "GOTO=\"brltty_usb_run\"\n");
         },
         {{"brltty.rules", L::Warning, "/usr/lib/udev/rules.d/85-brltty.rules"},
          {"brltty.rules", L::Warning, "sudo systemctl mask brltty-udev.service"}},
         false},
        {"the FTDI latency timer at 16 ms",
         [](DoctorTree& t) {
             // A latency timer of 16 ms gives advice to lower it to 1.
             writeTextFile(t.root / "sys/class/tty/ttyUSB0/device/latency_timer", "16\n");
         },
         {{"latency.high", L::Advice,
           "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"}},
         false},
        {"the FTDI latency timer at 1 ms",
         [](DoctorTree& t) {
             // At 1 ms the timer is reported Ok.
             writeTextFile(t.root / "sys/class/tty/ttyUSB0/device/latency_timer", "1\n");
         },
         {{"latency.low", L::Ok}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the contents are removed: the root directory belongs to m_dir and must stay.
        for (const auto& entry : fs::directory_iterator(root))
            fs::remove_all(entry.path());
        // The rebuild keeps one case's files out of the next case.
        SetUp();
        // The case's change is applied to the rebuilt tree.
        c.setUp(*this);
        const DoctorReport report = diagnose();
        ASSERT_EQ(report.devices.size(), 1u);
        const auto& findings = report.devices[0].findings;
        // An expected finding is found if any finding has the same id and level, and the piece
        // appears in its text followed by its fix. The same id may be listed twice to check two
        // pieces.
        for (const Expected& e : c.expected) {
            bool found = false;
            for (const Finding& f : findings)
                found = found || (f.id == e.id && f.level == e.level &&
                                  (f.text + f.fix).find(e.text) != std::string::npos);
            EXPECT_TRUE(found) << e.id << " \"" << e.text << "\" in\n" << listing(report);
        }
        for (const std::string& id : c.absent)
            EXPECT_FALSE(findingOf(findings, id)) << id << " in\n" << listing(report);
        // blocked() is taken over the whole report, not over one device.
        EXPECT_EQ(report.blocked(), c.blocked) << listing(report);
    }
}

TEST_F(DoctorTree, WhatIsNotThereOrNotADeviceIsReportedWithoutOpeningIt)
{
    // A FIFO among the devices. Opening one for reading with no writer would wait, which the time
    // limit below would catch.
    ASSERT_EQ(::mkfifo((root / "dev/ttyFIFO").c_str(), 0666), 0);
    writeTextFile(root / "dev/ttyFILE", "");
    // A CH340 whose serial device brltty took: the interface is bound to usbfs.
    const fs::path ch340 = root / "sys/devices/pci0000:00/usb1/1-3";
    // The adapter's USB attributes that the claimed finding quotes as 1a86:7523 (USB Serial).
    writeTextFile(ch340 / "idVendor", "1a86\n");
    writeTextFile(ch340 / "idProduct", "7523\n");
    writeTextFile(ch340 / "product", "USB Serial\n");
    fs::create_directories(ch340 / "1-3:1.0");
    // The interface's driver link leads to usbfs, so no tty driver is bound to it.
    makeLink(ch340 / "1-3:1.0/driver", "../../../../../bus/usb/drivers/usbfs");
    // The bus links lead into the device folder, as the kernel lays them out.
    makeLink(root / "sys/bus/usb/devices/1-3", "../../../devices/pci0000:00/usb1/1-3");
    makeLink(root / "sys/bus/usb/devices/1-3:1.0", "../../../devices/pci0000:00/usb1/1-3/1-3:1.0");
    // This rule is under lib/udev, not usr/lib/udev, and names the adapter's product.
    writeTextFile(root / "lib/udev/rules.d/85-brltty.rules",
                  "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\"\n");
    // A running brltty together with the usbfs binding gives the blocking brltty.claimed finding.
    addProcess(88, "brltty");
    // Without proc/self/status, the user's groups cannot be read, which gives user.status as
    // Unknown.
    fs::remove(root / "proc/self/status");

    // The whole diagnosis must take under 2 s, so none of the four names may be waited on.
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
    // The null-modem end is a virtual device and blocks nothing.
    EXPECT_FALSE(report.devices[3].blocked());
    // brltty.claimed and user.status concern the machine, so they are looked up in report.machine.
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
    // An empty list makes the doctor find the serial devices of the tree itself.
    const DoctorReport all = diagnose({});
    ASSERT_EQ(all.devices.size(), 1u) << listing(all);
    EXPECT_EQ(all.devices[0].path, "/dev/ttyUSB0");
}

TEST_F(DoctorTree, FilesThatAreNoRegularFilesAreReportedAndNeverWaitedFor)
{
    // /run/lock is open to everybody: a FIFO there under the lock file's name has no writer,
    // and reading it would wait for ever. So would a FIFO among the rule files.
    const fs::path lock = root / "run/lock/LCK..ttyUSB0";
    // Both FIFOs sit at paths the doctor reads as files.
    const fs::path rule = root / "usr/lib/udev/rules.d/85-brltty.rules";
    for (const fs::path& fifo : {lock, rule}) {
        fs::create_directories(fifo.parent_path());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0) << fifo;
    }
    // Runs on its own thread so that a hang can be seen and ended instead of stalling the test.
    auto done = std::async(std::launch::async, [this] { return diagnose(); });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the doctor go, then fail: each open of a FIFO's other end ends the wait of a
        // reader's open, and the reader then finds it empty.
        for (int round = 0; round < 100; ++round) {
            // On Linux, an O_RDWR|O_NONBLOCK open of a FIFO counts as a writer and releases a
            // reader's blocked open. Closing it at once leaves the reader at end of file. Up to
            // 100 rounds of 100 ms are tried.
            for (const fs::path& fifo : {lock, rule})
                ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
            if (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
        }
        // This fails only after the doctor has been released, because the future from std::async
        // waits for its task when it is destroyed.
        FAIL() << "the doctor waits on a FIFO";
    }
    const DoctorReport report = done.get();
    ASSERT_EQ(report.devices.size(), 1u);
    // The lock file that could not be read is reported as Unknown.
    const Finding* unread = findingOf(report.devices[0].findings, "lock.unreadable");
    ASSERT_TRUE(unread) << listing(report);
    EXPECT_EQ(unread->level, L::Unknown);
    EXPECT_NE(unread->text.find("could not read /run/lock/LCK..ttyUSB0: not a regular file"),
              std::string::npos)
        << unread->text;
    // An unreadable lock file does not block.
    EXPECT_FALSE(report.blocked()) << listing(report);
}

TEST_F(DoctorTree, PseudoTerminalsAndTerminalsOfTheirOwnGetAdviceThatFitsThem)
{
    // A pseudo-terminal of another user (root's, mode 0620, as a login's terminal is), and the
    // devices a process holds by the dozen: /dev/ptmx and /dev/tty.
    makeLink(root / "dev/pts/7", slavePath());
    // The adapter's by-id link leads to the same pseudo-terminal, whose number might be 7: the
    // tree would then list a port of that name.
    fs::remove(root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    // These link to the machine's real /dev/ptmx and /dev/tty, which the doctor can open.
    makeLink(root / "dev/ptmx", "/dev/ptmx");
    makeLink(root / "dev/tty", "/dev/tty");
    addProcess(4321, "terminal");
    // The two fds of process 4321 to ptmx must not make it a holder: "held by" and 4321 are among
    // the words the ptmx case must not say.
    makeLink(root / "proc/4321/fd/3", "/dev/ptmx");
    makeLink(root / "proc/4321/fd/4", "/dev/ptmx");
    // Each case sets the slave's mode, diagnoses one device and checks one finding and the words
    // its report must not contain.
    const struct Case
    {
        std::string device;
        mode_t mode;
        Expected expected;
        std::vector<std::string> notSaid;
    } cases[] = {
        {"/dev/pts/7",
         0620,
         {"access.pty-owner", L::Blocking, "a pseudo-terminal that only its owner"},
         {"udev", "GROUP=", "KERNEL==", "usermod"}},
        {"/dev/pts/7", 0666, {"identity.pty", L::Info, "is a pseudo-terminal"}, {"sysfs"}},
        {"/dev/ptmx",
         0620,
         {"node.not-port", L::Blocking, "the pseudo-terminal multiplexer"},
         {"held by", "4321"}},
        {"/dev/tty", 0620, {"node.not-port", L::Blocking, "the controlling terminal"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // The mode is set on the real slave, which /dev/pts/7 leads to.
        chmodSlave(c.mode);
        const DoctorReport report = diagnose({c.device});
        ASSERT_EQ(report.devices.size(), 1u);
        const std::string text = listing(report);
        // The finding's level and a piece of its text or fix are checked next.
        const Finding* f = findingOf(report.devices[0].findings, c.expected.id);
        ASSERT_TRUE(f) << text;
        EXPECT_EQ(f->level, c.expected.level) << text;
        EXPECT_NE((f->text + f->fix).find(c.expected.text), std::string::npos) << text;
        // Advice that fits USB adapters, such as udev rules or group changes, must not appear for
        // a pseudo-terminal.
        for (const std::string& word : c.notSaid)
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in\n" << text;
    }
}

TEST_F(DoctorTree, WhatItPrintsHasItsControlCharactersEscaped)
{
    // The comm holds ESC, BEL and the byte 0xff, each of which must come out as \xNN.
    addProcess(4321, "evil\x1b]0;owned\x07\xff");
    makeLink(root / "proc/4321/fd/3", (root / "dev/ttyUSB0").string());
    // The second name contains a newline and the byte 0x9b.
    const std::string text = listing(diagnose({"/dev/ttyUSB0", "/dev/tty\nUSB\x9b"}));
    EXPECT_NE(text.find("held by process 4321 (evil\\x1b]0;owned\\x07\\xff)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("/dev/tty\\x0aUSB\\x9b does not exist"), std::string::npos) << text;
    // Only LF may stay below 0x20. Raw bytes at 0x80 and above pass this check, which is why the
    // line above checks the 0x9b escape itself.
    for (const char c : text)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;
}

// Paths that cannot even be looked at: the doctor, like info, says so and exits 1; it never
// calls them usable. Each name is printed with its control characters and its bytes that are
// no UTF-8 escaped, and a name that is no UTF-8 reaches the system as its bytes.
TEST(DoctorCommand, WhatCannotBeLookedAtCannotBeUsed)
{
    coreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.path().toStdString();
    // Two links that point at each other make any lookup fail with "Too many levels of symbolic
    // links".
    fs::create_symlink(base + "/loop-b", base + "/loop-a");
    fs::create_symlink(base + "/loop-a", base + "/loop-b");
    // A regular file used as a folder in the path gives "Not a directory".
    writeTextFile(base + "/plain", "");
    // The bytes ff fe are no valid UTF-8, so the name reaches the system only through
    // runQuellmarWithBytes.
    ASSERT_EQ(::mkfifo((base + "/fifo\xff\xfe").c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo((base + "/esc\x1b[2J").c_str(), 0666), 0);
    // "/tmp/" plus 5000 characters is 5005 bytes, the count that the doctor's sentence quotes.
    const std::string longPath = "/tmp/" + std::string(5000, 'a');
    const struct
    {
        std::string path;
        std::string doctorSays;
        std::string infoSays;
    } cases[] = {
        {base + "/loop-a", "/loop-a cannot be looked at: its symbolic links lead round in a circle",
         "Too many levels of symbolic links"},
        {longPath, "the path (5005 bytes), or a name in it, is longer than the system takes",
         "File name too long"},
        {base + "/plain/ttyS0", "/plain/ttyS0 cannot be looked at: a part of its path is no folder",
         "Not a directory"},
        {base + "/fifo\xff\xfe", "/fifo\\xff\\xfe is a FIFO, not a serial device",
         "/fifo\\xff\\xfe is a FIFO, not a serial device"},
        {base + "/esc\x1b[2J", "/esc\\x1b[2J is a FIFO, not a serial device",
         "/esc\\x1b[2J is a FIFO, not a serial device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doctorSays);
        const ProgramRun doctor = runQuellmarWithBytes({"doctor", c.path});
        const ProgramRun info = runQuellmarWithBytes({"info", c.path});
        EXPECT_EQ(doctor.exitCode, 1) << doctor.out.toStdString();
        EXPECT_EQ(info.exitCode, 1) << info.out.toStdString();
        EXPECT_NE(doctor.out.toStdString().find(c.doctorSays), std::string::npos)
            << doctor.out.toStdString();
        EXPECT_NE(info.out.toStdString().find(c.infoSays), std::string::npos)
            << info.out.toStdString();
        // The doctor must never call a path usable that it could not look at.
        EXPECT_FALSE(doctor.out.contains(": can be used")) << doctor.out.toStdString();
        for (const ProgramRun* run : {&doctor, &info}) {
            // No raw ESC may reach the terminal from a name.
            EXPECT_FALSE(run->out.contains('\x1b'));
            // The output survives a round trip through QString unchanged only if it is valid
            // UTF-8: invalid bytes would come back as U+FFFD.
            EXPECT_TRUE(QString::fromUtf8(run->out).toUtf8() == run->out) << "all UTF-8";
        }
    }
    // Removed here because QTemporaryDir cannot remove the file with no UTF-8 name.
    fs::remove_all(base); // QTemporaryDir cannot name a file that is no UTF-8
}

TEST(DoctorCommand, AFolderThisUserMayNotEnterBlocks)
{
    // Root is never refused entry to a folder, so the test cannot happen as root.
    if (::geteuid() == 0) GTEST_SKIP() << "root enters every folder: nothing can be refused";
    coreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string closed = dir.path().toStdString() + "/closed";
    fs::create_directories(closed + "/inner");
    // Mode 0600 leaves the owner without search permission, so the path beneath cannot be looked
    // up.
    ASSERT_EQ(::chmod(closed.c_str(), 0600), 0);
    const ProgramRun doctor = runQuellmarWithBytes({"doctor", closed + "/inner/ttyS0"});
    ::chmod(closed.c_str(), 0700);
    EXPECT_EQ(doctor.exitCode, 1) << doctor.out.toStdString();
    EXPECT_NE(doctor.out.toStdString().find("cannot be looked at: this user may not enter the "
                                            "folder " +
                                            closed + " (Permission denied)"),
              std::string::npos)
        << doctor.out.toStdString();
    // The fix the doctor gives adds search permission on the closed folder.
    EXPECT_NE(doctor.out.toStdString().find("chmod o+x " + closed), std::string::npos);
}

// The whole termios2 block of the slave (flags, control characters, both speeds) and the
// termios that the C library makes of it.
struct PtySettings
{
    // The whole termios2 block of the slave.
    Termios2Block block;
    // The termios that tcgetattr fills in from the same settings.
    termios c{};
};

PtySettings readPtySettings(const std::string& slavePath)
{
    PtySettings settings;
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    const UniqueFd slave(::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    EXPECT_TRUE(slave.isValid());
    const auto block = readTermios2Block(slave.get());
    EXPECT_TRUE(block.ok());
    // If the read failed, the block stays default and the test has already failed.
    if (block) settings.block = *block;
    EXPECT_EQ(::tcgetattr(slave.get(), &settings.c), 0);
    return settings;
}

// Compares every flag field, each of the NCCS control characters, and both speeds.
void expectSameTermios(const termios& a, const termios& b)
{
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(a.c_line, b.c_line);
    for (std::size_t i = 0; i < NCCS; ++i)
        EXPECT_EQ(a.c_cc[i], b.c_cc[i]) << "c_cc[" << i << "]";
    EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

TEST(DoctorCommand, LeavesAFreePseudoTerminalExactlyAsItFoundIt)
{
    coreApp();
    const struct Case
    {
        const char* name;
        std::function<void(int fd)> setUp;
    } cases[] = {
        {"as a new pair comes (38400 baud from the table)", [](int) {}},
        {"raw at 9600 with its own VMIN and VTIME",
         [](int fd) {
             // Raw mode at 9600 with VMIN 5 and VTIME 3, so that any restore to other values would
             // show.
             termios t{};
             ASSERT_EQ(::tcgetattr(fd, &t), 0);
             ::cfmakeraw(&t);
             ::cfsetspeed(&t, B9600);
             t.c_cc[VMIN] = 5;
             t.c_cc[VTIME] = 3;
             ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
         }},
        {"a custom rate of 31250", [](int fd) { ASSERT_TRUE(setCustomBaudRate(fd, 31250).ok()); }},
    };
    // The second run asks for 1234567 bit/s, so the doctor also checks a rate other than the
    // slave's own before the settings are compared.
    const QStringList runs[] = {{}, {QStringLiteral("--baud"), QStringLiteral("1234567")}};
    for (const Case& c : cases) {
        for (const QStringList& options : runs) {
            SCOPED_TRACE(std::string(c.name) + " " + options.join(u' ').toStdString());
            // A new pair for each run, so that one run cannot leave its settings to the next.
            PtyPeer device;
            {
                // The settings are made through an fd closed at the end of this scope. The pair
                // lives on through device.
                const UniqueFd slave(::open(device.slavePath().c_str(), O_RDWR | O_NOCTTY));
                ASSERT_TRUE(slave.isValid());
                c.setUp(slave.get());
            }
            const PtySettings before = readPtySettings(device.slavePath());
            const auto run = runQuellmar(QStringList{QStringLiteral("doctor")} + options +
                                         QStringList{QString::fromStdString(device.slavePath())});
            EXPECT_EQ(run.exitCode, 0) << run.outText().toStdString();
            EXPECT_TRUE(run.outText().contains(QStringLiteral("opens, and the kernel keeps")))
                << run.outText().toStdString();
            const PtySettings after = readPtySettings(device.slavePath());
            // The whole termios2 block must be the same as before, bit for bit.
            EXPECT_TRUE(after.block == before.block);
            expectSameTermios(after.c, before.c);
        }
    }
}

TEST(DoctorCommand, ExaminesThisMachinesPseudoTerminalsAndTellsByItsExitCode)
{
    coreApp();
    PtyPeer device;
    const QString slave = QString::fromStdString(device.slavePath());
    // Two --baud options. The report lists the rates in that order.
    const auto real =
        runQuellmar({QStringLiteral("doctor"), QStringLiteral("--baud"), QStringLiteral("115200"),
                     QStringLiteral("--baud"), QStringLiteral("250000"), slave});
    EXPECT_EQ(real.exitCode, 0) << real.outText().toStdString() << real.err.toStdString();
    // The first line gives the verdict, and exit 0 goes with "can be used".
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
        // Since neither device is opened, no holder is looked for or named.
        EXPECT_FALSE(run.outText().contains(QStringLiteral("held by")))
            << run.outText().toStdString();
    }

    // --root points the doctor at an empty folder, so /dev/ttyUSB0 does not exist there.
    const auto missing = runQuellmar({QStringLiteral("doctor"), QStringLiteral("--root"),
                                      dir.path(), QStringLiteral("/dev/ttyUSB0")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.outText().contains(QStringLiteral("fix: plug the adapter in")))
        << missing.outText().toStdString();

    // --baud without a value, a value that is no number, and an unknown option are each usage
    // errors: exit 2 with a message on stderr.
    for (const QStringList& bad : {QStringList{QStringLiteral("--baud")},
                                   QStringList{QStringLiteral("--baud"), QStringLiteral("fast")},
                                   QStringList{QStringLiteral("--frobnicate")}}) {
        const auto run = runQuellmar(QStringList{QStringLiteral("doctor")} + bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(u' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    const auto help = runQuellmar({QStringLiteral("doctor"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // The help text explains the stale-login case.
    EXPECT_TRUE(help.outText().contains(QStringLiteral("in dialout, but this login started")));
}

} // namespace
} // namespace quellmar::test
