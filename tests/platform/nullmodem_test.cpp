// The virtual null-modem cable: crossed lines, breaks, injected errors and output flow.

#include "support/serialrig.h"

#include <atomic>
#include <thread>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// Each test gets both ends of the cable freshly opened, with the events raised by opening already
// taken, so the first event a test waits for comes from its own action.
class NullModem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto opened = openSerialDevice(kNullModemPathA);
        ASSERT_TRUE(opened.ok());
        a = std::move(*opened);
        opened = openSerialDevice(kNullModemPathB);
        ASSERT_TRUE(opened.ok());
        b = std::move(*opened);
        // Opening raised the lines of both ends; start from quiet events.
        ASSERT_TRUE(a->takeCommEvents().ok());
        ASSERT_TRUE(b->takeCommEvents().ok());
    }

    // Each member owns its end. Resetting one closes that end, which the other end then sees as
    // its lines dropping.
    SerialDevicePtr a;
    SerialDevicePtr b;
};

} // namespace

TEST_F(NullModem, OpenedEndsSeeEachOthersLinesOn)
{
    EXPECT_EQ(*a->modemStatus(), (ModemStatus{true, true, false, true}));
    EXPECT_EQ(*b->modemStatus(), (ModemStatus{true, true, false, true}));
}

// The crossing, as traced by the cases: the other end's RTS drives the first status field and a
// cts event. Its DTR drives the second and fourth fields and the dsr and rlsd events. The third
// field stays off.
TEST_F(NullModem, OutputLinesReachTheOtherEndCrossed)
{
    const struct
    {
        bool rts;
        bool dtr;
        ModemStatus seen;
        CommEvents events;
    } cases[] = {
        {false, true, {false, true, false, true}, {.cts = true}},
        {false, false, {false, false, false, false}, {.dsr = true, .rlsd = true}},
        {true, false, {true, false, false, false}, {.cts = true}},
        {true, true, {true, true, false, true}, {.dsr = true, .rlsd = true}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(a->setRts(c.rts).ok());
        ASSERT_TRUE(a->setDtr(c.dtr).ok());
        // Each case changes just one line from the case before. Starting with both on, the first
        // case drops only RTS, so b sees only a cts event.
        EXPECT_EQ(waitForCommEvents(*b), c.events) << "rts " << c.rts << " dtr " << c.dtr;
        EXPECT_EQ(*b->modemStatus(), c.seen) << "rts " << c.rts << " dtr " << c.dtr;
    }
    ASSERT_TRUE(a->setRts(true).ok()); // no change, no event
    // A zero-timeout wait on b's comm event handle times out, which proves nothing was signalled.
    EXPECT_TRUE(waitForAny({b->commEvent()}, 0ms)->timedOut());
}

TEST_F(NullModem, ClosingAnEndDropsItsLinesAtTheOther)
{
    a.reset();
    EXPECT_EQ(waitForCommEvents(*b), (CommEvents{.cts = true, .dsr = true, .rlsd = true}));
    EXPECT_EQ(*b->modemStatus(), ModemStatus{});
    // Nobody on the other side: the write completes and the bytes go nowhere.
    ASSERT_TRUE(b->startWrite("lost").ok());
    const auto written = waitForWriteResult(*b);
    ASSERT_TRUE(written && written->ok());
    auto reopened = openSerialDevice(kNullModemPathA);
    ASSERT_TRUE(reopened.ok());
    // The reopened end has no bytes waiting, so nothing written while it was closed was kept for
    // it.
    EXPECT_EQ((*reopened)->takeErrorStatus()->waitingBytes, 0u);
}

TEST_F(NullModem, BreakTravelsBothWays)
{
    // Pointers to the fixture members let one loop body test both directions, a to b and then b to
    // a.
    for (auto [sender, receiver] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        ASSERT_TRUE((*sender)->setBreak(true).ok());
        EXPECT_EQ(waitForCommEvents(**receiver), CommEvents{.brk = true});
        EXPECT_EQ(receiver->get()->takeErrorStatus()->errors, LineErrors{.brk = true});
        EXPECT_EQ(receiver->get()->takeErrorStatus()->errors, LineErrors{}) << "read clears";
        ASSERT_TRUE((*sender)->setBreak(false).ok());
        // Lifting the break raises no comm event at the receiver.
        EXPECT_TRUE(waitForAny({(*receiver)->commEvent()}, 0ms)->timedOut());
    }
}

// Trace of the cases: frame, parity and overrun, alone or together, all raise the single err
// event, while a break raises brk. takeErrorStatus then returns exactly the injected set.
TEST_F(NullModem, InjectedErrorsAndRingShowAtTheirEnd)
{
    const struct
    {
        LineErrors injected;
        CommEvents events;
    } cases[] = {
        {{.frame = true}, {.err = true}},
        {{.parity = true}, {.err = true}},
        {{.overrun = true}, {.err = true}},
        {{.frame = true, .overrun = true, .parity = true}, {.err = true}},
        {{.brk = true}, {.brk = true}},
    };
    for (const auto& c : cases) {
        injectNullModemErrors(NullModemEnd::B, c.injected);
        EXPECT_EQ(waitForCommEvents(*b), c.events);
        EXPECT_EQ(b->takeErrorStatus()->errors, c.injected);
        EXPECT_TRUE(waitForAny({a->commEvent()}, 0ms)->timedOut()) << "the other end is quiet";
    }
    injectNullModemRing(NullModemEnd::A);
    EXPECT_EQ(waitForCommEvents(*a), CommEvents{.ring = true});
    // A ring raises its event but sets no line error.
    EXPECT_FALSE(a->takeErrorStatus()->errors.any());
}

TEST_F(NullModem, CtsFlowAndBreakHoldOutputUntilReleased)
{
    LineSettings flow;
    flow.flow.outxCtsFlow = true;
    ASSERT_TRUE(a->applyLineSettings(flow).ok());
    // B's RTS drives A's CTS, so with outxCtsFlow on, A's output stops.
    ASSERT_TRUE(b->setRts(false).ok()); // A's CTS goes off
    ASSERT_TRUE(a->startWrite("held").ok());
    EXPECT_TRUE(waitForAny({a->writeCompletion()}, 30ms)->timedOut());
    // The four held bytes are counted in A's output queue while nothing has reached B.
    EXPECT_EQ(a->takeErrorStatus()->outputBytes, 4u);
    EXPECT_EQ(b->takeErrorStatus()->waitingBytes, 0u);
    ASSERT_TRUE(b->setRts(true).ok());
    // Raising RTS releases the held bytes, and the write completes afterwards.
    EXPECT_EQ(readFromDevice(*b, 4), "held");
    ASSERT_TRUE(waitForWriteResult(*a).has_value());

    ASSERT_TRUE(a->setBreak(true).ok());
    ASSERT_TRUE(a->startWrite("after break").ok());
    EXPECT_TRUE(waitForAny({a->writeCompletion()}, 30ms)->timedOut());
    // A break also holds output. Aborting the transmit completes the pending write with ECANCELED
    // instead of leaving it pending.
    ASSERT_TRUE(a->purge(PurgeTxAbort).ok());
    const auto aborted = waitForWriteResult(*a);
    ASSERT_TRUE(aborted.has_value());
    ASSERT_FALSE(aborted->ok());
    EXPECT_EQ(aborted->error().errnoValue, ECANCELED);
}

TEST_F(NullModem, RtsHandshakeStopsTheSenderWhileTheQueueIsFull)
{
    LineSettings sender;
    sender.flow.outxCtsFlow = true;
    LineSettings receiver;
    receiver.flow.rtsControl = LineControl::Handshake;
    ASSERT_TRUE(a->applyLineSettings(sender).ok());
    ASSERT_TRUE(b->applyLineSettings(receiver).ok());
    ASSERT_TRUE(b->setQueueSizes(0, 0).ok()); // the cable keeps its minimum of 64 KiB
    // Three quarters of 64 KiB is 48 KiB. At 50 KiB, B's handshake drops RTS, A's CTS goes off
    // after the first write, and "next" is held.
    const ByteBuffer big(50 * 1024, 'q');     // beyond three quarters of it
    ASSERT_TRUE(a->startWrite(big).ok());
    ASSERT_TRUE(a->startWrite("next").ok());
    ASSERT_TRUE(waitForWriteResult(*a).has_value());
    EXPECT_FALSE(a->modemStatus()->cts);
    EXPECT_TRUE(waitForAny({a->writeCompletion()}, 30ms)->timedOut()) << "next is held";
    // Reading all 51204 bytes (50 * 1024 + 4) drains B's queue, so RTS comes back, "next" is
    // released, and A's CTS is on again.
    EXPECT_EQ(readFromDevice(*b, std::size_t(big.size() + 4)).size(), big.size() + 4);
    EXPECT_TRUE(a->modemStatus()->cts);
}

TEST_F(NullModem, BytesBeyondTheReceiveQueueAreDroppedAsOverrun)
{
    const ByteBuffer flood(70 * 1024, 'f');
    ASSERT_TRUE(a->startWrite(flood).ok());
    // The status is read right after startWrite with no wait. With nothing holding output, the
    // bytes are already at b.
    const auto status = b->takeErrorStatus();
    // Of the 70 KiB, only the 64 KiB queue is kept; the remaining 6 KiB are dropped and flagged as
    // overrun.
    EXPECT_EQ(status->waitingBytes, 64u * 1024u);
    EXPECT_EQ(status->errors, LineErrors{.overrun = true});
    EXPECT_TRUE(waitForCommEvents(*b).err);
}

TEST_F(NullModem, EachEndWorksFromItsOwnThread)
{
    // Each end sends 200 chunks of 37 bytes, 7400 bytes in all, and expects the same count from
    // the other end.
    constexpr int kChunks = 200;
    const ByteBuffer chunk(37, 'c');
    // Each thread writes through its own end and reads what the other end wrote.
    auto pump = [&](SerialDevice& end, std::atomic<std::size_t>& received) {
        for (int i = 0; i < kChunks; ++i)
            ASSERT_TRUE(end.startWrite(chunk).ok());
        // Every write is started before reading, so both ends must move data while their own
        // writes are still pending. Only after reading all 7400 bytes does the thread collect its
        // 200 write results.
        received = std::size_t(readFromDevice(end, std::size_t(chunk.size()) * kChunks).size());
        for (int i = 0; i < kChunks; ++i)
            ASSERT_TRUE(waitForWriteResult(end).has_value());
    };
    std::atomic<std::size_t> atA{0};
    std::atomic<std::size_t> atB{0};
    std::thread first([&] { pump(*a, atA); });
    std::thread second([&] { pump(*b, atB); });
    first.join();
    second.join();
    EXPECT_EQ(atA.load(), std::size_t(chunk.size()) * kChunks);
    EXPECT_EQ(atB.load(), std::size_t(chunk.size()) * kChunks);
}
