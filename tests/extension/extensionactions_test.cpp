// The actions an extension library asks for, their chains of repeated calls, its timers, and
// responses whose bytes cannot be read.

#include "extensiontestsupport.h"

#include "extension/librarymemory.h"
#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

namespace quellmar::test {
namespace {

using namespace std::chrono_literals;

// ---- Actions -----------------------------------------------------------------------------

TEST(ExtensionHostActions, SendGoesToKnownTargetsOnly)
{
    // Targets 0 to 2 are sent; 3 and -1 are dropped with no record. Each send carries the config's
    // port (1), its connection (4) as subId, and kind 1.
    const struct
    {
        std::int32_t target;
        std::vector<std::string> sendTos;
    } cases[] = {
        {0, {"to0 41 42"}}, {1, {"to1 41 42"}}, {2, {"to2 41 42"}}, {3, {}}, {-1, {}},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        auto config = testConfig(1);
        config.connection = 4;
        ExtensionHost host(port, config);
        // The scripted answers are used in call order: the type query, then start, whose answer
        // carries the send.
        library.program({typeAnswer(), reply(), withBytes(reply(QM_ACTION_SEND, c.target), "AB")});
        ASSERT_FALSE(host.load(library.load()));
        EXPECT_EQ(host.start({}), std::nullopt);
        EXPECT_EQ(port.sendToLines(), c.sendTos) << c.target;
        for (const auto& record : port.sendTos()) {
            EXPECT_EQ(record.port, 1);
            EXPECT_EQ(record.subId, 4);
            EXPECT_EQ(record.kind, 1);
        }
        EXPECT_EQ(library.callCount(), 3); // no bit 31: no further call
    }
}

// When several action bits are set, one is performed: SEND outranks DISCONNECT, and DISCONNECT
// outranks SET_EDITOR. The editor stays empty in every case.
TEST(ExtensionHostActions, FirstActionBitWinsAndTheOthersAreNotPerformed)
{
    const struct
    {
        std::uint32_t code;
        std::optional<int> result;
        std::vector<std::string> sendTos;
    } cases[] = {
        {QM_ACTION_SEND | QM_ACTION_DISCONNECT, std::nullopt, {"to0 41"}},
        {QM_ACTION_DISCONNECT | QM_ACTION_SET_EDITOR, ExtensionDisconnected, {}},
        {QM_ACTION_DISCONNECT, ExtensionDisconnected, {}},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig());
        library.program({typeAnswer(), reply(), withBytes(reply(c.code), "A")});
        ASSERT_FALSE(host.load(library.load()));
        EXPECT_EQ(host.start({}), c.result) << c.code;
        EXPECT_EQ(port.sendToLines(), c.sendTos) << c.code;
        EXPECT_TRUE(port.editor().isEmpty());
    }
}

TEST(ExtensionHostActions, SetEditorDataReplacesTheWholeEditor)
{
    // Null data with SET_EDITOR empties the editor, just as zero bytes do.
    auto nullData = reply(QM_ACTION_SET_EDITOR);
    nullData.dataKind = SCRIPTED_DATA_NULL;
    const struct
    {
        ScriptedAnswer answer;
        ByteBuffer editor;
    } cases[] = {
        {withBytes(reply(QM_ACTION_SET_EDITOR), std::string_view("N\0W", 3)),
         ByteBuffer("N\0W", 3)},
        {withBytes(reply(QM_ACTION_SET_EDITOR), ""), ByteBuffer()},
        {nullData, ByteBuffer()},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        // The old content shows that each case replaces the editor rather than appending to it.
        port.setEditor(bytesOf("old content"));
        ExtensionHost host(port, testConfig());
        library.program({typeAnswer(), reply(), c.answer});
        ASSERT_FALSE(host.load(library.load()));
        EXPECT_EQ(host.start({}), std::nullopt);
        EXPECT_EQ(port.editor(), c.editor);
    }
}

// A GET_EDITOR answer makes the host call the library again with the editor bytes and the answer's
// param. The answer to that call is handled like any other response, so a second GET_EDITOR reads
// the editor again.
TEST_F(ExtensionHostTest, GetEditorDataIsADirectCallWithTheEditorBytes)
{
    run({reply(QM_ACTION_GET_EDITOR, 7), reply(QM_ACTION_GET_EDITOR, 8), reply()});
    port.setEditor(bytesOf("HELLO"));
    ASSERT_FALSE(host.onReceive(bytesOf("x")));
    EXPECT_EQ(codesAfterStart(),
              (std::vector<std::uint32_t>{QM_EVENT_RECEIVED, QM_ACTION_GET_EDITOR,
                                          QM_ACTION_GET_EDITOR}));
    // The answer to the editor call is a new response: 0x1000 again calls again.
    EXPECT_EQ(port.editorReads(), 2);
    const auto editorCall = callAfterStart(1);
    EXPECT_EQ(editorCall.request.param, 7);
    // Five bytes, the length of "HELLO".
    EXPECT_EQ(editorCall.request.dataSize, 5u);
    EXPECT_EQ(library.requestBytes(kStartCalls + 1), bytesOf("HELLO"));
    // The response block is handed over as the library left it, and no message buffer is set.
    EXPECT_EQ(editorCall.responseOnEntry.code, QM_ACTION_GET_EDITOR);
    EXPECT_EQ(editorCall.responseOnEntry.param, 7);
    EXPECT_EQ(editorCall.request.messageSize, 0u);
    EXPECT_EQ(callAfterStart(2).responseOnEntry.param, 8);
}

// An empty editor is passed as size 0 with a null data pointer, not a pointer to an empty buffer.
TEST_F(ExtensionHostTest, EmptyEditorGivesSizeZeroAndANullPointer)
{
    run({reply(QM_ACTION_GET_EDITOR), reply()});
    ASSERT_FALSE(host.onReceive(bytesOf("x")));
    const auto editorCall = callAfterStart(1).request;
    EXPECT_EQ(editorCall.code, QM_ACTION_GET_EDITOR);
    EXPECT_EQ(editorCall.dataSize, 0u);
    EXPECT_EQ(editorCall.data, nullptr);
}

// ---- Chains of repeated calls ------------------------------------------------------------

TEST_F(ExtensionHostTest, CallAgainChainsEndWithCodeZeroOrAnActionWithoutBit31)
{
    // Each answer with bit 31 leads to another call, whose request code echoes that answer.
    run({
        reply(kBit31),                                        // bare: called again
        withBytes(reply(QM_ACTION_SEND | kBit31, 0), "A"),    // send, then called
        withBytes(reply(QM_ACTION_SET_EDITOR | kBit31), "E"), // set, then called
        reply(QM_ACTION_STOP_TIMER, 0),                       // no bit 31: chain ends
        reply(kBit31),                                        // next event
        reply(),
    });
    ASSERT_FALSE(host.onReceive(bytesOf("x")));
    EXPECT_EQ(codesAfterStart(),
              (std::vector<std::uint32_t>{QM_EVENT_RECEIVED, kBit31, QM_ACTION_SEND | kBit31,
                                          QM_ACTION_SET_EDITOR | kBit31}));
    // The repeated call after an action gets a copy of that response: the library's own bytes.
    EXPECT_EQ(library.requestBytes(kStartCalls + 2), bytesOf("A"));
    EXPECT_EQ(port.sendToLines(), (std::vector<std::string>{"to0 41"}));
    EXPECT_EQ(port.editor(), bytesOf("E"));
    ASSERT_FALSE(host.onTimer(0));
    // Four calls come from the receive chain and two from the timer: the timer event, whose kBit31
    // answer makes one bare call, which reply() ends. That gives 6.
    EXPECT_EQ(callsAfterStart(), 6);
    EXPECT_EQ(callAfterStart(5).request.code, kBit31);
}

// The fourth scripted answer returns 1. Each kind of follow-up call has its own result code and
// error text.
TEST(ExtensionHostChains, AFailingRepeatedCallEndsTheConnection)
{
    const struct
    {
        ScriptedAnswer first;
        std::optional<int> result;
        std::string record;
    } cases[] = {
        {reply(kBit31), ExtensionRepeatedCallFailed,
         "StatusExtensionError repeated call returned 1"},
        {withBytes(reply(QM_ACTION_SEND | kBit31), "A"), ExtensionRepeatedCallFailed,
         "StatusExtensionError call after an action returned 1"},
        {reply(QM_ACTION_GET_EDITOR), ExtensionEditorCallFailed,
         "StatusExtensionError call with the editor data returned 1"},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig());
        library.program({typeAnswer(), reply(), c.first, returning(1)});
        ASSERT_FALSE(host.load(library.load()));
        EXPECT_EQ(host.start({}), c.result);
        EXPECT_EQ(port.recordLines().back(), c.record);
    }
}

// The library answers every call past the list with the endless code. The manual stop event is set
// from another thread after 20 ms and ends the chain with ExtensionStopped.
TEST(ExtensionHostChains, AStopRequestCutsAnEndlessChain)
{
    for (const auto endless : {kBit31, std::uint32_t(QM_ACTION_GET_EDITOR)}) {
        ScriptedLibrary library;
        RecordingPort port;
        auto config = testConfig();
        config.stopEvent = *Event::create(ResetMode::Manual);
        ExtensionHost host(port, config);
        library.program({typeAnswer(), reply(), reply()}, reply(endless));
        ASSERT_FALSE(host.load(library.load()));
        ASSERT_FALSE(host.start({}));
        std::thread stopper([&] {
            std::this_thread::sleep_for(20ms);
            config.stopEvent->set();
        });
        EXPECT_EQ(host.onReceive(bytesOf("x")), ExtensionStopped);
        stopper.join();
        EXPECT_EQ(port.recordLines(), (std::vector<std::string>{"StatusStopped"}));
        EXPECT_GT(library.callCount(), 4);
        const int calls = library.callCount();
        host.endConnection();
        // endConnection still makes exactly one call after the stop.
        EXPECT_EQ(library.callCount(), calls + 1);
    }
}

// ---- Timers ------------------------------------------------------------------------------

TEST_F(ExtensionHostTest, OneShotTimer1FiresOnceAfterItsPeriod)
{
    // The event is opened before the timer starts. A param with the high bit set and low part 1
    // means a one-shot timer 1 with a 200 ms period.
    const auto timer1 = *openNamedEvent(config.timerEventName[1], ResetMode::Automatic);
    run({reply(QM_ACTION_START_TIMER, std::int32_t(0x80000001u), 200), reply()});
    ASSERT_FALSE(host.onReceive(bytesOf("x")));
    EXPECT_TRUE(host.isTimerRunning(1));
    EXPECT_TRUE(host.isTimerOneShot(1));
    EXPECT_FALSE(host.isTimerRunning(0));
    const auto fired = waitFor(*timer1, 5s);
    ASSERT_TRUE(fired && *fired);
    ASSERT_FALSE(host.onTimer(1));
    EXPECT_EQ(callAfterStart(1).request.code, QM_EVENT_TIMER);
    EXPECT_EQ(callAfterStart(1).request.param, 1);
    EXPECT_FALSE(host.isTimerRunning(1)); // stopped before the timer event
    // 600 ms is three periods; a one-shot timer must not fire again.
    const auto again = waitFor(*timer1, 600ms);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again);
}

// A low part of 0 picks timer 0 and any other value picks timer 1. Bit 31 chooses one-shot, so
// 0x7FFFFFFF is a periodic timer 1.
TEST(ExtensionHostTimers, StartParameterChoosesTheTimerAndItsMode)
{
    const struct
    {
        std::uint32_t param;
        int timer;
        bool oneShot;
    } cases[] = {
        {0, 0, false},          {1, 1, false},          {5, 1, false},
        {0x80000000u, 0, true}, {0x80000001u, 1, true}, {0x7FFFFFFFu, 1, false},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig());
        library.program(
            {typeAnswer(), reply(), reply(QM_ACTION_START_TIMER, std::int32_t(c.param), 60000)});
        ASSERT_FALSE(host.load(library.load()));
        ASSERT_FALSE(host.start({}));
        EXPECT_TRUE(host.isTimerRunning(c.timer)) << c.param;
        EXPECT_FALSE(host.isTimerRunning(1 - c.timer)) << c.param;
        EXPECT_EQ(host.isTimerOneShot(c.timer), c.oneShot) << c.param;
        EXPECT_EQ(library.callCount(), 3);
        // Closing the host stops the running timer.
        host.close();
        EXPECT_FALSE(host.isTimerRunning(c.timer));
    }
}

// Timer 1 is already periodic, so the later one-shot 100 ms request leaves its mode unchanged.
TEST_F(ExtensionHostTest, StartingARunningTimerChangesNothing)
{
    run({reply(QM_ACTION_START_TIMER | kBit31, 1, 60000),
         reply(QM_ACTION_START_TIMER, std::int32_t(0x80000001u), 100), reply()});
    ASSERT_FALSE(host.onReceive(bytesOf("x")));
    EXPECT_TRUE(host.isTimerRunning(1));
    EXPECT_FALSE(host.isTimerOneShot(1));
    EXPECT_EQ(codesAfterStart(),
              (std::vector<std::uint32_t>{QM_EVENT_RECEIVED, QM_ACTION_START_TIMER | kBit31}));
}

// A stop param of 0 picks timer 0, and any other value, including 0x80000000, picks timer 1.
TEST(ExtensionHostTimers, StopParameterZeroIsTimer0AndAnyOtherIsTimer1)
{
    const struct
    {
        std::uint32_t param;
        int stopped;
    } cases[] = {{0, 0}, {1, 1}, {0x80000000u, 1}, {0xFFFFFFFFu, 1}};
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig());
        // Start's chain starts both timers and ends with reply(); the stop answer serves the later
        // receive event.
        library.program({typeAnswer(), reply(), reply(QM_ACTION_START_TIMER | kBit31, 0, 60000),
                         reply(QM_ACTION_START_TIMER | kBit31, 1, 60000), reply(),
                         reply(QM_ACTION_STOP_TIMER, std::int32_t(c.param))});
        ASSERT_FALSE(host.load(library.load()));
        ASSERT_FALSE(host.start({}));
        ASSERT_TRUE(host.isTimerRunning(0) && host.isTimerRunning(1));
        ASSERT_FALSE(host.onReceive(bytesOf("x")));
        EXPECT_FALSE(host.isTimerRunning(c.stopped)) << c.param;
        EXPECT_TRUE(host.isTimerRunning(1 - c.stopped)) << c.param;
    }
}

// Timer 0 fires every 5 ms. Stopping it must also clear the event that has already fired.
TEST_F(ExtensionHostTest, StoppedTimerTakesItsPendingFiringAlong)
{
    const auto timer0 = *openNamedEvent(config.timerEventName[0], ResetMode::Automatic);
    run({reply(QM_ACTION_START_TIMER, 0, 5), reply(QM_ACTION_STOP_TIMER, 0)});
    ASSERT_FALSE(host.onReceive(bytesOf("x")));
    // Waits up to 400 × 5 ms = 2 s for the first firing.
    for (int i = 0; i < 400 && !timer0->isSet(); ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(timer0->isSet());
    ASSERT_FALSE(host.onReceive(bytesOf("y")));
    EXPECT_FALSE(host.isTimerRunning(0));
    EXPECT_FALSE(timer0->isSet());
}

// ---- Bad responses -----------------------------------------------------------------------

TEST(ExtensionHostBadResponses, UnreadableBytesEndTheConnectionWithoutACrash)
{
    // Builds an answer whose data is given by kind, raw address and size rather than by bytes.
    auto at = [](std::uint32_t code, std::int32_t param, int kind, std::uintptr_t address,
                 std::uint32_t size) {
        auto answer = reply(code, param);
        answer.dataKind = kind;
        answer.address = address;
        answer.dataSize = size;
        return answer;
    };
    auto oversized = withBytes(reply(QM_ACTION_SEND), "A");
    // One byte over the limit; the expected text shows the resulting size of 16777217.
    oversized.dataSize = kMaxExtensionDataSize + 1;
    const struct
    {
        ScriptedAnswer answer;
        std::optional<int> result;
        std::string textPart;
    } cases[] = {
        {at(QM_ACTION_SEND, 0, SCRIPTED_DATA_NULL, 0, 5), ExtensionBadResponse,
         "send action: 5 bytes at"},
        {at(QM_ACTION_SEND, 2, SCRIPTED_DATA_ADDRESS, 0x10, 4), ExtensionBadResponse,
         "cannot be read"},
        {at(QM_ACTION_SET_EDITOR, 0, SCRIPTED_DATA_ADDRESS, 0x10, 4), ExtensionBadResponse,
         "set editor data action: 4 bytes at"},
        {oversized, ExtensionBadResponse, "send action: dataSize 16777217 is over the limit"},
        // A send to an unknown target reads nothing, so its pointer does no harm.
        {at(QM_ACTION_SEND, 9, SCRIPTED_DATA_ADDRESS, 0x10, 4), std::nullopt, ""},
    };
    ScriptedLibrary library;
    // Each case runs under both ways of copying library memory, and the kernel path is restored
    // afterwards.
    for (const auto path : {LibraryCopyPath::Kernel, LibraryCopyPath::Pipe}) {
        setLibraryCopyPath(path);
        for (const auto& c : cases) {
            RecordingPort port;
            port.setEditor(bytesOf("kept"));
            ExtensionHost host(port, testConfig());
            library.program({typeAnswer(), reply(), c.answer});
            ASSERT_FALSE(host.load(library.load()));
            EXPECT_EQ(host.start({}), c.result) << c.textPart;
            // A bad response must neither send anything nor change the editor.
            EXPECT_TRUE(port.sendTos().empty());
            EXPECT_EQ(port.editor(), bytesOf("kept"));
            // An empty text part means the response is harmless and no record is expected.
            if (c.textPart.empty()) {
                EXPECT_TRUE(port.records().empty());
                continue;
            }
            ASSERT_EQ(port.records().size(), 1u);
            EXPECT_EQ(port.records()[0].code, StatusExtensionError);
            EXPECT_NE(recordText(port.records()[0]).find(c.textPart), std::string::npos)
                << recordText(port.records()[0]);
        }
    }
    setLibraryCopyPath(LibraryCopyPath::Kernel);
}

} // namespace
} // namespace quellmar::test
