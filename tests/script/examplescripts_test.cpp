// The example scripts of examples/scripts run as their comments say.

#include "scripttestsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quellmar;
using namespace quellmar::test;

namespace {

ByteBuffer exampleScript(const char* name)
{
    QFile file(QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/scripts/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A script that failed has left Lua's message in a detail record.
bool hasFailureRecords(const RecordingPort& port)
{
    for (const auto& record : port.records())
        if (record.kind == 0 && record.code == StatusScriptErrorDetail) return true;
    return false;
}

} // namespace

TEST(ExampleScripts, EchoSendsEveryFrameBack)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    ASSERT_FALSE(host.start(exampleScript("echo.lua")));
    EXPECT_FALSE(host.onReceive(ByteBuffer("abc")));
    EXPECT_FALSE(host.onReceive(bytesOf({0x00, 0xFF})));
    EXPECT_FALSE(host.endConnection());
    EXPECT_EQ(port.writes(), (std::vector<ByteBuffer>{ByteBuffer("abc"), bytesOf({0x00, 0xFF})}));
    EXPECT_FALSE(hasFailureRecords(port));
}

TEST(ExampleScripts, TheDeviceModelAnswersCommandsSplitOrJoinedInFrames)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    ASSERT_FALSE(host.start(exampleScript("request_response.lua")));
    for (const char* frame : {"GE", "T\r", "SET 42\rGET\r\n", "XYZ\r"})
        EXPECT_FALSE(host.onReceive(ByteBuffer(frame))) << frame;
    EXPECT_FALSE(host.onSendPush());
    EXPECT_FALSE(host.endConnection());
    EXPECT_EQ(port.writes(),
              (std::vector<ByteBuffer>{ByteBuffer("VAL 0\r\n"), ByteBuffer("OK\r\n"),
                                       ByteBuffer("VAL 42\r\n"), ByteBuffer("ERR\r\n"),
                                       ByteBuffer("VAL 42\r\n")}));
    EXPECT_FALSE(hasFailureRecords(port));
}

TEST(ExampleScripts, ThePollerPollsPausesAndGivesUpWithoutAnswers)
{
    RecordingPort port;
    port.setEditor(ByteBuffer("?\r"));
    ScriptHost host(port, testConfig());
    ASSERT_FALSE(host.start(exampleScript("periodic_poll.lua")));
    EXPECT_EQ(host.context().timerPeriod(0), std::chrono::milliseconds(1000));
    // The loop calls OnTimer when the timer event fires; the test calls it directly.
    EXPECT_FALSE(host.onTimer(0));
    EXPECT_FALSE(host.onReceive(ByteBuffer("!")));
    EXPECT_FALSE(host.onSendPush()); // pause
    EXPECT_FALSE(host.context().isTimerRunning(0));
    EXPECT_FALSE(host.onSendPush()); // resume
    EXPECT_TRUE(host.context().isTimerRunning(0));
    for (int poll = 0; poll < 4; ++poll) {
        EXPECT_FALSE(host.checkDisconnect());
        EXPECT_FALSE(host.onTimer(0));
    }
    EXPECT_EQ(host.checkDisconnect(), 0); // the fourth turn without an answer disconnects
    EXPECT_FALSE(host.endConnection());
    host.close();
    EXPECT_EQ(port.writes(), std::vector<ByteBuffer>(4, ByteBuffer("?\r")));
    EXPECT_FALSE(hasFailureRecords(port));
    const auto lines = recordLines(port.records());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "StatusScriptWarning poll: no answer to 3 polls, disconnecting"),
              lines.end());
}
