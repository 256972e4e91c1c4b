/*
 * Tests manual and automatic reset events, waiting on several entries at once, events shared by
 * name, and the formats of event names. The WaitContract suite runs each of its tests twice: once
 * through waitForAny, and once through a WaitSet built for the entries and waited on. Both paths
 * must therefore keep the same rules. The lowest signalled index wins, only the reported automatic
 * event is taken, descriptor entries report their poll events, and an empty list waited on forever
 * fails with EINVAL. Named events share one object per name only while someone holds it.
 */
#include "platform/event.h"
#include "platform/eventnames.h"
#include "support/waituntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quellmar;
using namespace std::chrono_literals;

namespace {

// A failed creation is recorded with EXPECT_TRUE instead of ASSERT_TRUE, because gtest's ASSERT
// macros can only return from functions that return void.
EventPtr makeEvent(ResetMode mode, bool set = false)
{
    auto event = Event::create(mode, set);
    EXPECT_TRUE(event.ok());
    return *event;
}

constexpr auto kBound = 5s; // no wait of a test lasts longer

// The two waits with one contract: waitForAny, and a WaitSet made for the list and waited on.
using WaitOn = Result<WaitResult> (*)(std::span<const Waitable>, std::chrono::milliseconds);

// A fresh WaitSet is built on every call, so each wait in the suite also exercises creation; a
// creation error comes back as the wait's own error.
Result<WaitResult> waitInSet(std::span<const Waitable> entries, std::chrono::milliseconds timeout)
{
    auto set = WaitSet::create(entries);
    if (!set) return set.error();
    return set->wait(timeout);
}

class WaitContract : public ::testing::TestWithParam<WaitOn>
{
protected:
    Result<WaitResult> waitOn(std::initializer_list<Waitable> entries,
                              std::chrono::milliseconds timeout)
    {
        // The initializer_list's array lives until the end of the full expression, so the span
        // stays valid for the whole call.
        return GetParam()(std::span<const Waitable>(entries.begin(), entries.size()), timeout);
    }
};

} // namespace

// The lambda captures nothing, so it converts to the plain function pointer WaitOn; the
// instantiation names become the prefixes of the parameterised test names.
INSTANTIATE_TEST_SUITE_P(WaitForAny, WaitContract,
                         ::testing::Values(WaitOn([](std::span<const Waitable> entries,
                                                     std::chrono::milliseconds timeout) {
                             return waitForAny(entries, timeout);
                         })));
INSTANTIATE_TEST_SUITE_P(WaitSet, WaitContract, ::testing::Values(WaitOn(&waitInSet)));

TEST(Event, ManualStaysSetAutomaticIsTakenOnce)
{
    const auto manual = makeEvent(ResetMode::Manual);
    const auto automatic = makeEvent(ResetMode::Automatic);
    EXPECT_FALSE(manual->isSet());
    manual->set();
    automatic->set();
    automatic->set(); // a second set of a set event changes nothing
    // A manual event survives every successful wait, so three zero-timeout waits all see it set;
    // an automatic one is consumed by the first wait, so the second one reports false.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(waitFor(*manual, 0ms).value(), true);
    EXPECT_EQ(waitFor(*automatic, 0ms).value(), true);
    EXPECT_EQ(waitFor(*automatic, 0ms).value(), false);
    manual->reset();
    EXPECT_FALSE(manual->isSet());
    // take on an unset event reports false rather than blocking.
    EXPECT_FALSE(manual->take());
    EXPECT_TRUE(makeEvent(ResetMode::Automatic, true)->isSet());
}

// Trace of the case {2, 3}: entries 2 and 3 are set, entry 2 is the lowest and is reported, and
// only it is reset, so entry 3 is still set afterwards.
TEST_P(WaitContract, LowestSignalledIndexWinsAndHigherSignalsStay)
{
    // Entries 0..3: automatic, manual, automatic, automatic. Each case sets some entries.
    const struct
    {
        std::vector<int> set;
        std::optional<std::size_t> reported;
        std::vector<bool> setAfter;
    } cases[] = {
        {{}, std::nullopt, {false, false, false, false}},
        {{3}, 3, {false, false, false, false}},
        {{2, 3}, 2, {false, false, false, true}},
        {{0, 1, 2, 3}, 0, {false, true, true, true}},
        {{1, 2}, 1, {false, true, true, false}}, // a manual event is reported, not reset
    };
    for (const auto& c : cases) {
        const std::vector<EventPtr> events{
            makeEvent(ResetMode::Automatic), makeEvent(ResetMode::Manual),
            makeEvent(ResetMode::Automatic), makeEvent(ResetMode::Automatic)};
        for (int i : c.set)
            events[std::size_t(i)]->set();
        // A 0ms timeout polls once without blocking, so each case sees exactly the sets made just
        // before.
        const auto result = waitOn({events[0], events[1], events[2], events[3]}, 0ms);
        ASSERT_TRUE(result.ok());
        // index is an optional, and nullopt stands for a timeout, as in the empty case.
        EXPECT_EQ(result->index, c.reported) << "first set: " << (c.set.empty() ? -1 : c.set[0]);
        for (std::size_t i = 0; i < events.size(); ++i)
            EXPECT_EQ(events[i]->isSet(), c.setAfter[i]) << "entry " << i;
    }
}

TEST_P(WaitContract, WaitTimesOutWhenNothingIsSignalled)
{
    const auto event = makeEvent(ResetMode::Automatic);
    const auto before = std::chrono::steady_clock::now();
    const auto result = waitOn({event}, 40ms);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->timedOut());
    // The wait must last at least the whole timeout and never return early.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 40ms);
    // An empty list with a finite timeout simply times out. With kWaitForever it could never
    // return, so it is rejected with EINVAL.
    EXPECT_TRUE(waitOn({}, 1ms)->timedOut());
    const auto never = waitOn({}, kWaitForever);
    ASSERT_FALSE(never.ok());
    EXPECT_EQ(never.error().errnoValue, EINVAL);
}

TEST_P(WaitContract, DescriptorEntryReportsItsPollEvents)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    const auto event = makeEvent(ResetMode::Automatic);

    // One written byte makes the read end readable while the event stays unset, so entry 1 is
    // reported with POLLIN.
    ASSERT_EQ(::write(writeEnd.get(), "x", 1), 1);
    auto result = waitOn({event, Waitable::descriptor(readEnd.get())}, 0ms);
    EXPECT_EQ(result->index, 1u);
    EXPECT_TRUE(result->revents & POLLIN);

    event->set(); // the event comes first in the list
    result = waitOn({event, Waitable::descriptor(readEnd.get())}, 0ms);
    // The pipe is still readable, but the set event at index 0 wins and is taken by this wait.
    EXPECT_EQ(result->index, 0u);

    char byte;
    // Draining the byte leaves the pipe empty, so the next result can only come from the hang-up.
    // The event was already taken above, so it cannot win either.
    ASSERT_EQ(::read(readEnd.get(), &byte, 1), 1);
    writeEnd.reset(); // the writer goes away: a hang-up counts as signalled
    result = waitOn({event, Waitable::descriptor(readEnd.get())}, 0ms);
    EXPECT_EQ(result->index, 1u);
    EXPECT_TRUE(result->revents & POLLHUP);
}

TEST_P(WaitContract, SetFromAnotherThreadWakesTheWaiter)
{
    const auto event = makeEvent(ResetMode::Automatic);
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        event->set();
    });
    // kBound only limits a broken wait; the setter wakes it after about 20ms.
    const auto result = waitOn({event}, kBound);
    setter.join();
    EXPECT_EQ(result->index, 0u);
    // The wake took the automatic event, so it is no longer set.
    EXPECT_FALSE(event->isSet());
}

TEST_P(WaitContract, EachSetOfAnAutomaticEventWakesOneWaiter)
{
    const auto event = makeEvent(ResetMode::Automatic);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // Each waiter gives up after 400ms, so the one that is never let through times out and
            // does not count.
            if (!waitOn({event}, 400ms)->timedOut()) ++woken;
        });
    // Whether or not the waiters wait yet, one set lets exactly one of them through: the
    // second set, once that one is through, lets exactly one more through.
    event->set();
    // The second set must wait until one waiter is through. Setting an event that is already set
    // changes nothing, so two quick sets could free only one waiter.
    ASSERT_TRUE(test::waitUntil([&] { return woken.load() >= 1; }, kBound));
    event->set();
    for (auto& waiter : waiters)
        waiter.join();
    // Exactly two waiters pass: one per set. The third times out.
    EXPECT_EQ(woken.load(), 2);
}

TEST(WaitSet, OneSetServesWaitAfterWaitAndEntriesThatShareADescriptor)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    const auto event = makeEvent(ResetMode::Automatic);
    // The event twice, and the read end twice with different wishes.
    const std::vector<Waitable> entries = {event, Waitable::descriptor(readEnd.get(), POLLOUT),
                                           event, Waitable::descriptor(readEnd.get(), POLLIN)};
    auto set = WaitSet::create(entries);
    ASSERT_TRUE(set.ok());
    // Nothing is written yet and the event is unset. Entry 1 asks the read end for POLLOUT, which
    // does not come here, so the wait times out.
    EXPECT_TRUE(set->wait(0ms)->timedOut());

    ASSERT_EQ(::write(writeEnd.get(), "x", 1), 1);
    auto result = set->wait(0ms);
    EXPECT_EQ(result->index, 3u) << "the entry that waits for what came";
    // revents holds only what the entry asked for, so it equals POLLIN exactly.
    EXPECT_EQ(result->revents, POLLIN);

    event->set();
    // Entry 0 wins and takes the event, so entry 2, the same event, is unset for the next wait.
    EXPECT_EQ(set->wait(0ms)->index, 0u);
    EXPECT_EQ(set->wait(0ms)->index, 3u) << "the event was taken once, for its first entry";

    char byte;
    ASSERT_EQ(::read(readEnd.get(), &byte, 1), 1);
    writeEnd.reset();
    // The hang-up arrives with the writer's close, and kBound only limits a wait that would
    // otherwise hang.
    result = set->wait(kBound);
    EXPECT_EQ(result->index, 1u) << "a hang-up signals every entry of the descriptor";
    EXPECT_TRUE(result->revents & POLLHUP);
}

// The first opener fixes the mode. A later open with another mode gets the same object, still
// Manual.
TEST(NamedEvents, SameNameSameEventWhateverTheModeAsked)
{
    auto first = openNamedEvent("test-same-name", ResetMode::Manual);
    auto second = openNamedEvent("test-same-name", ResetMode::Automatic);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ((*second)->mode(), ResetMode::Manual);
    // Setting by name reaches the event that the two holders share.
    setNamedEvent("test-same-name");
    EXPECT_TRUE((*first)->isSet());
}

TEST(NamedEvents, AnEventNobodyHoldsIsGoneAndSettingItDoesNothing)
{
    // No one holds this name yet, so this set affects nothing that later opens can see.
    setNamedEvent("test-nobody-holds");
    auto opened = openNamedEvent("test-nobody-holds", ResetMode::Automatic);
    EXPECT_FALSE((*opened)->isSet());
    (*opened)->set();
    opened = openNamedEvent("test-other", ResetMode::Automatic); // lets the first one go
    // With the last holder gone, opening the name again creates a new, unset event.
    auto again = openNamedEvent("test-nobody-holds", ResetMode::Automatic);
    EXPECT_FALSE((*again)->isSet());
}

// A stop event's name includes both fields of the instance and the port. Changing any one of the
// three gives a distinct event, so setting the other three leaves stop unset.
TEST(NamedEvents, TwoInstancesDoNotReachEachOthersEvents)
{
    const InstanceId first{0x1234ABCD, 100};
    const InstanceId otherStamp{0x1234ABCE, 100};
    const InstanceId otherProcess{0x1234ABCD, 101};
    const auto stop = *openNamedEvent(stopEventName(first, 0), ResetMode::Manual);
    const auto stopOfStamp = *openNamedEvent(stopEventName(otherStamp, 0), ResetMode::Manual);
    const auto stopOfProcess = *openNamedEvent(stopEventName(otherProcess, 0), ResetMode::Manual);
    const auto stopOfPort2 = *openNamedEvent(stopEventName(first, 1), ResetMode::Manual);
    setNamedEvent(stopEventName(otherStamp, 0));
    setNamedEvent(stopEventName(otherProcess, 0));
    setNamedEvent(stopEventName(first, 1));
    EXPECT_FALSE(stop->isSet());
    EXPECT_TRUE(stopOfStamp->isSet() && stopOfProcess->isSet() && stopOfPort2->isSet());
}

// Derived names append a suffix to the name they are given: channelSignalEventName(send) is send
// followed by "_AT0000". The script name prints its first argument as a signed 32-bit number, so
// 0xFFFFFFFE appears as -2.
TEST(EventNames, FormatsOfEveryName)
{
    const InstanceId id{0x00ABCDEF, 0x1F};
    const std::string send = sendRequestEventName(id, 1);
    const std::string stop = stopEventName(id, 0);
    const struct
    {
        std::string name, expected;
    } cases[] = {
        {stop, "00ABCDEF0000001FVelkaroThreadStop0000"},
        {send, "00ABCDEF0000001FVelkaroThreadSend0001"},
        {controlEventName(id, 1), "00ABCDEF0000001FVelkaroThreadCom0001"},
        {channelSignalEventName(send), "00ABCDEF0000001FVelkaroThreadSend0001_AT0000"},
        {autoSendTimerEventName(send), "00ABCDEF0000001FVelkaroThreadSend0001_ST0000"},
        {receiveCheckTimerEventName(stop), "00ABCDEF0000001FVelkaroThreadStop0000_RT0000"},
        {scriptSendEventName(11259375, 1), "VelkaroLuaScriptSendEvent11259375_1"},
        {scriptSendEventName(0xFFFFFFFE, 0), "VelkaroLuaScriptSendEvent-2_0"},
        {timerStopEventName("T_ST0000"), "T_ST0000Stop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, c.expected);
}

TEST(EventNames, CurrentInstanceCarriesTheProcessId)
{
    // processId is compared with getpid() cast to uint32_t, the type it holds.
    EXPECT_EQ(InstanceId::current().processId, std::uint32_t(::getpid()));
}
