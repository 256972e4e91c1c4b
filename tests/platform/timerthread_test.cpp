/*
 * Exercise a timer thread that sets the automatic event bearing its name: periodic and one-shot
 * ticks, a stop that is prompt even with a long period, and restart moving the next tick. Each
 * test opens the event under the timer's name and then counts or waits for its sets with bounded
 * waits. The name-keyed StartTimerThread and StopTimerThread functions act on one timer per name,
 * so a later start replaces a running one and a stop of an unknown name does nothing. Each test
 * uses its own name, so events and timers never cross between tests.
 */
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
        // Once the deadline has passed, the count returns without making a zero-length wait.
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
    // A tick that landed just before the stop could still be pending, so it is cleared to count
    // only sets made after the stop.
    event->reset();
    EXPECT_EQ(countSets(*event, 90ms), 0) << "a stopped timer sets nothing";
}

TEST(TimerThread, OneShotTimerSetsItsEventOnce)
{
    const auto event = *openNamedEvent("timer-once", ResetMode::Automatic);
    auto timer = TimerThread::start("timer-once", 20ms, TimerMode::OneShot);
    ASSERT_TRUE(timer.ok());
    EXPECT_EQ(waitFor(*event, kBound).value(), true);
    // Nothing more may come within 100 ms, which is five periods of 20 ms.
    EXPECT_EQ(countSets(*event, 100ms), 0);
}

TEST(TimerThread, StopEndsTheThreadAtOnceEvenWithALongPeriod)
{
    auto timer = TimerThread::start("timer-long", 1h);
    ASSERT_TRUE(timer.ok());
    const auto before = std::chrono::steady_clock::now();
    timer->reset(); // the destructor stops and joins
    // Stopping must not wait out the one-hour period.
    EXPECT_LT(std::chrono::steady_clock::now() - before, kBound);
}

TEST(TimerThread, RestartUnderTheSameNameIgnoresTheOldStopRequest)
{
    const auto event = *openNamedEvent("timer-restart", ResetMode::Automatic);
    for (int round = 0; round < 3; ++round) {
        // The timer is stopped right after it starts, leaving a stop request behind for that name.
        ASSERT_TRUE(StartTimerThread("timer-restart", 20ms).ok());
        StopTimerThread("timer-restart");
        EXPECT_FALSE(isTimerThreadRunning("timer-restart"));
        event->reset();
        ASSERT_TRUE(StartTimerThread("timer-restart", 20ms).ok());
        EXPECT_EQ(waitFor(*event, kBound).value(), true) << "round " << round;
        // Two ticks show the new thread keeps running rather than ending on the earlier stop
        // request.
        EXPECT_EQ(waitFor(*event, kBound).value(), true) << "still ticking, round " << round;
        StopTimerThread("timer-restart");
    }
}

TEST(TimerThread, StartingARunningNameReplacesTheTimer)
{
    const auto event = *openNamedEvent("timer-replace", ResetMode::Automatic);
    ASSERT_TRUE(StartTimerThread("timer-replace", 1h).ok());
    // The second start replaces the one-hour timer, so the tick within kBound can only come from
    // the new one-shot timer.
    ASSERT_TRUE(StartTimerThread("timer-replace", 20ms, TimerMode::OneShot).ok());
    EXPECT_EQ(waitFor(*event, kBound).value(), true);
    StopTimerThread("timer-replace");
    StopTimerThread("timer-replace"); // a name that does not run: nothing happens
    EXPECT_FALSE(isTimerThreadRunning("timer-replace"));
}

TEST(TimerThread, RestartMovesTheNextTickOnePeriodFromNow)
{
    for (const TimerMode mode : {TimerMode::OneShot, TimerMode::Periodic}) {
        const auto event = *openNamedEvent("timer-moved", ResetMode::Automatic);
        constexpr auto period = 200ms;
        auto timer = TimerThread::start("timer-moved", period, mode);
        ASSERT_TRUE(timer.ok());
        // Restarted every 50 ms for three periods: no tick while the restarts come (unless this
        // thread was held up for a whole period).
        bool heldUp = false;
        auto restarted = std::chrono::steady_clock::now();
        // Twelve restarts at 50 ms spacing cover 600 ms, three periods of 200 ms.
        for (int i = 0; i < 12; ++i) {
            // A tick is allowed here only if this thread was held up for a whole period since the
            // last restart.
            if (waitFor(*event, 50ms).value()) {
                heldUp = std::chrono::steady_clock::now() - restarted >= period;
                EXPECT_TRUE(heldUp) << "a tick within a period of the last restart";
            }
            (*timer)->restart();
            restarted = std::chrono::steady_clock::now();
        }
        if (heldUp && mode == TimerMode::OneShot) continue; // its one tick is gone
        EXPECT_EQ(waitFor(*event, kBound).value(), true) << "the tick one period after";
        // The next tick must come no sooner than one period after the last restart, with 5 ms of
        // slack.
        EXPECT_GE(std::chrono::steady_clock::now() - restarted, period - 5ms);
        if (mode == TimerMode::Periodic) {
            EXPECT_EQ(waitFor(*event, kBound).value(), true) << "and the ticks after it";
        }
    }
}
