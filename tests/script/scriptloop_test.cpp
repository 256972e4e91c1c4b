// The script loop over real ports: pseudo-terminals whose master side the test plays, and the
// null-modem cable. The scripts run in the real interpreter.

#include "support/looptest.h"

#include "log/statuscodes.h"
#include "platform/codepage.h"

#include <QFileInfo>

namespace quellmar::test {
namespace {

// Every callback logs what it sees; OnReceive echoes the frame.
const char* const kLoggingScript = R"(
function OnConnected() Logput(1, "connected") end
function OnReceive(recv)
    Logput(1, "receive " .. table.concat(recv, ","))
    SendData(recv)
end
function OnSendPush()
    local data = GetEditorData()
    SetEditorData(TableCat(data, {33}))
    Logput(1, "push " .. #data)
end
function OnTimer(id) Logput(1, "timer " .. id) end
function OnDisConnected() Logput(1, "disconnected") end
)";

// The records of `lines` that match one of `patterns`, in order.
std::vector<std::string> only(const std::vector<std::string>& lines,
                              const std::vector<std::string>& patterns)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        for (const std::string& pattern : patterns)
            if (matches(line, pattern)) {
                kept.push_back(line);
                break;
            }
    return kept;
}

using ScriptLoop = LoopTest;

TEST_F(ScriptLoop, CallbacksFollowTheEventsOfARealPort)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    startLoops(scriptSet(pty.slavePath(), kLoggingScript));
    router->sendData().setData("AB");
    ASSERT_TRUE(router->StartPort(0));
    ASSERT_GE(waitLine(0, "StatusScriptInformation connected"), 0);

    pty.write("ABC");
    EXPECT_EQ(pty.read(3), ByteBuffer("ABC"));
    ASSERT_GE(waitLine(0, "StatusSendCompleted"), 0);
    router->SendPort(0);
    ASSERT_GE(waitLine(0, "StatusScriptInformation push 2"), 0);
    EXPECT_EQ(router->sendData().data(), ByteBuffer("AB!"));

    const std::size_t from = journal.size();
    router->StopPort(0);
    ASSERT_TRUE(waitEnded(0, from));
    EXPECT_EQ(records(0),
              (std::vector<std::string>{"StatusStarted", "StatusScriptInformation connected",
                                        "recv 414243", "StatusScriptInformation receive 65,66,67",
                                        "send 414243", "StatusSendCompleted",
                                        "StatusScriptInformation push 2", "StatusStopped",
                                        "StatusScriptInformation disconnected", "StatusEnded"}));
}

TEST_F(ScriptLoop, FramesReachOnReceiveOneByOneAfterTheirRecords)
{
    const char* const script = R"(
function OnConnected() end
function OnReceive(recv) Logput(1, "receive " .. table.concat(recv, ",")) end
function OnDisConnected() end
)";
    const struct
    {
        const char* name;
        int frameMode;
        int frameSize;
        const char* frameChars;
        const char* written;
        std::vector<std::string> delivered; // recv records, each followed by its OnReceive
        const char* pending;                // what the pane shows afterwards
        const char* flushed;                // the frame a data flush delivers; "" none
    } cases[] = {
        {"raw", 0, 32, "", "414243", {"414243"}, "", ""},
        {"fixed size 2", 1, 2, "", "0102030405", {"0102", "0304"}, "05", "05"},
        {"delimiters", 2, 32, "0d0a", "580d0a59", {"580d", "0a"}, "59", "59"},
        {"fixed size 0", 1, 0, "", "0102", {}, "0102", "0102"},
        {"byte sequence", 3, 32, "0d0a", "580d0a0d59", {"580d0a"}, "0d59", "0d59"},
        // The wait wakes when the gap (4 ms at 9600 8N1) runs out.
        {"idle gap", 4, 32, "", "0102", {"0102"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        auto set = scriptSet(pty.slavePath(), script);
        set->ports[0].frameMode = c.frameMode;
        set->ports[0].frameSize = c.frameSize;
        set->ports[0].frameChars = hex(c.frameChars);
        set->ports[0].frameSequence = hex(c.frameChars);
        startLoops(set);
        ASSERT_TRUE(startAndWaitReady(0));
        pty.write(hex(c.written));

        std::vector<std::string> expected;
        for (const std::string& frame : c.delivered) {
            expected.push_back(std::string("recv ").append(frame));
            std::string values;
            for (const char byte : hex(frame))
                values.append(values.empty() ? "" : ",").append(std::to_string(std::uint8_t(byte)));
            expected.push_back(std::string("StatusScriptInformation receive ").append(values));
        }
        if (!expected.empty()) {
            ASSERT_GE(waitLine(0, expected.back()), 0);
        }
        const ByteBuffer pending = hex(c.pending);
        ASSERT_GE(journal.waitFor([&](const Entry& e) {
            return e.isLine(LinePending) && e.pending == pending;
        }),
                  0);
        EXPECT_EQ(only(records(0), {"recv *", "StatusScriptInformation receive *"}), expected);

        if (*c.flushed) {
            ASSERT_TRUE(router->QueueLineCommand(0, CommandDataFlush));
            ASSERT_GE(waitLine(0, std::string("recv ") + c.flushed), 0);
            EXPECT_TRUE(waitUntil([&] {
                return countLines(0, "StatusScriptInformation receive *") ==
                       int(c.delivered.size()) + 1;
            }));
        }
        stopRouter();
    }
}

TEST_F(ScriptLoop, DataClearDropsThePendingBytes)
{
    const char* const script = R"(
function OnConnected() end
function OnReceive(recv) Logput(1, "receive " .. table.concat(recv, ",")) end
function OnSendPush() Logput(1, "push") end
function OnDisConnected() end
)";
    Pty pty;
    auto set = scriptSet(pty.slavePath(), script);
    set->ports[0].frameMode = 1;
    set->ports[0].frameSize = 2;
    startLoops(set);
    ASSERT_TRUE(startAndWaitReady(0));
    pty.write(hex("010203"));
    ASSERT_GE(waitLine(0, "StatusScriptInformation receive 1,2"), 0);
    ASSERT_TRUE(router->QueueLineCommand(0, CommandDataClear));
    // The control event comes before the script send event in the wait: once OnSendPush ran,
    // the clear is done.
    router->SendPort(0);
    ASSERT_GE(waitLine(0, "StatusScriptInformation push"), 0);
    pty.write(hex("0405"));
    ASSERT_GE(waitLine(0, "StatusScriptInformation receive 4,5"), 0);
    EXPECT_EQ(countLines(0, "StatusScriptInformation receive *"), 2);
}

TEST_F(ScriptLoop, DisconnectInsideOnReceiveEndsAfterItReturns)
{
    const char* const script = R"(
function OnConnected() end
function OnReceive(recv)
    Logput(1, "receive " .. recv[1])
    Disconnect()
    Logput(1, "after")
end
function OnDisConnected() Logput(1, "disconnected") end
)";
    Pty pty;
    auto set = scriptSet(pty.slavePath(), script);
    set->ports[0].frameMode = 1;
    set->ports[0].frameSize = 1; // three frames buffered: only the first is delivered
    startLoops(set);
    ASSERT_TRUE(startAndWaitReady(0));
    const std::size_t from = journal.size();
    pty.write(hex("010203"));
    ASSERT_TRUE(waitEnded(0, from));
    // The bytes the script did not get are still logged, as one record before the end.
    EXPECT_EQ(
        only(records(0), {"recv *", "StatusScriptInformation *", "StatusStopped", "StatusEnded"}),
        (std::vector<std::string>{
            "recv 01", "StatusScriptInformation receive 1", "StatusScriptInformation after",
            "StatusStopped", "StatusScriptInformation disconnected", "recv 0203", "StatusEnded"}));
}

TEST_F(ScriptLoop, FailuresEndTheConnectionWithOrWithoutOnDisConnected)
{
    // Before the top level has run, the host functions that need the connection do nothing;
    // the send data editor is reachable at any time, so OnDisConnected leaves its mark there.
    const std::string disconnected =
        "\nfunction OnDisConnected() SetEditorData('disconnected') end\n";
    const struct
    {
        const char* name;
        std::string script;
        bool write;                        // the test writes one byte once the port is ready
        bool hangUp;                       // the test closes the master side once the port is ready
        std::vector<std::string> expected; // after StatusStarted
        bool disconnectedCalled;
    } cases[] = {
        {"empty script",
         "",
         false,
         false,
         {"StatusScriptInformation ｽｸﾘﾌﾟﾄﾃﾞｰﾀ無し", "StatusEnded"},
         false},
        {"syntax error",
         "function OnConnected(" + disconnected,
         false,
         false,
         {"StatusScriptWarning ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ", "StatusScriptErrorDetail script1:*", "StatusEnded"},
         false},
        {"top level raises",
         disconnected + "error('boom')",
         false,
         false,
         {"StatusScriptWarning ｽｸﾘﾌﾟﾄ認識ｴﾗｰ", "StatusScriptErrorDetail script1:3: boom",
          "StatusEnded"},
         true},
        {"OnConnected raises",
         disconnected + "function OnConnected() error('boom') end",
         false,
         false,
         {"StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)", "StatusScriptErrorDetail *boom",
          "StatusEnded"},
         true},
        {"no OnReceive",
         disconnected + "function OnConnected() end",
         true,
         false,
         {"recv 41", "StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))",
          "StatusScriptErrorDetail *attempt to call a nil value", "StatusEnded"},
         true},
        {"the device goes away",
         disconnected + "function OnConnected() end",
         false,
         true,
         {"StatusCommEventError errno 5 device removed or hung up", "StatusEnded"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        auto set = scriptSet(pty.slavePath(), "-- set below");
        set->scriptTexts[0] = qStringToSjis(QString::fromStdString(c.script));
        startLoops(set);
        ASSERT_TRUE(router->StartPort(0));
        if (c.write || c.hangUp) {
            ASSERT_GE(journal.waitFor([](const Entry& e) { return e.isLine(LineStatus); }), 0);
            if (c.write) pty.write("A");
            if (c.hangUp) pty.closeMaster();
        }
        ASSERT_TRUE(waitEnded(0));
        std::vector<std::string> lines = records(0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "StatusStarted");
        lines.erase(lines.begin());
        ASSERT_EQ(lines.size(), c.expected.size()) << ::testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(matches(lines[i], c.expected[i])) << lines[i];
        EXPECT_EQ(router->sendData().data() == "disconnected", c.disconnectedCalled);
        stopRouter();
    }
}

TEST_F(ScriptLoop, ScriptTimersFireThroughThePortsTimerEvents)
{
    // Once timer 1 has fired and timer 0 is killed, timer 1 is started again, once, 300 ms
    // later: several periods of both timers, had they gone on. Had timer 1 not been a one-shot
    // timer, the restart would be ignored and its next period would come long before 300 ms.
    const char* const script = R"(
local ticks = 0
local fired = 0
local armed = false
function OnConnected()
    SetTimer(2, 100, 1)  -- timer 1, once
    SetTimer(0, 40)      -- timer 0, periodic, killed after three ticks
end
function OnReceive(recv) end
function OnTimer(id)
    Logput(1, "timer " .. id)
    if id == 0 then
        ticks = ticks + 1
        if ticks == 3 then KillTimer(0) end
    else
        fired = fired + 1
    end
    if ticks == 3 and fired == 1 and not armed then
        armed = true
        SetTimer(1, 300, 1)
    end
end
function OnDisConnected() end
)";
    Pty pty;
    startLoops(scriptSet(pty.slavePath(), script));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(router->StartPort(0));
    ASSERT_GE(waitLine(0, "StatusScriptInformation timer 1"), 0);
    ASSERT_TRUE(waitUntil([&] { return countLines(0, "StatusScriptInformation timer 1") >= 2; }));
    // The restart's event (3 x 40 + 300 ms after the start, less a coarse timer's slack), not
    // a second period of the first start (200 ms).
    EXPECT_GE(std::chrono::steady_clock::now() - started, 380ms);
    EXPECT_EQ(countLines(0, "StatusScriptInformation timer 0"), 3);
    // Timer 1 is the receive-check timer's event: here it never ends the connection.
    EXPECT_EQ(countLines(0, "StatusReceiveTimeout"), 0);
    EXPECT_FALSE(journal.waitForState(0, StateEnded, 0ms) >= 0);
}

TEST_F(ScriptLoop, SendDataModesWriteHereOrQueueOnEitherPort)
{
    // Port 1 runs the script on one end of the cable; Port 2 runs the standard loop on the
    // other and logs what arrives.
    const char* const script = R"(
function OnConnected() end
function OnReceive(recv) Logput(1, "receive " .. table.concat(recv, ",")) end
function OnSendPush()
    SendData({0x41}, 0)   -- written at once by this port
    SendData("B", 1)      -- queued on Port 1: this port, after OnSendPush
    SendData({0x43}, 2)   -- queued on Port 2, which writes it back to this port
    SendData({}, 0)       -- nothing
    SendData({0x44}, 7)   -- out of range: mode 0
end
function OnDisConnected() end
)";
    startLoops(scriptSet("null-modem:A", script, "null-modem:B"));
    ASSERT_TRUE(startAndWaitReady(0));
    ASSERT_TRUE(startAndWaitReady(1));
    router->SendPort(0);
    ASSERT_GE(waitLine(0, "StatusScriptInformation receive 67"), 0);
    ByteBuffer got;
    EXPECT_TRUE(waitUntil([&] {
        got.clear();
        for (const Entry& e : journal.entries())
            if (e.port == 1 && e.isData(KindReceive)) got += e.record.data;
        return got == hex("414442");
    })) << got.toHex().toStdString();
    EXPECT_EQ(only(records(0), {"send *"}),
              (std::vector<std::string>{"send 41", "send 44", "send 42"}));
    EXPECT_EQ(only(records(1), {"send *"}), (std::vector<std::string>{"send 43"}));

    // An empty item queued for the script's port is logged as send data zero.
    LogRecord empty = LogRecord::message(1, 0);
    empty.kind = KindSend;
    empty.target = 1;
    router->sendTo(empty);
    EXPECT_GE(waitLine(0, "StatusSendDataZero"), 0);
}

TEST_F(ScriptLoop, AFunctionLibraryReplacesLogput)
{
    libraries = LuaFunctionLibraries::loadAll(
        QFileInfo(QStringLiteral(TESTLIB_A_PATH)).absolutePath().toStdString());
    ASSERT_FALSE(libraries.empty());
    const char* const script = R"(
function OnConnected() end
function OnReceive(recv) SendData(Logput(1, "x")) end
function OnDisConnected() end
)";
    Pty pty;
    startLoops(scriptSet(pty.slavePath(), script));
    ASSERT_TRUE(startAndWaitReady(0));
    pty.write("?");
    EXPECT_EQ(pty.read(10), ByteBuffer("overridden"));
    EXPECT_EQ(countLines(0, "StatusScriptInformation *"), 0);
}

TEST_F(ScriptLoop, StopEndsAScriptThatNeverReturns)
{
    // The endless part first marks the send data editor, which works from the top level on.
    const std::string disconnected = "\nfunction OnDisConnected() Logput(1, 'disconnected') end\n";
    const std::string loop = "SetEditorData('looping') while true do end";
    const struct
    {
        const char* name;
        std::string script;
        bool write;                        // the endless part runs once a byte arrives
        std::vector<std::string> expected; // the last records
    } cases[] = {
        // OnDisConnected runs, but its Logput finds no connection before the top level ended.
        {"top level",
         disconnected + loop,
         false,
         {"StatusStarted", "StatusScriptWarning ｽｸﾘﾌﾟﾄ認識ｴﾗｰ", "StatusScriptErrorDetail *stopped",
          "StatusStopped", "StatusEnded"}},
        {"OnConnected",
         disconnected + "function OnConnected() " + loop + " end",
         false,
         {"StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)", "StatusScriptErrorDetail *stopped",
          "StatusStopped", "StatusScriptInformation disconnected", "StatusEnded"}},
        {"OnReceive, catching errors",
         disconnected + "function OnConnected() end\nfunction OnReceive(r) " +
             "SetEditorData('looping') while true do pcall(function() while true do end end) "
             "end end",
         true,
         {"recv 41", "StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))",
          "StatusScriptErrorDetail *stopped", "StatusStopped",
          "StatusScriptInformation disconnected", "StatusEnded"}},
        {"OnDisConnected after the stop",
         "function OnConnected() SetEditorData('looping') end\n"
         "function OnDisConnected() while true do end end",
         false,
         {"StatusStopped", "StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnDisConnected)",
          "StatusScriptErrorDetail *stopped", "StatusEnded"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        startLoops(scriptSet(pty.slavePath(), c.script));
        ASSERT_TRUE(router->StartPort(0));
        if (c.write) {
            ASSERT_GE(journal.waitFor([](const Entry& e) { return e.isLine(LineStatus); }), 0);
            pty.write("A");
        }
        ASSERT_TRUE(waitUntil([&] { return router->sendData().data() == "looping"; }));
        const std::size_t from = journal.size();
        router->StopPort(0);
        ASSERT_TRUE(waitEnded(0, from, 10s));
        std::vector<std::string> lines = records(0);
        ASSERT_GE(lines.size(), c.expected.size());
        lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(c.expected.size()));
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(matches(lines[i], c.expected[i])) << lines[i] << " / " << c.expected[i];
        stopRouter();
    }
}

TEST_F(ScriptLoop, ShutdownEndsAPortWhoseScriptNeverReturns)
{
    Pty pty;
    startLoops(scriptSet(pty.slavePath(), "function OnConnected() SetEditorData('looping') "
                                          "while true do end end\n"
                                          "function OnDisConnected() end"));
    ASSERT_TRUE(router->StartPort(0));
    ASSERT_TRUE(waitUntil([&] { return router->sendData().data() == "looping"; }));
    EXPECT_TRUE(router->shutdown(5s));
    EXPECT_GE(waitLine(0, "StatusEnded"), 0);
}

} // namespace
} // namespace quellmar::test
