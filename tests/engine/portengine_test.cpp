// The life of a port: open and configuration failures, stop, the device going away, the
// restart after retryPeriod, the stop during the retry wait, two instances side by side, and
// shutting down with ports running.

#include "log/statuscodes.h"
#include "support/portharness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace quellmar::test {
namespace {

using Texts = std::vector<std::string>;

TEST_F(PortTest, OpenFailureReportsInOrderAndEnds)
{
    // The path cannot be opened, so StartPort still succeeds and the worker then ends on its own.
    // The whole journal from the start is compared, so any extra or reordered entry fails, and the
    // open error must carry ENOENT.
    startRouter(makeSet("/nonexistent/quellmar-tty"));
    ASSERT_TRUE(router->StartPort(0));
    // A negative index means the state did not show up within the wait, which is why every wait
    // here is checked against 0.
    ASSERT_GE(journal.waitForState(0, StateEnded), 0);
    EXPECT_EQ(journal.texts(), (Texts{"state 0", "StatusStarted", "state 3", "line 0",
                                      "StatusOpenError errno " + std::to_string(ENOENT), "line 1",
                                      "StatusEnded", "state 1"}));
    EXPECT_EQ(router->flags(0), (PortFlags{true, false, false}));
    // After an open failure nothing counts as running, so the router is left idle with no restart
    // pending.
    EXPECT_FALSE(router->anyPortRunning());
}

TEST_F(PortTest, RefusedLineSettingsEndWith20005)
{
    // Each case is a line setting the port refuses. All cases expect the same journal, with the
    // setting step failing with EINVAL, and every case gets its own pty and router.
    const struct
    {
        const char* name;
        int dataBits, parity, stopBits, baudRate;
    } cases[] = {
        {"4 data bits", 4, 0, 0, 9600},
        {"1.5 stop bits with 8 data bits", 0, 0, 1, 9600},
        {"data bits index out of range", 7, 0, 0, 9600},
        {"parity index out of range", 0, 9, 0, 9600},
        {"baud rate 0", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh pty per case keeps one case's device state from reaching the next.
        Pty pty;
        ASSERT_TRUE(pty.ok());
        auto set = makeSet(pty.slavePath());
        set->ports[0].dataBits = c.dataBits;
        set->ports[0].parity = c.parity;
        set->ports[0].stopBits = c.stopBits;
        set->ports[0].baudRate = c.baudRate;
        startRouter(set);
        ASSERT_TRUE(router->StartPort(0)) << c.name;
        ASSERT_GE(journal.waitForState(0, StateEnded), 0) << c.name;
        // The journal is compared from its first entry in every iteration, so this relies on
        // stopRouter and startRouter giving each case an empty journal.
        EXPECT_EQ(journal.texts(), (Texts{"state 0", "StatusStarted", "state 3", "line 0",
                                          "StatusSetStateError errno " + std::to_string(EINVAL),
                                          "line 1", "StatusEnded", "state 1"}))
            << c.name;
        stopRouter();
    }
}

TEST_F(PortTest, StopEndsWith20011AndNo20002)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    startRouter(makeSet(pty.slavePath()));
    ASSERT_TRUE(startAndWaitReady(0));
    EXPECT_EQ(router->flags(0), (PortFlags{false, true, true}));
    ASSERT_EQ(router->channels().size(), 1u);
    // Only entries after this mark are compared, so the start-up entries do not matter here.
    const std::size_t before = journal.size();
    router->StopPort(0);
    // StopPort clears the running flag at once, before the worker has reported its end.
    EXPECT_FALSE(router->flags(0).running);
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, before), 0);
    const Texts all = journal.texts();
    // A user stop reports StatusStopped instead of StatusEnded and adds nothing else before the
    // end state.
    EXPECT_EQ(Texts(all.begin() + long(before), all.end()),
              (Texts{"StatusStopped", "line 1", "state 1"}));
    // The port's channel is dropped once its connection has ended.
    EXPECT_TRUE(router->channels().empty());
    EXPECT_EQ(router->flags(0), (PortFlags{true, false, false}));
    // The port starts again once it has ended.
    ASSERT_TRUE(startAndWaitReady(0));
}

TEST_F(PortTest, DeviceGoingAwayEndsTheConnectionAndTheRestartReopens)
{
    Pty first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("port");
    // The port is configured with the link, not the pty, so the link can later point at the second
    // pty while the configured path stays the same.
    ASSERT_TRUE(QFile::link(QString::fromStdString(first.slavePath()), link));
    auto set = makeSet(link.toStdString());
    set->ports[0].retryPeriod = 200;
    startRouter(set);
    ASSERT_TRUE(startAndWaitReady(0));

    const std::size_t before = journal.size();
    const auto closedAt = std::chrono::steady_clock::now();
    // Closing the master side makes the worker's wait on the slave fail with EIO.
    first.closeMaster();
    const int ended = journal.waitForCode(0, StatusEnded, 5s, before);
    ASSERT_GE(ended, 0);
    const Texts all = journal.texts();
    // The failing step reports itself with the system error: no busy loop, no silent end.
    EXPECT_EQ(all[std::size_t(before)],
              "StatusCommEventError errno " + std::to_string(EIO) + " device removed or hung up");
    // ended is the index of StatusEnded, so the range adds 1 to include it. Exactly one line entry
    // lies between the error and the end.
    EXPECT_EQ(Texts(all.begin() + long(before) + 1, all.begin() + ended + 1),
              (Texts{"line 1", "StatusEnded"}));

    // The restart waits retryPeriod, then finds the vanished device gone (StatusOpenError) and
    // retries.
    const int reopened = journal.waitForCode(0, StatusStarted, 5s, std::size_t(ended));
    ASSERT_GE(reopened, 0);
    // With retryPeriod 200 the restart's StatusStarted cannot come earlier than 200 ms after the
    // device vanished.
    EXPECT_GE(std::chrono::steady_clock::now() - closedAt, 200ms);
    // The link still points at the closed pty, so this first retry fails to open and schedules
    // another.
    ASSERT_GE(journal.waitForCode(0, StatusOpenError, 5s, std::size_t(reopened)), 0);
    ASSERT_TRUE(QFile::remove(link));
    // The link now points at the live pty, and the next retry opens it through the same configured
    // path.
    ASSERT_TRUE(QFile::link(QString::fromStdString(second.slavePath()), link));
    const std::size_t repointed = journal.size();
    // A line-status entry after the switch marks a connection that opened on the second pty.
    ASSERT_GE(journal.waitFor([](const Entry& e) { return e.isLine(LineStatus); }, 5s, repointed),
              0);
    EXPECT_TRUE(router->flags(0).running);
    second.write(hex("5a"));
    // A byte written on the second pty arriving as a received record shows that the reopened
    // connection reads from the new device.
    EXPECT_GE(journal.waitFor([](const Entry& e) { return e.text() == "recv 5a"; }, 5s, repointed),
              0);
}

TEST_F(PortTest, FailingPortKeepsRestartingUntilStoppedDuringTheRetryWait)
{
    auto set = makeSet("/nonexistent/quellmar-tty");
    set->ports[0].retryPeriod = 100;
    startRouter(set);
    ASSERT_TRUE(router->StartPort(0));
    // Three failed connections, each followed by a restart.
    int from = 0;
    // Each search starts one past the previous hit, so the three iterations find three separate
    // open errors.
    for (int i = 0; i < 3; ++i) {
        from = journal.waitForCode(0, StatusOpenError, 5s, std::size_t(from) + 1);
        ASSERT_GE(from, 0) << i;
    }
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, std::size_t(from)), 0);
    // Between attempts the port still counts as running but cannot be started, which is what the
    // retry wait looks like from outside.
    EXPECT_TRUE(router->flags(0).running);
    EXPECT_FALSE(router->flags(0).startAllowed);

    // A long retry wait: the stop ends it at once with StatusStopped and no restart.
    auto slow = std::make_shared<CommSet>(*set);
    slow->ports[0].retryPeriod = 60000;
    router->setCommSet(slow);
    // The first end reported after the change restarts with the new set.
    const int ended = journal.waitForState(0, StateEnded, 5s, journal.size());
    ASSERT_GE(ended, 0);
    // The waiting state after that end is the 60 s wait, so the test can stop the port inside it.
    const int slowWait = journal.waitForState(0, StateWaiting, 5s, std::size_t(ended));
    ASSERT_GE(slowWait, 0);
    // StartPort returns false here, so a second start cannot overlap the pending restart.
    EXPECT_FALSE(router->StartPort(0)) << "a port in its retry wait does not start twice";
    const std::size_t before = journal.size();
    router->StopPort(0);
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, before), 0);
    const Texts all = journal.texts();
    // The tail begins at the waiting-state entry itself. The stop adds exactly one StatusStopped
    // and an end, with no StatusStarted between them.
    const Texts tail(all.begin() + slowWait, all.end());
    EXPECT_EQ(tail, (Texts{"state 0", "StatusStopped", "state 1"}));
    EXPECT_EQ(router->flags(0), (PortFlags{true, false, false}));
}

TEST_F(PortTest, TwoInstancesDoNotReachEachOthersPorts)
{
    Pty pty1, pty2;
    ASSERT_TRUE(pty1.ok() && pty2.ok());
    // Two routers live in one process with different instance ids.
    startRouter(makeSet(pty1.slavePath()), InstanceId{0x1234, 77});
    Journal otherJournal;
    PortRouter other(makeSet(pty2.slavePath()), InstanceId{0x5678, 77});
    // The second router has its own journal. The fixture's journal only ever sees the first
    // router.
    otherJournal.attach(other);
    ASSERT_TRUE(startAndWaitReady(0));
    ASSERT_TRUE(other.StartPort(0));
    // The other port's line status shows it has opened, so its later send cannot race its start.
    ASSERT_GE(otherJournal.waitFor([](const Entry& e) { return e.isLine(LineStatus); }), 0);

    router->sendData().setData(hex("01"));
    other.sendData().setData(hex("02"));
    router->SendPort(0);
    EXPECT_EQ(pty1.read(1), hex("01"));
    // Each router has its own send editor, so the first router's send reaches pty1 only and leaves
    // pty2 empty.
    EXPECT_TRUE(pty2.readAvailable().isEmpty());

    router->StopPort(0);
    ASSERT_GE(journal.waitForState(0, StateEnded), 0);
    // Stopping the first router's port leaves the other router's connection up and still able to
    // send.
    EXPECT_TRUE(other.flags(0).connected);
    other.SendPort(0);
    EXPECT_EQ(pty2.read(1), hex("02"));
    EXPECT_TRUE(other.shutdown(5s));
    // Shutdown stops the other router's running port and reports it exactly once.
    EXPECT_EQ(otherJournal.count([](const Entry& e) { return e.isCode(StatusStopped); }), 1);
}

// Both ports run on their own ptys. Port 0's retry period must not cause a restart during
// shutdown, so exactly two ends appear.
TEST_F(PortTest, ShutdownStopsBothPortsAndJoinsTheWorkers)
{
    Pty pty1, pty2;
    ASSERT_TRUE(pty1.ok() && pty2.ok());
    auto set = makeSet(pty1.slavePath(), pty2.slavePath());
    set->ports[0].retryPeriod = 100;
    startRouter(set);
    ASSERT_TRUE(startAndWaitReady(0));
    ASSERT_TRUE(startAndWaitReady(1));
    EXPECT_TRUE(router->shutdown(5s));
    EXPECT_EQ(journal.count([](const Entry& e) { return e.isCode(StatusStopped); }), 2);
    EXPECT_EQ(journal.count([](const Entry& e) { return e.isState(StateEnded); }), 2);
    // After shutdown, StartPort is refused for good.
    EXPECT_FALSE(router->StartPort(0)) << "no start after shutdown";
}

TEST_F(PortTest, PortsOfOtherTypesRunWithoutWorker)
{
    auto set = makeSet("/nonexistent/quellmar-tty");
    set->ports[1].commType = 1;
    set->ports[1].portEnabled = 0;
    startRouter(set);
    router->refreshFlags();
    EXPECT_EQ(router->flags(0), (PortFlags{true, false, false}));
    EXPECT_EQ(router->flags(1), (PortFlags{false, false, false}));
    // Port 1 starts without a worker, so only its flags change and the journal gets nothing.
    ASSERT_TRUE(router->StartPort(1));
    EXPECT_EQ(router->flags(1), (PortFlags{false, true, false}));
    router->refreshFlags(); // a port runs: nothing changes
    EXPECT_EQ(router->flags(0), (PortFlags{true, false, false}));
    router->StopPort(1);
    EXPECT_FALSE(router->anyPortRunning());
    // Neither port wrote to the journal, not even port 0, whose path does not exist, because it
    // was never started.
    EXPECT_TRUE(journal.texts().empty());
}

} // namespace
} // namespace quellmar::test
