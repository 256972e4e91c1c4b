// The window and `quellmar run` are two front ends of one session: the same set and the same
// device input give the same records (times aside) through either of them.

#include "cli/runsession.h"
#include "guifixture.h"
#include "log/statuscodes.h"
#include "support/portharness.h"
#include "support/waituntil.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

namespace quellmar::test {
namespace {

// What a record says, without its times and number.
using RecordContent = std::tuple<int, int, int, int, QByteArray>;

std::vector<RecordContent> contentsOf(const LogStore& store)
{
    std::vector<RecordContent> contents;
    for (int i = 0; i < store.RecordCount(); ++i) {
        const LogRecord& r = store.RecordAt(i);
        contents.emplace_back(r.port, r.kind, r.code, r.error, r.data);
    }
    return contents;
}

// Port 1 on the device, frames of 4 bytes, each echoed to the receiving port.
CommSet echoSet(const std::string& device)
{
    CommSet set = *makeSet(device);
    set.setName = "echo";
    set.ports[1].portEnabled = 0;
    set.ports[0].frameMode = 1;
    set.ports[0].frameSize = 4;
    set.ports[0].replyOnReceive = 1;
    set.ports[0].replyKind = 1;
    return set;
}

// Both answers written out: the port reported each send's end (the stop comes after them).
bool bothSendsEnded(const LogStore& store)
{
    int ended = 0;
    for (int i = 0; i < store.RecordCount(); ++i)
        ended += store.RecordAt(i).code == StatusSendCompleted;
    return ended == 2;
}

// The device's part: two frames, each answered before the next is sent.
void playDevice(const Pty& device)
{
    for (const char* frame : {"ABCD", "EFGH"}) {
        device.write(frame);
        EXPECT_EQ(device.read(4), QByteArray(frame));
    }
}

class FrontEnds : public WindowFixture
{
};

TEST_F(FrontEnds, TheWindowAndRunRecordTheSameForTheSameSetAndInput)
{
    Pty device;
    ASSERT_TRUE(device.ok());
    const CommSet set = echoSet(device.slavePath());

    MainWindow& shown = openWindow();
    ASSERT_TRUE(shown.ApplyCommunicationSet(writeSet(set), true));
    // The port's loop runs once its channel is registered: the device is open and purged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.router().channels().empty(); }, 5000));
    playDevice(device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bothSendsEnded(shown.logStore()); }, 5000));
    ASSERT_TRUE(shown.stopPorts());
    const std::vector<RecordContent> byWindow = contentsOf(shown.logStore());
    closeWindow();

    std::FILE* rows = std::fopen("/dev/null", "w");
    ASSERT_NE(rows, nullptr);
    std::vector<RecordContent> byRun;
    {
        cli::RunOptions options;
        options.quiet = true;
        cli::RunSession run(set, options, rows, stderr);
        run.start();
        ASSERT_TRUE(waitUntil([&] {
            run.takeEvents();
            return run.isReady(0);
        }));
        playDevice(device);
        ASSERT_TRUE(waitUntil([&] {
            run.takeEvents();
            return bothSendsEnded(run.store());
        }));
        ASSERT_TRUE(run.stop(std::chrono::seconds(5)));
        byRun = contentsOf(run.store());
    }
    std::fclose(rows);

    ASSERT_GE(byWindow.size(), 6u); // started, 2 received, 2 sent, stopped at least
    EXPECT_EQ(byWindow, byRun);
}

} // namespace
} // namespace quellmar::test
