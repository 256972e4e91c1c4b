// What every serial device backend promises the port worker, run on a pseudo-terminal and on
// the null-modem cable.

#include "support/serialrig.h"

using namespace quellmar;
using namespace quellmar::test;

namespace {

using RigFactory = Rig (*)();

// Each test here runs once per factory given to INSTANTIATE_TEST_SUITE_P at the end, so every
// expectation must hold for the pseudo-terminal rig and for the null-modem rig alike.
class SerialDeviceContract : public ::testing::TestWithParam<RigFactory>
{
protected:
    void SetUp() override
    {
        // GetParam yields the factory pointer, and calling it builds a fresh rig for each test, so
        // queued bytes, settings and pending completions never carry over from one test to the
        // next.
        rig = GetParam()();
        // The tests need both ends: device is the backend under test, and peer is the far end used
        // to feed it bytes and drain what it writes.
        ASSERT_TRUE(rig.device && rig.peer);
    }

    Rig rig;
};

// Bytes that a line discipline or flow control would eat or change if the device were not raw.
ByteBuffer awkwardBytes()
{
    return ByteBuffer::fromHex("00ff110d0a1303047f1a1c");
}

} // namespace

TEST_P(SerialDeviceContract, BytesWrittenAtOneEndArriveAtTheOther)
{
    const ByteBuffer sent = awkwardBytes();
    rig.peer->write(sent);
    // The receive event is awaited first, so the waiting count below is checked only after the
    // device has signalled that bytes arrived.
    const CommEvents events = waitForCommEvents(*rig.device);
    EXPECT_TRUE(events.rxChar);
    // The full length is given as the target, and the result must equal it exactly rather than
    // merely reach it.
    EXPECT_EQ(waitForWaitingBytes(*rig.device, std::size_t(sent.size())), std::size_t(sent.size()))
        << "the waiting count is exact";
    // The buffer is exactly as long as what was sent, so a short read shows up as a count
    // mismatch.
    ByteBuffer received(sent.size(), '\0');
    const auto read =
        rig.device->read(std::span<char>(received.data(), std::size_t(received.size())));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, std::size_t(sent.size()));
    EXPECT_EQ(received.toHex(), sent.toHex());

    // Everything taken and read: the event is quiet and nothing waits.
    ASSERT_TRUE(rig.device->takeCommEvents().ok());
    // A zero timeout only polls the event: timing out means it is not signalled, so taking the
    // events left it quiet.
    EXPECT_TRUE(waitForAny({rig.device->commEvent()}, 0ms)->timedOut());
    EXPECT_EQ(rig.device->takeErrorStatus()->waitingBytes, 0u);
}

TEST_P(SerialDeviceContract, EveryWriteCompletesOnceInOrder)
{
    const ByteBuffer first = awkwardBytes();
    const ByteBuffer second(3000, 'x');
    ASSERT_TRUE(rig.device->startWrite(first).ok());
    // An empty write is still a write: it must yield its own completion with a count of 0, between
    // the other two.
    ASSERT_TRUE(rig.device->startWrite(ByteBuffer()).ok());
    ASSERT_TRUE(rig.device->startWrite(second).ok());
    EXPECT_EQ(rig.peer->read(std::size_t(first.size() + second.size())).toHex(),
              (first + second).toHex());
    // Completions come one per started write, in start order, with counts first.size(), then 0,
    // then 3000.
    for (std::size_t expected : {std::size_t(first.size()), std::size_t(0), std::size_t(3000)}) {
        const auto result = waitForWriteResult(*rig.device);
        ASSERT_TRUE(result.has_value()) << "completion of " << expected << " bytes";
        ASSERT_TRUE(result->ok());
        EXPECT_EQ(result->value(), expected);
    }
    // All three completions are taken, so there must be no fourth and the completion event must
    // not stay signalled.
    EXPECT_FALSE(rig.device->takeWriteResult().has_value());
    EXPECT_TRUE(waitForAny({rig.device->writeCompletion()}, 0ms)->timedOut());
}

TEST_P(SerialDeviceContract, AWriteCompleteOnReturnGivesItsCountInsteadOfACompletion)
{
    // A device may complete a write on return (the tty does, when its driver takes every
    // byte) or go on as startWrite's; either way each write completes once, and a write
    // behind a completion that waits to be taken never jumps ahead of it.
    const ByteBuffer first = awkwardBytes();
    // The result holds an optional count: a value means the write completed on return, and an
    // empty optional means a completion was queued instead.
    const auto now = rig.device->writeNow(first);
    ASSERT_TRUE(now.ok());
    if (*now) {
        EXPECT_EQ(**now, std::size_t(first.size()));
        // A write that completed on return must not also signal a completion, or it would complete
        // twice.
        EXPECT_TRUE(waitForAny({rig.device->writeCompletion()}, 0ms)->timedOut());
        EXPECT_FALSE(rig.device->takeWriteResult().has_value());
    } else {
        const auto result = waitForWriteResult(*rig.device);
        ASSERT_TRUE(result.has_value() && result->ok());
        EXPECT_EQ(result->value(), std::size_t(first.size()));
    }
    ASSERT_TRUE(rig.device->startWrite("second").ok());
    // This waits until the completion of "second" is signalled but does not take it, so a
    // completion is pending when writeNow runs below.
    ASSERT_TRUE(waitForAny({rig.device->writeCompletion()}, kBound)->index.has_value());
    const auto third = rig.device->writeNow("third");
    ASSERT_TRUE(third.ok());
    // Because a completion is waiting to be taken, writeNow must not complete on return; it queues
    // its own completion behind the pending one.
    EXPECT_FALSE(third->has_value()) << "a completion waits: the write queues its own";
    // The 11 extra bytes are the 6 of "second" and the 5 of "third", in that order.
    EXPECT_EQ(rig.peer->read(std::size_t(first.size()) + 11), first + "secondthird");
    for (std::size_t expected : {std::size_t(6), std::size_t(5)}) {
        const auto result = waitForWriteResult(*rig.device);
        ASSERT_TRUE(result.has_value() && result->ok()) << expected;
        EXPECT_EQ(result->value(), expected);
    }
    EXPECT_FALSE(rig.device->takeWriteResult().has_value());
}

TEST_P(SerialDeviceContract, SettingsApplyAndReadBack)
{
    LineSettings flowSettings;
    flowSettings.baudRate = 38400;
    flowSettings.flow.outxCtsFlow = true;
    flowSettings.flow.rtsControl = LineControl::Handshake;
    LineSettings xonXoff;
    xonXoff.flow.inX = true;
    xonXoff.flow.outX = true;
    xonXoff.flow.xonChar = 0x21;
    xonXoff.flow.xoffChar = 0x23;
    xonXoff.flow.xonLimit = 100; // kept, as read back
    // The frames cover every parity, every stop-bit setting, data bits from 5 to 8, and the
    // nonstandard rates 250000 and 1234567 next to standard ones.
    const struct
    {
        std::uint32_t baud;
        int dataBits;
        Parity parity;
        StopBits stopBits;
    } frames[] = {
        {9600, 8, Parity::None, StopBits::One},        {115200, 7, Parity::Even, StopBits::One},
        {250000, 8, Parity::Odd, StopBits::Two},       {19200, 6, Parity::Mark, StopBits::Two},
        {300, 5, Parity::Space, StopBits::OneAndHalf}, {1234567, 8, Parity::None, StopBits::One},
    };
    for (const auto& frame : frames) {
        LineSettings settings;
        settings.baudRate = frame.baud;
        settings.dataBits = frame.dataBits;
        settings.parity = frame.parity;
        settings.stopBits = frame.stopBits;
        const auto applied = rig.device->applyLineSettings(settings);
        ASSERT_TRUE(applied.ok()) << frame.baud << " " << applied.error().action;
        // The whole LineSettings is compared, so fields this loop leaves at their defaults must
        // read back as defaults too.
        EXPECT_EQ(*rig.device->lineSettings(), settings) << frame.baud;
    }
    for (const auto& settings : {flowSettings, xonXoff}) {
        ASSERT_TRUE(rig.device->applyLineSettings(settings).ok());
        EXPECT_EQ(*rig.device->lineSettings(), settings);
    }
}

TEST_P(SerialDeviceContract, RefusedSettingsChangeNothing)
{
    LineSettings good;
    good.baudRate = 57600;
    ASSERT_TRUE(rig.device->applyLineSettings(good).ok());
    LineSettings fourBits = good;
    fourBits.dataBits = 4;
    LineSettings noBaud = good;
    noBaud.baudRate = 0;
    LineSettings oneAndHalf = good;
    oneAndHalf.stopBits = StopBits::OneAndHalf; // with 8 data bits
    // Each bad setting must fail with EINVAL and leave the read-back equal to good, so a refusal
    // leaves no part of the new settings applied.
    for (const auto& bad : {fourBits, noBaud, oneAndHalf}) {
        const auto applied = rig.device->applyLineSettings(bad);
        ASSERT_FALSE(applied.ok());
        EXPECT_EQ(applied.error().errnoValue, EINVAL) << applied.error().action;
        EXPECT_EQ(*rig.device->lineSettings(), good);
    }
}

TEST_P(SerialDeviceContract, OpenIsExclusiveAndTheDeviceReopensAfterClose)
{
    // While the rig holds the device open, a second open of the same path must fail with EBUSY.
    auto second = openSerialDevice(rig.path);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().errnoValue, EBUSY) << second.error().action;
    // Resetting the device closes it; after that the same path must open again.
    rig.device.reset();
    auto reopened = openSerialDevice(rig.path);
    ASSERT_TRUE(reopened.ok()) << reopened.error().action;
    // The reopened device is moved back into the rig, so the rest of the test and its teardown use
    // it.
    rig.device = std::move(*reopened);
    const ByteBuffer sent = ByteBuffer::fromHex("414243");
    rig.peer->write(sent);
    EXPECT_EQ(readFromDevice(*rig.device, 3).toHex(), sent.toHex());
}

TEST_P(SerialDeviceContract, PurgeDropsWaitingBytes)
{
    rig.peer->write(ByteBuffer(100, 'r'));
    // All 100 bytes must have arrived before the purge, so the purge has something to drop.
    ASSERT_EQ(waitForWaitingBytes(*rig.device, 100), 100u);
    ASSERT_TRUE(rig.device->setQueueSizes(2048, 2048).ok());
    ASSERT_TRUE(rig.device->purge(PurgeAll).ok());
    EXPECT_EQ(rig.device->takeErrorStatus()->waitingBytes, 0u);
    ASSERT_TRUE(rig.device->takeCommEvents().ok());
    EXPECT_TRUE(waitForAny({rig.device->commEvent()}, 0ms)->timedOut());
}

TEST_P(SerialDeviceContract, OutputLinesAndBreakCanBeDrivenOnAQuietLine)
{
    // Each line is driven on and then off, so the loop ends with RTS, DTR and break all released.
    for (bool on : {true, false}) {
        EXPECT_TRUE(rig.device->setRts(on).ok());
        EXPECT_TRUE(rig.device->setDtr(on).ok());
        EXPECT_TRUE(rig.device->setBreak(on).ok());
    }
    EXPECT_TRUE(rig.device->modemStatus().ok());
    const auto status = rig.device->takeErrorStatus();
    ASSERT_TRUE(status.ok());
    // Raising and dropping break on a quiet line must not be recorded as a line error.
    EXPECT_FALSE(status->errors.any());
}

// The two instantiations prefix the test names with Pty/ and NullModem/, one per rig factory.
INSTANTIATE_TEST_SUITE_P(Pty, SerialDeviceContract, ::testing::Values(&makePtyRig));
INSTANTIATE_TEST_SUITE_P(NullModem, SerialDeviceContract, ::testing::Values(&makeNullModemRig));
