// The bounded hand-over from the port workers to the window's thread, in front of a real
// router: records keep their order and none is lost however small the queue, a worker waits
// while it is full and goes on once the consumer stops taking, and a port's line state is
// replaced rather than queued again, and so are the hit counts of its reply rules.

#include "engine/porthandover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace quellmar {
namespace {

using namespace std::chrono_literals;

LogRecord received(int port, std::uint32_t index)
{
    LogRecord record;
    record.port = port;
    record.kind = KindReceive;
    record.data = ByteBuffer(reinterpret_cast<const char*>(&index), sizeof index);
    return record;
}

std::uint32_t indexOf(const LogRecord& record)
{
    std::uint32_t index = 0;
    std::memcpy(&index, record.data.constData(), sizeof index);
    return index;
}

struct HandOverFixture : ::testing::Test
{
    PortRouter router{std::make_shared<CommSet>()};
    PortHandOver handOver{4, 1 << 20};
    void SetUp() override { handOver.attach(router); }
};

TEST_F(HandOverFixture, TwoWorkersThroughASmallQueueLoseNothingAndKeepTheirOrder)
{
    constexpr std::uint32_t kCount = 20000;
    auto worker = [this](int port) {
        for (std::uint32_t i = 0; i < kCount; ++i)
            handOver.portRecord(received(port, i));
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    std::uint32_t next[2] = {0, 0};
    std::size_t mostQueued = 0;
    bool inOrder = true;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (inOrder && (next[0] < kCount || next[1] < kCount) &&
           std::chrono::steady_clock::now() < deadline) {
        // Two workers may each bring one record past a full queue, never more.
        mostQueued = std::max(mostQueued, handOver.queuedRecords());
        for (const PortEvent& event : handOver.take(3)) {
            const auto* record = std::get_if<LogRecord>(&event);
            inOrder = record && indexOf(*record) == next[record->port];
            if (!inOrder) break;
            ++next[record->port];
        }
    }
    handOver.setBounded(false); // whatever happened above, the workers can end
    first.join();
    second.join();
    EXPECT_TRUE(inOrder) << "at " << next[0] << " / " << next[1];
    EXPECT_EQ(next[0], kCount);
    EXPECT_EQ(next[1], kCount);
    EXPECT_LE(mostQueued, 4u + 2u);
    EXPECT_TRUE(handOver.empty());
    EXPECT_EQ(handOver.queuedBytes(), 0u);
}

TEST_F(HandOverFixture, AWorkerThatWaitsForRoomGoesOnWhenTheBoundIsLifted)
{
    for (std::uint32_t i = 0; i < 4; ++i)
        handOver.portRecord(received(0, i));
    auto blocked = std::async(std::launch::async, [this] {
        handOver.portRecord(received(0, 4));
        handOver.portRecord(received(0, 5));
    });
    // Nobody takes (the window waits for the workers to end): the workers must not wait.
    handOver.setBounded(false);
    ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
    const auto events = handOver.take(100);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(indexOf(std::get<LogRecord>(events.back())), 5u);
}

TEST_F(HandOverFixture, AConsumerThatLooksAgainIsWokenOnlyAfterAnEmptyLook)
{
    int wakeUps = 0; // the worker's calls below come from this thread
    std::promise<void> fullWakeUp;
    handOver.setWakeUp([&](bool full) {
        if (full)
            fullWakeUp.set_value();
        else
            ++wakeUps;
    });
    handOver.portRecord(received(0, 0));
    handOver.portRecord(received(0, 1)); // into a queue that is not empty: no wake-up
    EXPECT_EQ(wakeUps, 1);
    ASSERT_EQ(handOver.take(100, PortHandOver::LookAgain::IfTaken).size(), 2u);
    // The consumer looks again by itself: an arrival in the empty queue wakes nobody.
    handOver.portRecord(received(0, 2));
    EXPECT_EQ(wakeUps, 1);
    ASSERT_EQ(handOver.take(100, PortHandOver::LookAgain::IfTaken).size(), 1u);
    // The last take of a turn finds nothing, but the consumer's look is due anyway.
    EXPECT_TRUE(handOver.take(100, PortHandOver::LookAgain::Always).empty());
    handOver.portRecord(received(0, 2));
    EXPECT_EQ(wakeUps, 1);
    ASSERT_EQ(handOver.take(100, PortHandOver::LookAgain::IfTaken).size(), 1u);
    // A look that finds nothing: the next arrival wakes the consumer.
    EXPECT_TRUE(handOver.take(100, PortHandOver::LookAgain::IfTaken).empty());
    handOver.portRecord(received(0, 3));
    EXPECT_EQ(wakeUps, 2);
    // A consumer that does not look again by itself is woken at every arrival in an empty queue.
    ASSERT_EQ(handOver.take(100).size(), 1u);
    handOver.portRecord(received(0, 4));
    EXPECT_EQ(wakeUps, 3);
    // A full queue wakes the consumer at once, though it looks again by itself.
    ASSERT_EQ(handOver.take(100, PortHandOver::LookAgain::IfTaken).size(), 1u);
    for (std::uint32_t i = 5; i < 9; ++i)
        handOver.portRecord(received(0, i));
    auto blocked = std::async(std::launch::async, [this] { handOver.portRecord(received(0, 9)); });
    ASSERT_EQ(fullWakeUp.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(handOver.take(100, PortHandOver::LookAgain::IfTaken).size(), 4u);
    ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(wakeUps, 3);
}

TEST_F(HandOverFixture, ALinesNewerStateReplacesTheQueuedOne)
{
    const ByteBuffer two("ab");
    const ByteBuffer three("abc");
    handOver.portLine(0, LineOpened, 0, nullptr);
    handOver.portLine(0, LineStatus, 1, nullptr);
    handOver.portLine(0, LinePending, 0, &two);
    handOver.portLine(1, LineStatus, 7, nullptr);
    handOver.portRecord(received(0, 0));
    handOver.portLine(0, LineStatus, 2, nullptr);
    handOver.portLine(0, LinePending, 0, &three);
    EXPECT_EQ(handOver.queuedBytes(), 4u + 3u);
    auto events = handOver.take(100);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(std::get<LineEvent>(events[0]).request, LineOpened);
    EXPECT_EQ(std::get<LineEvent>(events[1]).word, 2u);
    EXPECT_EQ(std::get<LineEvent>(events[2]).pending, three);
    EXPECT_EQ(std::get<LineEvent>(events[3]).word, 7u) << "the other port's state stays its own";
    EXPECT_TRUE(std::holds_alternative<LogRecord>(events[4]));

    // Taken states are history; a closed connection's state is not replaced by the next one's.
    handOver.portLine(0, LineStatus, 3, nullptr);
    handOver.portLine(0, LineClosed, 0, nullptr);
    handOver.portLine(0, LineStatus, 4, nullptr);
    events = handOver.take(100);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<LineEvent>(events[0]).word, 3u);
    EXPECT_EQ(std::get<LineEvent>(events[2]).word, 4u);
    EXPECT_EQ(handOver.queuedBytes(), 0u);
}

TEST_F(HandOverFixture, RuleHitsAreAStateTheRouterKeepsAndAStartClears)
{
    using Hits = std::vector<std::uint64_t>;
    handOver.portRuleHits(0, Hits{0, 0});
    handOver.portRuleHits(1, Hits{5});
    handOver.portRecord(received(0, 0));
    handOver.portRuleHits(0, Hits{1, 0});
    EXPECT_EQ(router.ruleHits(0), (Hits{1, 0}));
    EXPECT_EQ(router.ruleHits(1), Hits{5});
    auto events = handOver.take(100);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<RuleHitsEvent>(events[0]).hits, (Hits{1, 0}));
    EXPECT_EQ(std::get<RuleHitsEvent>(events[1]).port, 1);
    EXPECT_TRUE(std::holds_alternative<LogRecord>(events[2]));

    // Taken hits are not replaced; a start of the port forgets them (a port of another
    // communication type starts without a worker).
    handOver.portRuleHits(0, Hits{2, 0});
    auto set = std::make_shared<CommSet>();
    set->ports[0].commType = 1;
    router.setCommSet(set);
    ASSERT_TRUE(router.StartPort(0));
    EXPECT_TRUE(router.ruleHits(0).empty());
    EXPECT_EQ(router.ruleHits(1), Hits{5});
    events = handOver.take(100);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::get<RuleHitsEvent>(events[0]).hits.empty());
}

} // namespace
} // namespace quellmar
