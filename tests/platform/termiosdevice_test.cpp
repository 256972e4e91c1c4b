// The termios backend on a pseudo-terminal (the test plays the master side), and the mapping of
// line settings to termios flags.

#include "platform/termiossettings.h"
#include "support/serialrig.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

using namespace quellmar;
using namespace quellmar::test;

namespace {

using Clock = std::chrono::steady_clock;

// The fixture uses the pty rig directly, so the tests can close, write to and read from the master
// side themselves.
class TermiosPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = makePtyRig();
        ASSERT_TRUE(rig.device);
        // The cast relies on makePtyRig giving a PtyPeer as its peer; master is borrowed and
        // remains owned by rig.peer.
        master = static_cast<PtyPeer*>(rig.peer.get());
    }

    Rig rig;
    PtyPeer* master = nullptr;
};

} // namespace

TEST_F(TermiosPty, MasterClosedIsReportedAsHangUpEveryTime)
{
    // Closing the master hangs up the slave that the device holds open.
    master->close();
    const auto woken = waitForAny({rig.device->commEvent()}, kBound);
    ASSERT_TRUE(woken.ok());
    ASSERT_FALSE(woken->timedOut()) << "the hang-up wakes the waiter";
    // The caller learns of it at each look instead of waiting again on a signalled event, and
    // from what its wait saw as well.
    for (int i = 0; i < 2; ++i) {
        const auto events = rig.device->takeCommEvents();
        ASSERT_FALSE(events.ok());
        EXPECT_EQ(events.error().errnoValue, EIO);
    }
    EXPECT_TRUE(woken->revents & POLLHUP) << woken->revents;
    // The revents of the wait alone must also report the hang-up as EIO, without a separate look.
    const auto seen = rig.device->takeCommEventsSeen(woken->revents);
    ASSERT_FALSE(seen.ok());
    EXPECT_EQ(seen.error().errnoValue, EIO);
    char byte = 0;
    const auto read = rig.device->read(std::span<char>(&byte, 1));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().errnoValue, EIO);
    // startWrite still accepts the write; the failure arrives afterwards in its completion.
    ASSERT_TRUE(rig.device->startWrite("x").ok());
    const auto written = waitForWriteResult(*rig.device);
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(written->ok());
}

TEST_F(TermiosPty, TheEventsAWaitSawAreTakenWithoutALookOfTheirOwn)
{
    master->write("A");
    const auto woken = waitForAny({rig.device->commEvent()}, kBound);
    ASSERT_TRUE(woken.ok() && !woken->timedOut());
    // Events are taken from the revents the wait returned, not from a new poll of the tty.
    const auto events = rig.device->takeCommEventsSeen(woken->revents);
    ASSERT_TRUE(events.ok());
    EXPECT_TRUE(events->rxChar);
    // The events given are the ones taken: the device does not look at the tty again.
    const auto given = rig.device->takeCommEventsSeen(0);
    ASSERT_TRUE(given.ok());
    EXPECT_FALSE(given->rxChar);
    EXPECT_TRUE(rig.device->takeCommEvents()->rxChar) << "the byte still waits";
}

TEST_F(TermiosPty, APtyHasNoModemLinesAndKeepsWorking)
{
    // A pseudo-terminal reports an all-default modem status.
    EXPECT_EQ(*rig.device->modemStatus(), ModemStatus{});
    ASSERT_TRUE(rig.device->setRts(false).ok());
    ASSERT_TRUE(rig.device->setDtr(true).ok());
    // Driving RTS and DTR must not raise a comm event, so the 20 ms wait times out.
    EXPECT_TRUE(waitForAny({rig.device->commEvent()}, 20ms)->timedOut());
    master->write("ok");
    // The incoming bytes must raise only rxChar, with every other event flag clear.
    EXPECT_EQ(waitForCommEvents(*rig.device), CommEvents{.rxChar = true});
    EXPECT_EQ(readFromDevice(*rig.device, 2), "ok");
}

TEST_F(TermiosPty, AnotherNameOfAnOpenTtyIsBusyToo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string link = dir.filePath("by-id-link").toStdString();
    // The symlink is a second name for the tty the rig already holds open.
    ASSERT_EQ(::symlink(rig.path.c_str(), link.c_str()), 0);
    auto second = openSerialDevice(link);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().errnoValue, EBUSY);
    // The busy check follows the device, not the path string, and the action names the path as the
    // caller gave it.
    EXPECT_EQ(second.error().action, "open " + link);
}

TEST(TermiosDevice, PathsThatAreNoTtyFailWithTheStepThatFailed)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("plain").toStdString();
    // A regular file that opens but is no tty is the case for ENOTTY.
    UniqueFd created(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    const struct
    {
        std::string path;
        int error;
    } cases[] = {
        {dir.filePath("missing").toStdString(), ENOENT},
        {file, ENOTTY},
    };
    for (const auto& c : cases) {
        auto device = openSerialDevice(c.path);
        ASSERT_FALSE(device.ok()) << c.path;
        EXPECT_EQ(device.error().errnoValue, c.error) << c.path;
        // Both cases report the action as "open" plus the path, whether the failure is ENOENT or
        // ENOTTY.
        EXPECT_EQ(device.error().action, "open " + c.path);
    }
}

TEST_F(TermiosPty, CloseGivesBackTheSettingsFoundAtOpen)
{
    // The rig's device is closed first, so the openSerialDevice call below is not refused with
    // EBUSY.
    rig.device.reset();
    {
        // O_NOCTTY keeps the slave from becoming the controlling terminal of the test process.
        UniqueFd slave(::open(rig.path.c_str(), O_RDWR | O_NOCTTY));
        termios cooked{};
        ASSERT_EQ(::tcgetattr(slave.get(), &cooked), 0);
        // The canonical, echoing state at 1200 baud is set before the device opens, so it is what
        // the device finds at open.
        cooked.c_lflag |= ICANON | ECHO;
        cfsetspeed(&cooked, B1200);
        ASSERT_EQ(::tcsetattr(slave.get(), TCSANOW, &cooked), 0);
        auto device = openSerialDevice(rig.path);
        ASSERT_TRUE(device.ok());
        LineSettings fast;
        fast.baudRate = 250000;
        // The device changes the rate, then both it and this slave descriptor close at the end of
        // the scope.
        ASSERT_TRUE((*device)->applyLineSettings(fast).ok());
    }
    UniqueFd slave(::open(rig.path.c_str(), O_RDWR | O_NOCTTY));
    termios after{};
    ASSERT_EQ(::tcgetattr(slave.get(), &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    // After the close, the flags and the rate found at open are back, not the 250000 the device
    // set.
    EXPECT_EQ(cfgetospeed(&after), speed_t(B1200));
}

TEST_F(TermiosPty, AbortEndsAWriteTheDriverCannotTakeAndCloseDoesNotHang)
{
    // The master reads nothing, so the pty's buffer fills and the write waits for room.
    ASSERT_TRUE(rig.device->startWrite(ByteBuffer(1 << 20, 'w')).ok());
    ASSERT_TRUE(rig.device->startWrite("second").ok());
    // Neither write completes within 50 ms, so "second" stays queued behind the stuck one.
    EXPECT_TRUE(waitForAny({rig.device->writeCompletion()}, 50ms)->timedOut());
    EXPECT_GT(rig.device->takeErrorStatus()->outputBytes, 0u);
    ASSERT_TRUE(rig.device->purge(PurgeTxAbort | PurgeTxClear).ok());
    // Abort plus clear must end both the stuck write and the one queued behind it, each with
    // ECANCELED.
    for (int i = 0; i < 2; ++i) {
        const auto result = waitForWriteResult(*rig.device);
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().errnoValue, ECANCELED);
    }
    // Closing the device while another 1 MiB write is stuck must still return within kBound.
    ASSERT_TRUE(rig.device->startWrite(ByteBuffer(1 << 20, 'w')).ok());
    const auto before = Clock::now();
    rig.device.reset();
    EXPECT_LT(Clock::now() - before, kBound);
}

TEST_F(TermiosPty, ReadNowTakesWhatWaitsInPortionsAndNeverWaitsForMore)
{
    master->write("abc");
    ASSERT_EQ(waitForWaitingBytes(*rig.device, 3), 3u);
    char buffer[8] = {};
    // A 2-byte span takes just "ab" and leaves "c" waiting.
    const auto first = rig.device->readNow(std::span<char>(buffer, 2));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(std::string(buffer, *first), "ab");
    const auto rest = rig.device->readNow(std::span<char>(buffer, sizeof buffer));
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(std::string(buffer, *rest), "c");
    const auto before = Clock::now();
    // With nothing waiting, readNow must return 0 at once rather than block.
    const auto none = rig.device->readNow(std::span<char>(buffer, sizeof buffer));
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0u);
    EXPECT_LT(Clock::now() - before, kBound);
    // A pseudo-terminal has no line error counters.
    const auto errors = rig.device->takeLineErrors();
    ASSERT_TRUE(errors.ok());
    EXPECT_FALSE(errors->any());
}

TEST_F(TermiosPty, AWriteTheDriverTakesInPartGoesOnWholeAndInOrder)
{
    // The first write goes to the driver at once and fills its buffer; the rest of it and the
    // writes after it follow as the master reads.
    ByteBuffer first(256 * 1024, '\0');
    // The pattern makes chunks that are lost, repeated or out of place change the content; for
    // example i = 251 gives 1757 + 1 = 1758, whose low 8 bits are 222.
    for (qsizetype i = 0; i < first.size(); ++i)
        first[i] = char(i * 7 + i / 251);
    ASSERT_TRUE(rig.device->startWrite(first).ok());
    ASSERT_TRUE(rig.device->startWrite("second").ok());
    ASSERT_TRUE(rig.device->startWrite("third").ok());
    const ByteBuffer expected = first + "secondthird";
    const ByteBuffer got = master->read(std::size_t(expected.size()));
    ASSERT_EQ(got.size(), expected.size());
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing two 256 KiB buffers.
    EXPECT_TRUE(got == expected);
    // Completions arrive in start order, each with its full count, even though the first write
    // reached the driver in parts.
    for (const qsizetype size : {first.size(), qsizetype(6), qsizetype(5)}) {
        const auto result = waitForWriteResult(*rig.device);
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->ok());
        EXPECT_EQ(**result, std::size_t(size));
    }
}

TEST(TermiosSettings, FramesAndFlowMapToTermiosFlags)
{
    const struct
    {
        int dataBits;
        Parity parity;
        StopBits stopBits;
        tcflag_t cflag; // within CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
    } frames[] = {
        {8, Parity::None, StopBits::One, CS8},
        {7, Parity::Odd, StopBits::One, CS7 | PARENB | PARODD},
        {6, Parity::Even, StopBits::Two, CS6 | PARENB | CSTOPB},
        {8, Parity::Mark, StopBits::One, CS8 | PARENB | PARODD | CMSPAR},
        {8, Parity::Space, StopBits::Two, CS8 | PARENB | CMSPAR | CSTOPB},
        {5, Parity::None, StopBits::OneAndHalf, CS5 | CSTOPB},
    };
    const tcflag_t frameMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    for (const auto& f : frames) {
        LineSettings line;
        line.dataBits = f.dataBits;
        line.parity = f.parity;
        line.stopBits = f.stopBits;
        termios t{};
        // The starting flags carry CRTSCTS, PARENB and CS7, and applyToTermios must clear each one
        // that the frame does not ask for.
        t.c_cflag = CRTSCTS | PARENB | CS7; // found bits that must go
        EXPECT_TRUE(applyToTermios(line, t));
        // CRTSCTS is part of the comparison, so a frame without hardware flow must have cleared
        // it.
        EXPECT_EQ(t.c_cflag & (frameMask | CRTSCTS), f.cflag) << f.dataBits;
        // Turning the flags back into settings must reproduce the frame exactly.
        EXPECT_EQ(lineSettingsFromTermios(t, 9600, -1, line), line) << f.dataBits;
    }
}

TEST(TermiosSettings, FlowFieldsAndWhatIsReadBackFromTheLines)
{
    LineSettings line;
    line.flow.rtsControl = LineControl::Handshake;
    line.flow.inX = true;
    line.flow.xonChar = 0x05;
    line.flow.xoffChar = 0x06;
    termios t{};
    // IXANY is set beforehand and must be cleared, since no setting here asks for it.
    t.c_iflag = IXANY;
    applyToTermios(line, t);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    // Input flow (inX) maps to IXOFF alone; IXON stays clear because outX is off.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(IXOFF));
    EXPECT_EQ(t.c_cc[VSTART], 0x05);
    EXPECT_EQ(t.c_cc[VSTOP], 0x06);

    // Found at open with CRTSCTS: both halves of the coupled flag read as on.
    const LineSettings found = lineSettingsFromTermios(t, 9600, TIOCM_DTR, LineSettings{});
    EXPECT_TRUE(found.flow.outxCtsFlow);
    EXPECT_EQ(found.flow.rtsControl, LineControl::Handshake);
    // Without hardware flow, RTS and DTR read as the lines are.
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    // Without CRTSCTS, an asserted RTS reads as Enable and an unasserted DTR reads as Disable.
    const LineSettings lines = lineSettingsFromTermios(t, 9600, TIOCM_RTS, line);
    EXPECT_EQ(lines.flow.rtsControl, LineControl::Enable);
    EXPECT_EQ(lines.flow.dtrControl, LineControl::Disable);
}

TEST(TermiosSettings, RawModeAndTheRateTable)
{
    termios t{};
    t.c_iflag = ICRNL | IXON | INPCK | BRKINT;
    t.c_oflag = OPOST;
    t.c_lflag = ICANON | ECHO | ISIG;
    // makeRaw must clear every input, output and local flag that was set beforehand.
    makeRaw(t);
    EXPECT_EQ(t.c_iflag, tcflag_t(0));
    EXPECT_EQ(t.c_oflag, tcflag_t(0));
    EXPECT_EQ(t.c_lflag, tcflag_t(0));
    // CLOCAL is set so the tty ignores the modem control lines.
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_EQ(standardSpeed(115200), speed_t(B115200));
    // A rate missing from the standard table maps to B0, and applyToTermios then returns false.
    EXPECT_EQ(standardSpeed(250000), speed_t(B0));
    LineSettings custom;
    custom.baudRate = 250000;
    EXPECT_FALSE(applyToTermios(custom, t)) << "left to the custom divisor";

    termios wanted{};
    wanted.c_cflag = CS7 | PARENB;
    termios taken{};
    taken.c_cflag = CS8;
    // The frames differ in both data bits and parity, and "data bits" is reported, so the data-bit
    // size is compared before parity.
    EXPECT_STREQ(frameDifference(wanted, taken), "data bits");
    EXPECT_EQ(frameDifference(wanted, wanted), nullptr);
}
