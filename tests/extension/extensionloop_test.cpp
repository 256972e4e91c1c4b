// The extension loop over real ports: pseudo-terminals whose master side the test plays, the
// null-modem cable, and the programmable test library loaded as the port's library.

#include "extension/extensionloop.h"
#include "extensiontestsupport.h"
#include "support/looptest.h"

namespace quellmar::test {
namespace {

constexpr std::uint32_t kOpened = QM_EVENT_OPENED;
constexpr std::uint32_t kClosed = QM_EVENT_CLOSED;
constexpr std::uint32_t kReceived = QM_EVENT_RECEIVED;
constexpr std::uint32_t kSendRequest = QM_EVENT_SEND_REQUEST;
constexpr std::uint32_t kTimer = QM_EVENT_TIMER;

// Runs the extension loop over ports of a router, with the scripted library at its fixed path and
// its calls readable from the test.
class ExtensionLoop : public LoopTest
{
protected:
    // Port 1 on `path` runs the scripted library: the type query answers 256, the start query
    // and the opened event `start` (nothing to do when empty), then `then`; later calls get
    // `fallback`, nothing to do.
    void run(const std::string& path, std::vector<ScriptedAnswer> start,
             std::vector<ScriptedAnswer> then = {}, const ByteBuffer& dllSettings = {})
    {
        // An empty start means plain answers for both the start query and the opened event.
        if (start.empty()) start = {reply(), reply()};
        std::vector<ScriptedAnswer> answers{typeAnswer()};
        answers.insert(answers.end(), start.begin(), start.end());
        answers.insert(answers.end(), then.begin(), then.end());
        // Every call past the scripted list gets the fallback, a plain reply.
        library.program(answers, reply());
        auto set = makeSet(path);
        // Port 2 is disabled and port 1 runs the extension; its DLL settings become the parameter
        // data when the start answer asks for them.
        set->ports[1].portEnabled = 0;
        set->ports[0].extensionMode = 1;
        set->ports[0].dllName = QByteArray::fromStdString(ScriptedLibrary::path());
        set->ports[0].dllSettings = dllSettings;
        startLoops(set, extensionLoopRunner());
    }

    // The request codes of the calls so far; waits until at least `count` calls were made.
    std::vector<std::uint32_t> codes(std::size_t count = 0)
    {
        // The codes are returned even if the wait times out, so the caller compares whatever calls
        // were made.
        waitUntil([&] { return std::size_t(library.callCount()) >= count; });
        return library.codes();
    }
    int countCodes(std::uint32_t code) const
    {
        int n = 0;
        for (const std::uint32_t c : library.codes())
            n += c == code ? 1 : 0;
        return n;
    }
    // Index of the first call with `code` at or after `from`; -1 after the bound.
    int waitForCall(std::uint32_t code, int from = 0)
    {
        // Stays -1 if waitUntil gives up before a matching call appears.
        int found = -1;
        waitUntil([&] {
            const auto all = library.codes();
            for (int i = from; i < int(all.size()); ++i)
                if (all[std::size_t(i)] == code) {
                    found = i;
                    return true;
                }
            return false;
        });
        return found;
    }

    ScriptedLibrary library;
};

// Covers one whole connection on a pseudo-terminal: parameter data, opened, a received frame, a
// send request whose bytes the host writes, and the closed event when the port is stopped.
TEST_F(ExtensionLoop, EventsOfARealPortReachTheLibraryAndAStopLogsOnly20011)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // The start query asks for the parameter data.
    run(pty.slavePath(), {reply(0, QM_WANTS_PARAMETER_DATA), reply(), reply()}, {},
        ByteBuffer("PARAM"));
    // The editor holds "XY" before start, and SendPort lends these bytes to the library in a send
    // request.
    router->sendData().setData("XY");
    ASSERT_TRUE(startAndWaitReady(0));
    ASSERT_GE(waitForCall(kOpened), 0);

    pty.write("ABC");
    const int received = waitForCall(kReceived);
    ASSERT_GE(received, 0);
    EXPECT_EQ(library.requestBytes(received), ByteBuffer("ABC"));
    router->SendPort(0);
    const int sendRequest = waitForCall(kSendRequest);
    ASSERT_GE(sendRequest, 0);
    EXPECT_EQ(library.requestBytes(sendRequest), ByteBuffer("XY"));
    EXPECT_EQ(pty.read(2), ByteBuffer("XY")); // param 0: the host writes the bytes
    ASSERT_GE(waitLine(0, "StatusSendCompleted"), 0);

    // The journal size marks the point after which the end of the connection is awaited.
    const std::size_t from = journal.size();
    router->StopPort(0);
    ASSERT_TRUE(waitEnded(0, from));
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{QM_QUERY_TYPE, QM_QUERY_START, QM_PARAMETER_DATA,
                                                   kOpened, kReceived, kSendRequest, kClosed}));
    // Call 2 is the parameter data call, and it lends the DLL settings given to run.
    EXPECT_EQ(library.requestBytes(2), ByteBuffer("PARAM"));
    EXPECT_EQ(records(0), (std::vector<std::string>{"StatusStarted", "recv 414243", "send 5859",
                                                    "StatusSendCompleted", "StatusStopped"}));
}

// With frames of 2 bytes, the five written bytes give frames 0102 and 0304, while 05 stays pending
// until a data flush delivers it as a last, short frame.
TEST_F(ExtensionLoop, FramesAreCutBeforeTheyReachTheLibrary)
{
    Pty pty;
    run(pty.slavePath(), {});
    // The set is copied and replaced so that framing changes before the port starts.
    auto set = std::make_shared<CommSet>(*router->commSet());
    set->ports[0].frameMode = 1;
    set->ports[0].frameSize = 2;
    router->setCommSet(set);
    ASSERT_TRUE(startAndWaitReady(0));
    pty.write(hex("0102030405"));
    // The second received call is searched for from the call after the first one.
    const int second = waitForCall(kReceived, waitForCall(kReceived) + 1);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(waitUntil([&] { return router->pendingBytes(0) == hex("05"); }));
    // Data flush delivers the rest as one frame.
    ASSERT_TRUE(router->QueueLineCommand(0, CommandDataFlush));
    const int flushed = waitForCall(kReceived, second + 1);
    ASSERT_GE(flushed, 0);
    // The first frame's call is taken to be the call just before the second.
    EXPECT_EQ(library.requestBytes(second - 1), hex("0102"));
    EXPECT_EQ(library.requestBytes(second), hex("0304"));
    EXPECT_EQ(library.requestBytes(flushed), hex("05"));
    std::vector<std::string> frames;
    for (const std::string& line : records(0))
        if (matches(line, "recv *")) frames.push_back(line);
    EXPECT_EQ(frames, (std::vector<std::string>{"recv 0102", "recv 0304", "recv 05"}));
}

// Each case must leave exactly three records, Started, the failure and Ended, with no event sent
// and no line status.
TEST_F(ExtensionLoop, ALibraryThatCannotRunEndsTheConnectionBeforeAnyEvent)
{
    const struct
    {
        const char* name;
        // Empty keeps the scripted library; otherwise this name replaces it.
        std::string dllName; // empty: the scripted library
        ScriptedAnswer typeAnswer;
        std::string expected;
    } cases[] = {
        {"type 0x65", {}, typeAnswer(0x65), "StatusExtensionVersion interface type 0x00000065"},
        {"type query fails", {}, returning(1, typeAnswer()), "StatusExtensionError *"},
        {"no such library", "no-such-library.so", typeAnswer(), "StatusExtensionLoadError *"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        run(pty.slavePath(), {});
        // Reprogrammed after run, so only the case's type answer is scripted.
        library.program({c.typeAnswer}, reply());
        if (!c.dllName.empty()) {
            auto set = std::make_shared<CommSet>(*router->commSet());
            set->ports[0].dllName = QByteArray::fromStdString(c.dllName);
            router->setCommSet(set);
        }
        ASSERT_TRUE(router->StartPort(0));
        ASSERT_TRUE(waitEnded(0));
        const auto lines = records(0);
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], "StatusStarted");
        EXPECT_TRUE(matches(lines[1], c.expected)) << lines[1];
        EXPECT_EQ(lines[2], "StatusEnded");
        // A library that cannot be found is never called.
        EXPECT_EQ(library.callCount(), c.dllName.empty() ? 1 : 0);
        // The loop never started: no channel, no line status.
        EXPECT_EQ(journal.count([](const Entry& e) { return e.isLine(LineStatus); }), 0);
        stopRouter();
    }
}

// The send request's answer drops the user's bytes and queues the library's "DLL" on this port,
// and that queued item is written without a second send request.
TEST_F(ExtensionLoop, ASendRequestAnsweredWithOwnBytesReplacesTheUsersData)
{
    Pty pty;
    // param 1: the host drops the user's bytes; the send action goes to Port 1, this port.
    run(pty.slavePath(), {}, {withBytes(reply(QM_ACTION_SEND, QM_TARGET_PORT1), "DLL")});
    router->sendData().setData("USER");
    ASSERT_TRUE(startAndWaitReady(0));
    router->SendPort(0);
    EXPECT_EQ(pty.read(3), ByteBuffer("DLL"));
    EXPECT_TRUE(pty.readAvailable().isEmpty());
    ASSERT_GE(waitLine(0, "StatusSendCompleted"), 0);
    EXPECT_EQ(countCodes(kSendRequest), 1); // the queued bytes need no second send request
    EXPECT_EQ(countLines(0, "send *"), 1);
    EXPECT_EQ(countLines(0, "send 444c4c"), 1);

    // An empty item queued by someone else is logged as send data zero.
    LogRecord empty = LogRecord::message(1, 0);
    empty.kind = KindSend;
    empty.target = 1;
    router->sendTo(empty);
    EXPECT_GE(waitLine(0, "StatusSendDataZero"), 0);
    // Logging the empty item as StatusSendDataZero asks the library nothing.
    EXPECT_EQ(countCodes(kSendRequest), 1);
}

TEST_F(ExtensionLoop, TimerOneFiresOnceOrStopsWhenAskedWithBit31)
{
    // After timer 1's event the test sends a byte; its event starts timer 0 once after 300 ms,
    // several periods of timer 1. Timer 1 must not fire again before that later event.
    const ScriptedAnswer sentinel =
        reply(QM_ACTION_START_TIMER, std::int32_t(QM_TIMER_ONE_SHOT), 300);
    const struct
    {
        const char* name;
        ScriptedAnswer opened;
        ScriptedAnswer timerAnswer;
    } cases[] = {
        // Timer 1, one-shot, 100 ms.
        {"one-shot", reply(QM_ACTION_START_TIMER, std::int32_t(QM_TIMER_ONE_SHOT | 1), 100),
         reply()},
        // Timer 1, periodic, 40 ms; the first event stops "timer 0x80000000", which is timer 1.
        {"stopped", reply(QM_ACTION_START_TIMER, 1, 40),
         reply(QM_ACTION_STOP_TIMER, std::int32_t(QM_TIMER_ONE_SHOT))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        run(pty.slavePath(), {reply(), c.opened}, {c.timerAnswer, sentinel});
        // The start time is taken before StartPort so the wait covers the whole timer period.
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(router->StartPort(0));
        const int timer = waitForCall(kTimer);
        ASSERT_GE(timer, 0);
        // The first timer event must not come earlier than 35 ms, a margin under the 40 ms and 100
        // ms periods.
        EXPECT_GE(std::chrono::steady_clock::now() - started, 35ms);
        // The timer event's param names the timer, here 1.
        EXPECT_EQ(library.call(timer).request.param, 1);
        pty.write("S");
        ASSERT_GE(waitForCall(kReceived, timer + 1), 0);
        int timerZero = -1;
        // Timer 0 is found as a timer call with param 0 after timer 1's event.
        ASSERT_TRUE(waitUntil([&] {
            for (int i = timer + 1; i < library.callCount(); ++i)
                if (library.call(i).request.code == kTimer && library.call(i).request.param == 0)
                    timerZero = i;
            return timerZero >= 0;
        }));
        // Exactly two timer events, so timer 1 did not fire again during timer 0's 300 ms.
        EXPECT_EQ(countCodes(kTimer), 2); // timer 1 once, then timer 0
        stopRouter();
    }
}

TEST_F(ExtensionLoop, AChainOfRepeatedCallsEndsBeforeTheLoopWaitsAgain)
{
    Pty pty;
    // The opened answer asks for a repeated call, and the repeated call's answer sends "X" to this
    // port and asks again; the third answer of the chain ends it.
    run(pty.slavePath(), {reply(), reply(QM_CALL_AGAIN)},
        {withBytes(reply(QM_ACTION_SEND | QM_CALL_AGAIN, QM_TARGET_THIS_PORT), "X"), reply()});
    ASSERT_TRUE(startAndWaitReady(0));
    EXPECT_EQ(pty.read(1), ByteBuffer("X"));
    pty.write("A");
    ASSERT_GE(waitForCall(kReceived), 0);
    // Each repeated call's request code is the answer code that asked for it, and the whole chain
    // comes before the received event.
    EXPECT_EQ(codes(),
              (std::vector<std::uint32_t>{QM_QUERY_TYPE, QM_QUERY_START, kOpened, QM_CALL_AGAIN,
                                          QM_ACTION_SEND | QM_CALL_AGAIN, kReceived}));
}

TEST_F(ExtensionLoop, GetEditorDataHandsTheEditorsBytesOrNothing)
{
    const struct
    {
        const char* editor;
        ByteBuffer expected;
    } cases[] = {{"", {}}, {"AB", "AB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        Pty pty;
        run(pty.slavePath(), {reply(), reply(QM_ACTION_GET_EDITOR)}, {reply()});
        router->sendData().setData(c.editor);
        ASSERT_TRUE(startAndWaitReady(0));
        // Waits for four calls: type, start, opened and the repeated call that carries the editor
        // data.
        ASSERT_GE(codes(4).size(), 4u);
        const ScriptedCall editorCall = library.call(3);
        EXPECT_EQ(editorCall.request.code, QM_ACTION_GET_EDITOR);
        EXPECT_EQ(editorCall.request.dataSize, std::uint32_t(c.expected.size()));
        EXPECT_EQ(editorCall.request.data == nullptr, c.expected.isEmpty());
        EXPECT_EQ(library.requestBytes(3), c.expected);
        stopRouter();
    }
}

// Every ending, a failed start query included, ends with the closed event; the last records are
// matched from the end of the list.
TEST_F(ExtensionLoop, ClosedFollowsEveryEndAlsoWithoutOpened)
{
    enum class Ending { ByItself, HangUp, Stop };
    const struct
    {
        // The trace label for the case.
        const char* name;
        // The start and opened answers, or an empty list for plain ones.
        std::vector<ScriptedAnswer> start;
        // Whether the test hangs up, stops the port, or lets the library end the connection.
        Ending ending;
        // Every request code, in order, up to the end.
        std::vector<std::uint32_t> codes;
        // Patterns for the last records of the port.
        std::vector<std::string> lastRecords;
    } cases[] = {
        {"start query fails",
         {returning(1)},
         Ending::ByItself,
         {QM_QUERY_TYPE, QM_QUERY_START, kClosed},
         {"StatusExtensionError *", "StatusEnded"}},
        {"disconnect action",
         {reply(), reply(QM_ACTION_DISCONNECT)},
         Ending::ByItself,
         {QM_QUERY_TYPE, QM_QUERY_START, kOpened, kClosed},
         {"StatusStarted", "StatusEnded"}},
        {"port error",
         {},
         Ending::HangUp,
         {QM_QUERY_TYPE, QM_QUERY_START, kOpened, kClosed},
         {"StatusCommEventError errno 5 device removed or hung up", "StatusEnded"}},
        {"stop",
         {},
         Ending::Stop,
         {QM_QUERY_TYPE, QM_QUERY_START, kOpened, kClosed},
         {"StatusStopped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        run(pty.slavePath(), c.start);
        ASSERT_TRUE(router->StartPort(0));
        if (c.ending != Ending::ByItself) {
            ASSERT_GE(waitForCall(kOpened), 0);
            // Closing the master side hangs up the line, which is logged as a comm event error
            // with errno 5.
            if (c.ending == Ending::HangUp) pty.closeMaster();
            if (c.ending == Ending::Stop) router->StopPort(0);
        }
        ASSERT_TRUE(waitEnded(0));
        EXPECT_EQ(codes(), c.codes);
        const auto lines = records(0);
        ASSERT_GE(lines.size(), c.lastRecords.size());
        for (std::size_t i = 0; i < c.lastRecords.size(); ++i) {
            // Indexes from the end, so a longer record list still compares its last entries.
            const std::string& line = lines[lines.size() - c.lastRecords.size() + i];
            EXPECT_TRUE(matches(line, c.lastRecords[i])) << line;
        }
        stopRouter();
    }
}

// The script on port 2 queues "hi" on port 1 through SendData with mode 1; port 1 writes it,
// logged as send 6869, and no send request reaches its library.
TEST_F(ExtensionLoop, SendToRequestsOfAScriptReachAnExtensionPort)
{
    // Port 2 runs a script on one end of the cable; its SendData(mode 1) queues the bytes on
    // Port 1, whose library is not asked about them.
    library.program({typeAnswer(), reply(), reply()}, reply());
    auto set = scriptSet("null-modem:A", {}, "null-modem:B",
                         "function OnConnected() end\n"
                         "function OnReceive(recv) Logput(1, 'got ' .. #recv) end\n"
                         "function OnSendPush() SendData('hi', 1) end\n"
                         "function OnDisConnected() end\n");
    set->ports[0].extensionMode = 1;
    set->ports[0].dllName = QByteArray::fromStdString(ScriptedLibrary::path());
    // The extension runner is used for the whole set, so it must also run port 2's script.
    startLoops(set, extensionLoopRunner());
    ASSERT_TRUE(startAndWaitReady(0));
    ASSERT_TRUE(startAndWaitReady(1));
    router->SendPort(1);
    ASSERT_GE(waitLine(1, "StatusScriptInformation got *"), 0);
    EXPECT_GE(waitLine(0, "send 6869"), 0);
    EXPECT_EQ(countCodes(kSendRequest), 0);
}

} // namespace
} // namespace quellmar::test
