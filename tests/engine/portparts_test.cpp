// The engine's small parts on their own: the send channel, the send data holder, the
// line-status word and the line settings a port's fields make.

#include "engine/portworker.h"
#include "engine/sendchannel.h"
#include "engine/senddata.h"
#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace quellmar {
namespace {

TEST(SendChannel, QueuesItemsWithFlagsOldestFirst)
{
    // Constructed with 1 and 2, which read back as port() and comNumber(); commType and subId
    // start at kCommTypeCom and 0 without being set.
    SendChannel channel(1, 2);
    EXPECT_EQ(channel.port(), 1);
    EXPECT_EQ(channel.comNumber(), 2);
    EXPECT_EQ(channel.commType(), kCommTypeCom);
    EXPECT_EQ(channel.subId(), 0);
    channel.Push(ByteBuffer("a"), kUserSendFlag);
    // An empty buffer with flag 0 is still queued as an item of its own, so Count reaches 2 and it
    // comes out second, after "a".
    channel.Push(ByteBuffer(), 0);
    EXPECT_EQ(channel.Count(), 2u);
    EXPECT_EQ(channel.Take(), ByteBuffer("a"));
    // lastFlag belongs to the item most recently taken, not pushed, so it is read right after each
    // Take: kUserSendFlag for "a", then 0 for the empty item.
    EXPECT_EQ(channel.lastFlag(), kUserSendFlag);
    EXPECT_EQ(channel.Take(), ByteBuffer());
    EXPECT_EQ(channel.lastFlag(), 0u);
    EXPECT_EQ(channel.Count(), 0u);
    // Count is 0 here; an empty Take result alone cannot be told from a queued empty item, so
    // callers check Count first.
    EXPECT_EQ(channel.Take(), ByteBuffer()) << "nothing queued: an empty buffer";
}

TEST(SendChannel, SignalSetsTheNamedEventWhileItIsHeld)
{
    SendChannel channel(0, 0);
    // Each test uses its own name, so one test's Signal cannot set another test's event.
    channel.setSignalName("QuellmarTestChannel_AT0000");
    channel.Signal(); // nobody holds the name: no effect
    auto event = openNamedEvent(channel.signalName(), ResetMode::Automatic);
    ASSERT_TRUE(event);
    // Opening the event does not set it, and the earlier Signal left nothing behind to find.
    EXPECT_FALSE((*event)->isSet());
    channel.Signal();
    EXPECT_TRUE((*event)->isSet());
}

// The worker's side of a hold: what it writes ahead, and whether it lets the write happen.
class AheadWriter final : public SendChannel::Writer
{
public:
    // Every call is recorded, refused or not, so `written` lists the attempts; the result alone
    // decides whether the channel treats the item as written.
    bool writeAhead(const ByteBuffer& bytes) override
    {
        written.push_back(bytes);
        // Returning false leaves the item queued for a later Take, as the refused "5" below shows.
        return accept;
    }
    std::vector<ByteBuffer> written;
    // Starts true; the test sets it false around a single Post.
    bool accept = true;
};

TEST(SendChannel, APostWakesTheWorkerUnlessItHoldsItsSignal)
{
    SendChannel channel(0, 0);
    channel.setSignalName("QuellmarTestChannel_AT0001");
    auto event = openNamedEvent(channel.signalName(), ResetMode::Automatic);
    ASSERT_TRUE(event);
    channel.Post(ByteBuffer("a"), 0);
    // take() reports the automatic-reset event as set and leaves it clear, which the isSet check
    // during the hold relies on.
    EXPECT_TRUE((*event)->take());
    EXPECT_EQ(channel.Take(), ByteBuffer("a"));

    // Held: the worker looks at the channel itself when it lets go.
    channel.holdSignal();
    // With nothing queued, releaseSignal returns false: the worker has nothing to look at.
    EXPECT_FALSE(channel.releaseSignal()) << "nothing queued";
    channel.holdSignal();
    channel.Post(ByteBuffer("b"), kUserSendFlag);
    // A Post from another thread during the hold does not set the event either; join makes sure it
    // finished before the check.
    std::thread([&] { channel.Post(ByteBuffer("c"), 0); }).join();
    EXPECT_FALSE((*event)->isSet());
    // Returns true because "b" and "c" wait, which is how the worker learns of them without being
    // woken.
    EXPECT_TRUE(channel.releaseSignal());
    bool written = true;
    // Preset to true so that the false result proves Take wrote to it.
    EXPECT_EQ(channel.Take(&written), ByteBuffer("b"));
    EXPECT_FALSE(written) << "a hold without a writer writes nothing ahead";
    EXPECT_EQ(channel.lastFlag(), kUserSendFlag);
    EXPECT_EQ(channel.Take(), ByteBuffer("c"));

    channel.Post(ByteBuffer("d"), 0);
    EXPECT_TRUE((*event)->isSet()) << "released: posts wake the worker again";
}

TEST(SendChannel, AWriterTakesPostsOfTheHoldingThreadWhileAllAheadAreWritten)
{
    SendChannel channel(0, 0);
    AheadWriter writer;
    // Drains while Count is above zero, pairing each item with the written flag Take reports for
    // it.
    const auto takeAll = [&] {
        std::vector<std::pair<ByteBuffer, bool>> items;
        while (channel.Count() > 0) {
            bool written = false;
            ByteBuffer bytes = channel.Take(&written);
            items.emplace_back(bytes, written);
        }
        return items;
    };

    channel.holdSignal(&writer);
    channel.Post(ByteBuffer("1"), 0);
    channel.Post(ByteBuffer("2"), 0);
    std::thread([&] { channel.Post(ByteBuffer("x"), 0); }).join(); // another thread's
    channel.Post(ByteBuffer("3"), 0); // behind an item that waits: in turn
    EXPECT_TRUE(channel.releaseSignal());
    using Items = std::vector<std::pair<ByteBuffer, bool>>;
    // Order is kept across threads: "x" was not written ahead, so "3" behind it is queued
    // unwritten too, even though the holding thread posted it.
    EXPECT_EQ(takeAll(), (Items{{"1", true}, {"2", true}, {"x", false}, {"3", false}}));
    EXPECT_EQ(writer.written, (std::vector<ByteBuffer>{"1", "2"}));

    // A pushed item waits its turn too; a writer that refuses leaves the item queued; and
    // once the items ahead are taken, writing ahead goes on.
    writer.written.clear();
    // Pushed before the hold, "p" never goes through the writer, and "4" posted behind it stays
    // unwritten.
    channel.Push(ByteBuffer("p"), 0);
    channel.holdSignal(&writer);
    channel.Post(ByteBuffer("4"), 0);
    EXPECT_EQ(channel.Take(), ByteBuffer("p"));
    EXPECT_EQ(channel.Take(), ByteBuffer("4"));
    writer.accept = false;
    // The queue is empty again, so "5" is offered to the writer; it refuses, and "5" stays queued
    // for the Take below.
    channel.Post(ByteBuffer("5"), 0);
    writer.accept = true;
    EXPECT_EQ(channel.Take(), ByteBuffer("5"));
    // Nothing waits ahead of "6" and the writer accepts again, so it is written ahead; `written`
    // then holds the refused "5" and "6".
    channel.Post(ByteBuffer("6"), 0);
    EXPECT_TRUE(channel.releaseSignal());
    EXPECT_EQ(takeAll(), (Items{{"6", true}}));
    EXPECT_EQ(writer.written, (std::vector<ByteBuffer>{"5", "6"}));

    // Released: no writer.
    channel.Post(ByteBuffer("7"), 0);
    EXPECT_EQ(takeAll(), (Items{{"7", false}}));
}

TEST(SendChannel, PushAndTakeFromTwoThreadsLoseNothing)
{
    SendChannel channel(0, 0);
    constexpr int kItems = 20000;
    std::thread pusher([&] {
        for (int i = 0; i < kItems; ++i)
            channel.Push(ByteBuffer::number(i), 0);
    });
    int taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (taken < kItems && std::chrono::steady_clock::now() < deadline) {
        // Spins until something is queued, since Take on an empty channel returns an empty buffer
        // that would fail the comparison.
        if (channel.Count() == 0) continue;
        // Item i must be the number i, so any item lost or reordered between the threads stops the
        // test.
        ASSERT_EQ(channel.Take(), ByteBuffer::number(taken));
        ++taken;
    }
    pusher.join();
    EXPECT_EQ(taken, kItems);
}

TEST(SendData, CopiesStayAsTheyWereTaken)
{
    SendData data(ByteBuffer("abc"));
    ByteBuffer copy = data.data();
    data.setData(ByteBuffer("xy"));
    EXPECT_EQ(copy, ByteBuffer("abc"));
    // Changing the copy must not reach the holder's current data.
    copy[0] = 'z';
    EXPECT_EQ(data.data(), ByteBuffer("xy"));
}

// Each modem flag and line error sets one bit in the top byte: 0x80, 0x40 and 0x20 for the three
// modem flags that have bits, and 0x08 to 0x01 for the errors, so all set gives 0xE0 | 0x0F =
// 0xEF000000.
TEST(LineStatusWord, OneBitPerLineAndError)
{
    const struct
    {
        ModemStatus modem;
        LineErrors errors;
        std::uint32_t word;
    } cases[] = {
        {{}, {}, 0},
        {{true, false, false, false}, {}, 0x80000000u},
        {{false, true, false, false}, {}, 0x40000000u},
        {{false, false, true, false}, {}, 0}, // ring has no bit
        {{false, false, false, true}, {}, 0x20000000u},
        {{}, {true, false, false, false}, 0x08000000u},
        {{}, {false, true, false, false}, 0x04000000u},
        {{}, {false, false, true, false}, 0x02000000u},
        {{}, {false, false, false, true}, 0x01000000u},
        {{true, true, true, true}, {true, true, true, true}, 0xEF000000u},
    };
    // The call takes errors before modem, the reverse of the case fields; a failure prints the
    // expected word in hex.
    for (const auto& c : cases)
        EXPECT_EQ(LineStatusWord(c.errors, c.modem), c.word) << std::hex << c.word;
}

TEST(PortLineSettings, FieldsByIndexOverTheDriversSettings)
{
    LineSettings found;
    // Non-default flow fields make it visible whether the driver's flow settings are carried
    // through.
    found.flow.xonChar = 0x55;
    found.flow.outX = true;
    PortSettings port;
    port.baudRate = 115200;
    const struct
    {
        int dataBits, parity, stopBits;
        int wantBits;
        Parity wantParity;
        StopBits wantStop;
    } cases[] = {
        {0, 0, 0, 8, Parity::None, StopBits::One},
        {1, 1, 2, 7, Parity::Odd, StopBits::Two},
        {2, 2, 0, 6, Parity::Even, StopBits::One},
        {3, 3, 1, 5, Parity::Mark, StopBits::OneAndHalf},
        {4, 4, 0, 4, Parity::Space, StopBits::One}, // refused later by the device
    };
    for (const auto& c : cases) {
        port.dataBits = c.dataBits;
        port.parity = c.parity;
        port.stopBits = c.stopBits;
        // Data bits index i gives 8 - i bits (0 gives 8, 4 gives 4); parity 0 to 4 gives None,
        // Odd, Even, Mark, Space; stop bits 0, 1, 2 give One, OneAndHalf, Two.
        const auto settings = portLineSettings(port, found);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->baudRate, 115200u);
        EXPECT_EQ(settings->dataBits, c.wantBits);
        EXPECT_EQ(settings->parity, c.wantParity);
        EXPECT_EQ(settings->stopBits, c.wantStop);
        EXPECT_EQ(settings->flow, found.flow) << "default flow keeps the driver's fields";
    }
    for (const auto bad : {-1, 5}) {
        PortSettings wrong = port;
        wrong.dataBits = bad;
        EXPECT_FALSE(portLineSettings(wrong, found));
        wrong = port;
        // Stop bits accept only 0 to 2, so 5 is swapped for 3, its first out-of-range value, and
        // -1 is tried as it is.
        wrong.stopBits = bad == 5 ? 3 : bad;
        EXPECT_FALSE(portLineSettings(wrong, found));
    }
}

// With flowMode 1 every flow field comes from port.flow: fDtrControl 2 becomes Handshake,
// fRtsControl 1 becomes Enable, and fields left unset clear the driver's values.
TEST(PortLineSettings, CustomFlowSetsEveryFlowField)
{
    PortSettings port;
    port.flowMode = 1;
    port.flow.fOutxCtsFlow = 1;
    port.flow.fDtrControl = 2;
    port.flow.fRtsControl = 1;
    port.flow.fInX = 1;
    port.flow.XonLim = 100;
    port.flow.XoffLim = 200;
    port.flow.XonChar = 0x21;
    port.flow.XoffChar = 0x22;
    LineSettings found;
    found.flow.outX = true; // cleared: the custom fields replace the driver's
    const auto settings = portLineSettings(port, found);
    ASSERT_TRUE(settings);
    FlowSettings want;
    want.outxCtsFlow = true;
    want.dtrControl = LineControl::Handshake;
    want.rtsControl = LineControl::Enable;
    want.inX = true;
    want.outX = false;
    want.xonLimit = 100;
    want.xoffLimit = 200;
    want.xonChar = 0x21;
    want.xoffChar = 0x22;
    EXPECT_EQ(settings->flow, want);
}

} // namespace
} // namespace quellmar
