#include "platform/timerthread.h"

#include <gtest/gtest.h>

using namespace quellmar;
using namespace std::chrono_literals;

namespace {

constexpr auto kBound = 5s; // no wait of a test lasts longer

// Counts the sets of an automatic event during `span`.
int countSets(Event& event, std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    int count = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left <= 0ms) return count;
        if (waitFor(event, left).value()) ++count;
    }
}

} // namespace

TEST(TimerThread, PeriodicTimerSetsItsEventEveryPeriod)
{
    const auto event = *openNamedEvent("timer-periodic", ResetMode::Automatic);
    auto timer = TimerThread::start("timer-periodic", 30ms);
    ASSERT_TRUE(timer.ok());
    // About ten periods; loose bounds, the machine may be busy.
    const int sets = countSets(*event, 300ms);
    EXPECT_GE(sets, 4);
    EXPECT_LE(sets, 11);
    (*timer)->stop();
    event->reset();
    EXPECT_EQ(countSets(*event, 90ms), 0) << "a stopped timer sets nothing";
}

TEST(TimerThread, OneShotTimerSetsItsEventOnce)
{
    const auto event = *openNamedEvent("timer-once", ResetMode::Automatic);
    auto timer = TimerThread::start("timer-once", 20ms, TimerMode::OneShot);
    ASSERT_TRUE(timer.ok());
    EXPECT_EQ(waitFor(*event, kBound).value(), true);
    EXPECT_EQ(countSets(*event, 100ms), 0);
}

TEST(TimerThread, StopEndsTheThreadAtOnceEvenWithALongPeriod)
{
    auto timer = TimerThread::start("timer-long", 1h);
    ASSERT_TRUE(timer.ok());
    const auto before = std::chrono::steady_clock::now();
    timer->reset(); // the destructor stops and joins
    EXPECT_LT(std::chrono::steady_clock::now() - before, kBound);
}

TEST(TimerThread, RestartUnderTheSameNameIgnoresTheOldStopRequest)
{
    const auto event = *openNamedEvent("timer-restart", ResetMode::Automatic);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(StartTimerThread("timer-restart", 20ms).ok());
        StopTimerThread("timer-restart");
        EXPECT_FALSE(isTimerThreadRunning("timer-restart"));
        event->reset();
        ASSERT_TRUE(StartTimerThread("timer-restart", 20ms).ok());
        EXPECT_EQ(waitFor(*event, kBound).value(), true) << "round " << round;
        EXPECT_EQ(waitFor(*event, kBound).value(), true) << "still ticking, round " << round;
        StopTimerThread("timer-restart");
    }
}

TEST(TimerThread, StartingARunningNameReplacesTheTimer)
{
    const auto event = *openNamedEvent("timer-replace", ResetMode::Automatic);
    ASSERT_TRUE(StartTimerThread("timer-replace", 1h).ok());
    ASSERT_TRUE(StartTimerThread("timer-replace", 20ms, TimerMode::OneShot).ok());
    EXPECT_EQ(waitFor(*event, kBound).value(), true);
    StopTimerThread("timer-replace");
    StopTimerThread("timer-replace"); // a name that does not run: nothing happens
    EXPECT_FALSE(isTimerThreadRunning("timer-replace"));
}
