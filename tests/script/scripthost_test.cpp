// The life of a script: start, callbacks, failures, Disconnect, timers and stopping.

#include "script/scripthost.h"
#include "scripttestsupport.h"
#include "support/waituntil.h"

#include "platform/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace quellmar;
using namespace quellmar::test;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// Each callback logs one information record, so the record list shows which callbacks ran and in
// what order. OnReceive gets the frame as a table of byte values: the frame {1, 0, 255} logs
// "receive 3:1,0,255", zero byte included. The three values OnConnected returns do not become
// start's result, which still reports no failure.
const char* const kAllCallbacks = R"lua(
function OnConnected() Logput(1, "connected") return 1, 2, 3 end
function OnReceive(recv) Logput(1, "receive " .. #recv .. ":" .. table.concat(recv, ",")) end
function OnSendPush() Logput(1, "sendpush") end
function OnTimer(id) Logput(1, "timer " .. id) end
function OnDisConnected() Logput(1, "disconnected") end
)lua";

// Runs one step of the host on a thread of its own while `meanwhile` runs here. A step that
// does not return within the bound ends the test program: a stuck interpreter cannot be
// joined.
std::optional<int> runBounded(const std::function<std::optional<int>()>& step,
                              const std::function<void()>& meanwhile)
{
    // The promise and future carry the step's result across threads; an empty optional (the
    // callback finished and the connection goes on) and an engaged one (a result code) both arrive
    // unchanged.
    std::promise<std::optional<int>> done;
    auto result = done.get_future();
    // The thread captures by reference, so `done` and `step` must outlive it; they do, because
    // every path either joins the thread or ends the process.
    std::thread runner([&] { done.set_value(step()); });
    meanwhile();
    // The 10 s bound is far above any step here; a timeout means the interrupt never reached the
    // interpreter.
    if (result.wait_for(10s) != std::future_status::ready) {
        std::fprintf(stderr, "FATAL: the script was not interrupted within 10 s\n");
        std::fflush(stderr);
        // _Exit skips destructors and atexit handlers: destroying the still-joinable `runner`
        // would call std::terminate, and unwinding would wait on a thread that never ends.
        std::_Exit(1);
    }
    // The future is ready, so the step has returned and the join does not block for long.
    runner.join();
    return result.get();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // rfind starting at position 0 can only match at the very start: "ab" in "xab" gives npos, not
    // 1.
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size check comes first so that `text.size() - suffix.size()` cannot wrap around for a
    // short text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The detail record of an interrupted script: Lua's position of the running line, "stopped".
bool isStopMessage(const std::string& line)
{
    // For example "StatusScriptErrorDetail script1:3: stopped" matches; the line number between
    // the two parts varies with the script and is not checked.
    return startsWith(line, "StatusScriptErrorDetail script1:") && endsWith(line, ": stopped");
}

} // namespace

// Throughout, a callback that returns an empty optional lets the connection go on; an engaged
// value ends the connection with that result.
TEST(ScriptHost, CallbacksRunInTheOrderTheLoopCallsThem)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    EXPECT_FALSE(host.start(scriptBytes(kAllCallbacks)));
    EXPECT_FALSE(host.onReceive(bytesOf({1, 0, 255})));
    EXPECT_FALSE(host.onSendPush());
    EXPECT_FALSE(host.onTimer(0));
    EXPECT_FALSE(host.onTimer(1));
    EXPECT_FALSE(host.checkDisconnect());
    EXPECT_FALSE(host.endConnection());
    // The second endConnection returns no failure and adds no record, so OnDisConnected is called
    // once per connection.
    EXPECT_FALSE(host.endConnection()); // OnDisConnected runs once
    host.close();
    // After close the interpreter state is gone, so any later callback has nothing to run in.
    EXPECT_FALSE(host.hasState());
    EXPECT_EQ(
        recordLines(port.records()),
        (Lines{"StatusScriptInformation connected", "StatusScriptInformation receive 3:1,0,255",
               "StatusScriptInformation sendpush", "StatusScriptInformation timer 0",
               "StatusScriptInformation timer 1", "StatusScriptInformation disconnected"}));
}

// One interpreter state lives from start to close, so top-level globals persist: "ab" makes count
// 2, and then "cde" makes it 2 + 3 = 5.
TEST(ScriptHost, GlobalsKeepTheirValuesAcrossCallbacks)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    ASSERT_FALSE(host.start(scriptBytes(R"lua(
        count = 0
        function OnConnected() end
        function OnReceive(recv) count = count + #recv Logput(1, count) end
    )lua")));
    EXPECT_FALSE(host.onReceive(ByteBuffer("ab")));
    EXPECT_FALSE(host.onReceive(ByteBuffer("cde")));
    EXPECT_EQ(recordLines(port.records()),
              (Lines{"StatusScriptInformation 2", "StatusScriptInformation 5"}));
}

TEST(ScriptHost, StartFailuresTellALoadErrorFromARecognitionError)
{
    const std::string ending = "function OnDisConnected() SetEditorData('D') end\n";
    const struct
    {
        std::string script;
        std::optional<int> result;
        // A load failure gives no state, so OnDisConnected is never defined. A top-level or
        // OnConnected failure keeps the state, so OnDisConnected still runs at endConnection. A
        // missing OnConnected fails with no position, only "attempt to call a nil value".
        std::string fixedText;    // the StatusScriptWarning record's text ("" when none)
        std::string detailPrefix; // the start of the StatusScriptErrorDetail record's text
        bool disConnectedCalled;
    } cases[] = {
        {"", ScriptEmpty, "", "", false},
        {ending + "function OnConnected(", ScriptLoadFailed, "ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ", "script1:2:", false},
        {ending + "x = = 1", ScriptLoadFailed, "ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ", "script1:2:", false},
        {ending + "error('boom')", ScriptTopLevelFailed, "ｽｸﾘﾌﾟﾄ認識ｴﾗｰ", "script1:2: boom", true},
        {ending + "local t = nil; t.x = 1", ScriptTopLevelFailed, "ｽｸﾘﾌﾟﾄ認識ｴﾗｰ",
         "script1:2: attempt to index local 't'", true},
        {ending, ScriptOnConnectedFailed, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)",
         "attempt to call a nil value", true},
        {ending + "function OnConnected() error('no') end", ScriptOnConnectedFailed,
         "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)", "script1:2: no", true},
        {ending + "function OnConnected() error({}) end", ScriptOnConnectedFailed,
         "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)", "(error object is not a string)", true},
        // A zero byte ends the script: what follows is never loaded.
        {ending + "function OnConnected() end" + std::string(1, '\0') + "garbage(", std::nullopt,
         "", "", true},
        {std::string(1, '\0') + ending, ScriptOnConnectedFailed, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)",
         "attempt to call a nil value", false},
    };
    // The last two cases show that loading stops at the first zero byte. A script that begins with
    // one loads as an empty chunk: it is not ScriptEmpty, since only the zero-length script is. It
    // then fails for lack of OnConnected, and because OnDisConnected was never defined the editor
    // stays empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        RecordingPort port;
        ScriptHost host(port, testConfig());
        EXPECT_EQ(host.start(scriptBytes(c.script)), c.result);
        const auto lines = recordLines(port.records());
        // An empty script adds one information record, not a warning, and creates no state.
        if (c.result == ScriptEmpty) {
            EXPECT_EQ(lines, (Lines{"StatusScriptInformation ｽｸﾘﾌﾟﾄﾃﾞｰﾀ無し"}));
            EXPECT_FALSE(host.hasState());
        } else if (c.fixedText.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], "StatusScriptWarning " + c.fixedText);
            EXPECT_TRUE(startsWith(lines[1], "StatusScriptErrorDetail " + c.detailPrefix))
                << lines[1];
        }
        // A state exists exactly when the chunk compiled: not for an empty script and not for a
        // load error, even when the top level or OnConnected then failed.
        EXPECT_EQ(host.hasState(), c.result != ScriptEmpty && c.result != ScriptLoadFailed);
        // endConnection is called in every case, stateless ones included, so the editor check
        // below also covers "OnDisConnected cannot run without a state".
        host.endConnection();
        EXPECT_EQ(port.editor(), ByteBuffer(c.disConnectedCalled ? "D" : ""));
    }
}

TEST(ScriptHost, AFailingCallbackEndsTheConnectionWithItsResult)
{
    // Each case starts from a script with a working OnConnected, so start succeeds and only the
    // named step fails. A callback that is not defined counts as a failure of that callback.
    const std::string base = "function OnConnected() end\n";
    const struct
    {
        std::string script;
        std::function<std::optional<int>(ScriptHost&)> step;
        int result;
        std::string fixedText;
        std::string detail;
    } cases[] = {
        {base, [](ScriptHost& h) { return h.onReceive(ByteBuffer("x")); }, ScriptOnReceiveFailed,
         "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))", "attempt to call a nil value"},
        {base + "function OnReceive(r) return r.x.y end",
         [](ScriptHost& h) { return h.onReceive(ByteBuffer("x")); }, ScriptOnReceiveFailed,
         "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))", "script1:2: attempt to index field 'x' (a nil value)"},
        {base, [](ScriptHost& h) { return h.onSendPush(); }, ScriptOnSendPushFailed,
         "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnSendPush)", "attempt to call a nil value"},
        {base + "function OnTimer(id) error('timer ' .. id) end",
         [](ScriptHost& h) { return h.onTimer(1); }, ScriptOnTimerFailed,
         "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnTimer))", "script1:2: timer 1"},
        {base + "function OnDisConnected() error(42) end",
         [](ScriptHost& h) { return h.endConnection(); }, ScriptOnDisConnectedFailed,
         "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnDisConnected)", "script1:2: 42"},
        {base, [](ScriptHost& h) { return h.endConnection(); }, ScriptOnDisConnectedFailed,
         "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnDisConnected)", "attempt to call a nil value"},
    };
    // Each failure adds exactly two records: the fixed warning naming the callback, then the
    // detail with Lua's message. error(42) shows that a number error gets the position prefix like
    // a string does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixedText + " / " + c.script);
        RecordingPort port;
        ScriptHost host(port, testConfig());
        ASSERT_FALSE(host.start(scriptBytes(c.script)));
        EXPECT_EQ(c.step(host), c.result);
        EXPECT_EQ(recordLines(port.records()), (Lines{"StatusScriptWarning " + c.fixedText,
                                                      "StatusScriptErrorDetail " + c.detail}));
    }
}

// Disconnect does not end the callback: the rest of OnReceive still runs. The request only shows
// up at the next checkDisconnect, which returns 0 whatever arguments Disconnect got. StatusStopped
// comes before OnDisConnected's record.
TEST(ScriptHost, DisconnectInsideOnReceiveEndsTheConnectionAfterItReturns)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    ASSERT_FALSE(host.start(scriptBytes(std::string(kAllCallbacks) + R"lua(
        function OnReceive(recv)
            Disconnect("ignored", 1)
            Logput(1, "still running")
        end
    )lua")));
    EXPECT_FALSE(host.onReceive(ByteBuffer("x")));
    EXPECT_EQ(host.checkDisconnect(), 0);
    EXPECT_FALSE(host.endConnection());
    EXPECT_EQ(recordLines(port.records()),
              (Lines{"StatusScriptInformation connected", "StatusScriptInformation still running",
                     "StatusStopped ", "StatusScriptInformation disconnected"}));
}

TEST(ScriptHost, AOneShotTimerFiresOnce)
{
    RecordingPort port;
    const auto config = testConfig();
    // The named event is opened before the host exists and in automatic-reset mode, so every
    // waitFor consumes one firing. waitFor returns an empty optional when the wait itself fails
    // and false on a timeout.
    auto timer1 = openNamedEvent(config.timer1EventName, ResetMode::Automatic);
    ASSERT_TRUE(timer1);
    ScriptHost host(port, config);
    ASSERT_FALSE(host.start(scriptBytes(std::string(kAllCallbacks) + R"lua(
        function OnConnected() Logput(1, "set " .. SetTimer(2, 30, 1)) end
    )lua")));
    // Called with these arguments, SetTimer starts timer 1 and leaves timer 0 off; it returns 0,
    // as the logged "set 0" shows.
    EXPECT_TRUE(host.context().isTimerRunning(1));
    EXPECT_FALSE(host.context().isTimerRunning(0));
    const auto fired = waitFor(**timer1, 2s);
    ASSERT_TRUE(fired && *fired);
    // Handling the firing of a one-shot timer leaves it stopped.
    EXPECT_FALSE(host.onTimer(1));
    EXPECT_FALSE(host.context().isTimerRunning(1));
    // 150 ms is five times the 30 ms period, so a second firing would have been seen.
    const auto again = waitFor(**timer1, 150ms);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_EQ(recordLines(port.records()),
              (Lines{"StatusScriptInformation set 0", "StatusScriptInformation timer 1"}));
}

TEST(ScriptHost, APeriodicTimerKeepsItsFirstPeriodUntilKilled)
{
    RecordingPort port;
    const auto config = testConfig();
    auto timer0 = openNamedEvent(config.timer0EventName, ResetMode::Automatic);
    ASSERT_TRUE(timer0);
    ScriptHost host(port, config);
    ASSERT_FALSE(host.start(scriptBytes(std::string(kAllCallbacks) + R"lua(
        function OnConnected() Logput(1, SetTimer(20) .. "," .. SetTimer(0, 500)) end
        function OnSendPush() Logput(1, "kill " .. KillTimer(0)) end
    )lua")));
    // The second SetTimer call also returns 0 (the "0,0" record) but leaves the 20 ms period of
    // the running timer unchanged.
    EXPECT_EQ(host.context().timerPeriod(0), std::chrono::milliseconds(20));
    for (int tick = 0; tick < 2; ++tick) {
        const auto fired = waitFor(**timer0, 2s);
        ASSERT_TRUE(fired && *fired);
        EXPECT_FALSE(host.onTimer(0));
        EXPECT_TRUE(host.context().isTimerRunning(0));
    }
    // A firing waits, unhandled, when the timer is killed.
    ASSERT_TRUE(waitUntil([&] { return (*timer0)->isSet(); }));
    EXPECT_FALSE(host.onSendPush());
    EXPECT_FALSE(host.context().isTimerRunning(0));
    // 100 ms is five periods of 20 ms, enough for a timer still running to fire again.
    const auto after = waitFor(**timer0, 100ms);
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
    EXPECT_EQ(recordLines(port.records()),
              (Lines{"StatusScriptInformation 0,0", "StatusScriptInformation timer 0",
                     "StatusScriptInformation timer 0", "StatusScriptInformation kill 0"}));

    // Timers still running when the connection closes are stopped with it.
    port.clear();
    ScriptHost second(port, testConfig());
    ASSERT_FALSE(second.start(scriptBytes("function OnConnected() SetTimer(1, 1000) end")));
    EXPECT_TRUE(second.context().isTimerRunning(1));
    // Closing the host stops every timer still running, here timer 1 with its 1000 ms period.
    second.close();
    EXPECT_FALSE(second.context().isTimerRunning(1));
}

TEST(ScriptHost, AStopInterruptsAScriptThatNeverReturns)
{
    // Every case loops forever inside OnReceive in a way that could escape a plain hook check:
    // under pcall, in a coroutine, after clearing the hook, or inside xpcall handlers. The stop
    // must still end each one.
    const std::string base = "function OnConnected() end\n"
                             "function OnDisConnected() Logput(1, 'disconnected') end\n";
    const struct
    {
        const char* what;
        std::string script;
    } cases[] = {
        {"a plain loop", base + "function OnReceive(r) while true do end end"},
        {"a loop that catches the error",
         base + "function OnReceive(r) while true do pcall(function() while true do end end) "
                "end end"},
        {"a loop in a coroutine",
         base + "co = coroutine.create(function() while true do end end)\n"
                "function OnReceive(r) coroutine.resume(co) while true do end end"},
        {"a loop that removed the hook",
         base + "function OnReceive(r) debug.sethook() while true do end end"},
        {"a loop in the error handler of xpcall",
         base + "function OnReceive(r) xpcall(error, function(e) while true do end end) end"},
        {"xpcall in a loop, both the function and its handler looping",
         base + "function OnReceive(r) while true do xpcall(function() while true do end end, "
                "function(e) while true do end end) end end"},
        {"a loop in an error handler inside a coroutine",
         base + "function OnReceive(r) coroutine.wrap(function() xpcall(error, function(e) "
                "while true do end end) end)() end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPort port;
        ScriptHost host(port, testConfig());
        // The callback announces itself, so the stop comes once it runs, however busy the
        // machine is.
        std::string script = c.script;
        const std::string callback = "function OnReceive(r)";
        // Puts the Logput right after the OnReceive signature, e.g. "function OnReceive(r)
        // Logput(1, 'running') while true do end end". Each script contains the signature once; if
        // find returned npos, replace would throw.
        script.replace(script.find(callback), callback.size(), callback + " Logput(1, 'running')");
        ASSERT_FALSE(host.start(scriptBytes(script)));
        const auto result =
            runBounded([&] { return host.onReceive(ByteBuffer("x")); },
                       [&] {
                           // OnConnected logs nothing, so the first record is the 'running' line:
                           // the stop is requested only once the loop is under way.
                           waitUntil([&] { return !recordLines(port.records()).empty(); });
                           host.requestStop();
                       });
        // A stop ends the callback with result 0, not ScriptOnReceiveFailed, even though the
        // warning record names OnReceive.
        EXPECT_EQ(result, 0);
        auto lines = recordLines(port.records());
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "StatusScriptInformation running");
        EXPECT_EQ(lines[1], "StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))");
        EXPECT_TRUE(isStopMessage(lines[2])) << lines[2];
        EXPECT_EQ(lines[3], "StatusStopped ");
        // OnDisConnected still runs; further callbacks do not.
        EXPECT_FALSE(host.endConnection());
        EXPECT_EQ(recordLines(port.records()).back(), "StatusScriptInformation disconnected");
    }
}

// A stop the hook has not seen yet when xpcall's handler is due: the handler is skipped and the
// callback still ends as stopped, not with the code after xpcall.
TEST(ScriptHost, AStopSeenFirstByAnErrorHandlerStillEndsTheCallback)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    // The stop is requested before start, so the interpreter first meets it while the chunk or
    // OnConnected runs. Neither 'handler' nor 'after' is logged, and start returns 0.
    host.requestStop();
    EXPECT_EQ(host.start(scriptBytes("function OnConnected() xpcall(error, function(e) "
                                     "Logput(1, 'handler') end) Logput(1, 'after') end\n"
                                     "function OnDisConnected() end\n")),
              0);
    const auto lines = recordLines(port.records());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)");
    EXPECT_TRUE(isStopMessage(lines[1])) << lines[1];
    EXPECT_EQ(lines[2], "StatusStopped ");
}

// Lua runs error handlers, hook functions and finalizers with hooks off, where no stop can
// reach a loop: xpcall still calls its handler, the other two are refused with a reason.
TEST(ScriptHost, WhatAStopCouldNotReachIsRefusedWithAReason)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    ASSERT_FALSE(host.start(scriptBytes(R"lua(
        function OnConnected() end
        function OnReceive(r)
            Logput(1, table.concat({tostring(select(1, xpcall(function() error("x", 0) end,
                                                               function(e) return "handled " .. e end))),
                                    select(2, xpcall(function() error("x", 0) end,
                                                     function(e) return "handled " .. e end)),
                                    tostring(select(2, xpcall(function() return 7 end, print)))}, " "))
            Logput(1, type(newproxy()) .. " " .. type(newproxy(false)))
            for _, f in ipairs({function() newproxy(true) end,
                                function() debug.sethook(function() end, "", 1) end,
                                function() debug.sethook(coroutine.create(function() end), print, "l") end,
                                function() debug.debug() end}) do
                local ok, e = pcall(f)
                Logput(1, tostring(ok) .. " " .. e)
            end
            debug.sethook()
        end
    )lua")));
    // pcall catches every refusal, so OnReceive itself ends without failure.
    EXPECT_FALSE(host.onReceive(ByteBuffer("x")));
    EXPECT_EQ(recordLines(port.records()),
              (Lines{"StatusScriptInformation false handled x 7",
                     "StatusScriptInformation userdata userdata",
                     "StatusScriptInformation false script1:10: newproxy: a port script cannot "
                     "make a proxy with a "
                     "metatable (its __gc finalizer would run where a stop cannot end it)",
                     "StatusScriptInformation false script1:11: debug.sethook: a port script "
                     "cannot set a hook "
                     "function (the host's hook stops the script)",
                     "StatusScriptInformation false script1:12: debug.sethook: a port script "
                     "cannot set a hook "
                     "function (the host's hook stops the script)",
                     "StatusScriptInformation false script1:13: debug.debug: a port script has no "
                     "console"}));
}

TEST(ScriptHost, TheStopEventInterruptsTheScriptThroughTheWatcher)
{
    RecordingPort port;
    // A manual-reset event stays set once signalled. It is registered with watchStopEvent before
    // start, so the watcher already sees it while OnTimer loops.
    auto stopEvent = Event::create(ResetMode::Manual);
    ASSERT_TRUE(stopEvent);
    ScriptHost host(port, testConfig());
    host.watchStopEvent(*stopEvent);
    ASSERT_FALSE(host.start(scriptBytes("function OnConnected() end\n"
                                        "function OnTimer(id) while true do end end")));
    const auto result = runBounded([&] { return host.onTimer(0); },
                                   [&] {
                                       std::this_thread::sleep_for(50ms);
                                       (*stopEvent)->set();
                                   });
    // Setting the event works like requestStop: the result is 0 and stopRequested turns true.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(host.stopRequested());
    EXPECT_EQ(recordLines(port.records()).front(), "StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnTimer))");
    // Once stopped, a callback the loop still calls reports the stop instead of running.
    port.clear();
    // Once the stop is recorded, a callback returns 0 and logs only StatusStopped; the script is
    // not entered.
    EXPECT_EQ(host.onSendPush(), 0);
    EXPECT_EQ(recordLines(port.records()), (Lines{"StatusStopped "}));
}

TEST(ScriptHost, AStopInterruptsAnEndlessTopLevelAndAnEndlessOnDisConnected)
{
    RecordingPort port;
    auto config = testConfig();
    // After a stop, OnDisConnected still gets this much time before it is interrupted too. 50 ms
    // keeps the endless OnDisConnected below short.
    config.disconnectGrace = 50ms;
    ScriptHost host(port, config);
    const auto started = runBounded(
        [&] {
            // The chunk defines OnDisConnected and then loops at the top level, so the stop ends
            // start with the top-level warning and result 0.
            return host.start(scriptBytes("function OnDisConnected() while true "
                                          "do end end\nwhile true do end"));
        },
        [&] {
            std::this_thread::sleep_for(50ms);
            host.requestStop();
        });
    EXPECT_EQ(started, 0);
    auto lines = recordLines(port.records());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "StatusScriptWarning ｽｸﾘﾌﾟﾄ認識ｴﾗｰ");
    EXPECT_TRUE(isStopMessage(lines[1])) << lines[1];
    EXPECT_EQ(lines[2], "StatusStopped ");
    // OnDisConnected gets its grace after the stop, then it is interrupted as well.
    port.clear();
    // No stop is requested while OnDisConnected runs; it ends only through the grace bound. This
    // gives ScriptOnDisConnectedFailed rather than 0, and no further StatusStopped record.
    const auto ended = runBounded([&] { return host.endConnection(); }, [] {});
    EXPECT_EQ(ended, ScriptOnDisConnectedFailed);
    lines = recordLines(port.records());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "StatusScriptWarning ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnDisConnected)");
    EXPECT_TRUE(isStopMessage(lines[1])) << lines[1];
}

TEST(ScriptHost, AStopEndsALongCallIntoTheStringLibrary)
{
    RecordingPort port;
    auto config = testConfig();
    // 4 GiB is above the 2e9 bytes one string.rep asks for, so the memory limit does not end the
    // call. Only the stop can.
    config.memoryLimit = std::size_t(4) << 30; // the call alone would need 2 GB
    ScriptHost host(port, config);
    ASSERT_FALSE(host.start(scriptBytes("function OnConnected() end\n"
                                        "function OnReceive(r) while true do "
                                        "local s = string.rep('x', 2e9) end end")));
    std::chrono::steady_clock::time_point stoppedAt;
    const auto result = runBounded([&] { return host.onReceive(ByteBuffer("x")); },
                                   [&] {
                                       std::this_thread::sleep_for(100ms);
                                       // The time is taken just before the stop. runBounded
                                       // returns only after the step has ended, so the difference
                                       // measured afterwards is how long the stop took to take
                                       // effect.
                                       stoppedAt = std::chrono::steady_clock::now();
                                       host.requestStop();
                                   });
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 1s);
    EXPECT_EQ(result, 0);
    const auto lines = recordLines(port.records());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(isStopMessage(lines[1])) << lines[1];
    EXPECT_EQ(lines[2], "StatusStopped ");
}

TEST(ScriptHost, AScriptOverItsMemoryLimitFailsWithAClearMessage)
{
    RecordingPort port;
    auto config = testConfig();
    // 8 MiB: OnReceive keeps adding strings of about 1000 bytes to `t` until an allocation is
    // refused. The failure is reported as ScriptOnReceiveFailed, with the limit in the detail.
    config.memoryLimit = std::size_t(8) << 20;
    ScriptHost host(port, config);
    ASSERT_FALSE(
        host.start(scriptBytes("function OnConnected() end\n"
                               "function OnReceive(r) local t = {} for i = 1, 1e9 do "
                               "t[i] = string.rep('x', 1000) .. i end end\n"
                               "function OnSendPush() local s = string.rep('y', 1e6) end")));
    EXPECT_EQ(host.onReceive(ByteBuffer("x")), ScriptOnReceiveFailed);
    const auto lines = recordLines(port.records());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "StatusScriptErrorDetail not enough memory (the script's memory limit is 8 MiB)");
    // What the failed callback held is freed: the next callback has room again.
    port.clear();
    // OnSendPush needs about 1 MB. It succeeds only because the table of the failed OnReceive no
    // longer counts against the 8 MiB.
    ASSERT_FALSE(host.onSendPush());
}

TEST(ScriptHost, TheScriptNeitherReadsTheProgramsInputNorEndsTheProgram)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    // Reads from the program's input give nil, and io.lines yields no line, so "line" is never
    // logged. os.exit is not caught by pcall: "after exit" never appears, and the callback ends as
    // if Disconnect had been called.
    ASSERT_FALSE(host.start(scriptBytes(R"lua(
        function OnConnected()
            Logput(1, "read " .. tostring(io.read("*l")) .. " " .. tostring(io.stdin:read(1)))
            for line in io.lines() do Logput(1, "line") end
        end
        function OnReceive(r)
            pcall(os.exit, 7)
            Logput(1, "after exit")
        end
        function OnDisConnected() Logput(1, "disconnected") end
    )lua")));
    EXPECT_FALSE(host.onReceive(ByteBuffer("x")));
    // The os.exit request shows up at checkDisconnect with result 0, like Disconnect:
    // StatusStopped, then OnDisConnected's record.
    EXPECT_EQ(host.checkDisconnect(), 0);
    EXPECT_FALSE(host.endConnection());
    EXPECT_EQ(
        recordLines(port.records()),
        (Lines{
            "StatusScriptInformation read nil nil",
            "StatusScriptCaution os.exit(7): the script ends its connection as Disconnect() does",
            "StatusStopped ", "StatusScriptInformation disconnected"}));
}

TEST(ScriptHost, OsExitAtTheTopLevelEndsTheConnectionBeforeOnConnected)
{
    RecordingPort port;
    ScriptHost host(port, testConfig());
    // os.exit at the top level ends start with result 0 before OnConnected runs: 'connected' is
    // never logged. Without an argument the caution record shows code 0.
    EXPECT_EQ(host.start(scriptBytes("function OnConnected() Logput(1, 'connected') end\n"
                                     "os.exit()")),
              0);
    EXPECT_EQ(
        recordLines(port.records()),
        (Lines{
            "StatusScriptCaution os.exit(0): the script ends its connection as Disconnect() does",
            "StatusStopped "}));
}
