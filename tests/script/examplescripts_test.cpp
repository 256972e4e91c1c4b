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
    // Reads a script from the source tree's examples/scripts. A file that will not open fails the
    // test, but the function still returns whatever readAll gives.
    QFile file(QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/scripts/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A script that failed has left Lua's message in a detail record.
bool hasFailureRecords(const RecordingPort& port)
{
    // Looks through every record for one of kind 0 carrying the script-error-detail code; one is
    // enough.
    for (const auto& record : port.records())
        if (record.kind == 0 && record.code == StatusScriptErrorDetail) return true;
    return false;
}

} // namespace

TEST(ExampleScripts, EchoSendsEveryFrameBack)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    // start and the event calls return false on success, so each check expects false. The script
    // sends back every received frame unchanged, binary bytes included.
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
    // "GE" and "T\r" join into one GET before any reply. "SET 42\rGET\r\n" holds two commands that
    // get two replies, and the LF after the second CR gets none.
    for (const char* frame : {"GE", "T\r", "SET 42\rGET\r\n", "XYZ\r"})
        EXPECT_FALSE(host.onReceive(ByteBuffer(frame))) << frame;
    // The fifth write, VAL 42, follows the send button.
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
    // Starting the script has set timer 0 to one second.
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
    // Four polls went out in all, each matching the editor text "?\r".
    EXPECT_EQ(port.writes(), std::vector<ByteBuffer>(4, ByteBuffer("?\r")));
    EXPECT_FALSE(hasFailureRecords(port));
    const auto lines = recordLines(port.records());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "StatusScriptWarning poll: no answer to 3 polls, disconnecting"),
              lines.end());
}

// The AT modem answers as a modem in command mode does: each case is one connection, its frames
// in the order they arrive, and what the modem sends back in all.
TEST(ExampleScripts, TheAtModemAnswersAsAModemDoes)
{
    // Each case lists its name, the received frames in order and every byte sent back. With echo
    // off, "AT\r" after "ATE0\r" gets only the answer, without its echo.
    const struct
    {
        const char* name;
        std::vector<const char*> frames;
        const char* sent;
    } cases[] = {
        {"echo, then the answer", {"AT\r"}, "AT\r\r\nOK\r\n"},
        {"lower case", {"at\r"}, "at\r\r\nOK\r\n"},
        {"a line after CR LF", {"AT\r\n", "AT\r"}, "AT\r\r\nOK\r\n\nAT\r\r\nOK\r\n"},
        {"CR LF and the next line in one frame", {"AT\r\nat\r"}, "AT\r\r\nOK\r\n\nat\r\r\nOK\r\n"},
        {"in pieces", {"A", "T", "\r"}, "AT\r\r\nOK\r\n"},
        {"echo off and on",
         {"ATE0\r", "AT\r", "ate1\r", "AT\r"},
         "ATE0\r\r\nOK\r\n\r\nOK\r\n\r\nOK\r\nAT\r\r\nOK\r\n"},
        {"ATZ turns echo on",
         {"ATE0\r", "ATZ\r", "AT\r"},
         "ATE0\r\r\nOK\r\n\r\nOK\r\nAT\r\r\nOK\r\n"},
        {"texts",
         {"ATE0I\r", "AT+GMR\r"},
         "ATE0I\r\r\nQuellmar AT modem\r\n\r\nOK\r\n\r\nQuellmar AT modem 1.0\r\n\r\nOK\r\n"},
        {"an unknown command changes nothing",
         {"ATE0X\r", "AT\r"},
         "ATE0X\r\r\nERROR\r\nAT\r\r\nOK\r\n"},
        {"a line without AT gets no answer", {"hello\r", "\r"}, "hello\r\r"},
        {"backspace", {"ATX\bE0\r"}, "ATX\bE0\r\r\nOK\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh port and host per case keep echo settings from carrying over. The writes are
        // joined, so only the byte stream is compared, not how it was split into writes.
        RecordingPort port;
        ScriptHost host(port, testConfig());
        ASSERT_FALSE(host.start(exampleScript("at_modem.lua")));
        for (const char* frame : c.frames)
            EXPECT_FALSE(host.onReceive(ByteBuffer(frame))) << frame;
        EXPECT_FALSE(host.endConnection());
        ByteBuffer sent;
        for (const ByteBuffer& write : port.writes())
            sent += write;
        EXPECT_EQ(sent, ByteBuffer(c.sent));
        EXPECT_FALSE(hasFailureRecords(port));
    }
}
