// The host of an extension library with the scripted test library: the start of a connection,
// the event calls, the actions and their chains, the closed event and the failures.

#include "extensiontestsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace quellmar::test {
namespace {

// ---- Start of a connection ---------------------------------------------------------------

TEST_F(ExtensionHostTest, TypeQueryIsADirectCallWithZeroedBlocks)
{
    // load returns an empty optional on success, so ASSERT_FALSE requires the type query to pass;
    // with no answers given after it, call 0 is that query.
    ASSERT_FALSE(load({}));
    const auto query = library.call(0);
    // The request must match an all-zero block in every byte except its code, so a stray pointer
    // or size left in the block would fail the first comparison.
    DllCallBlock zero{};
    zero.code = QM_QUERY_TYPE;
    EXPECT_EQ(std::memcmp(&query.request, &zero, sizeof zero), 0);
    // The code is cleared again because the response block the library receives on entry must be
    // zero in every byte, code included.
    zero.code = 0;
    EXPECT_EQ(std::memcmp(&query.responseOnEntry, &zero, sizeof zero), 0);
    // The fixture's default type answer is 256, which the host keeps as its interface type once
    // the type query succeeds.
    EXPECT_EQ(host.interfaceType(), QM_INTERFACE_TYPE_256);
}

// Each case gets a fresh host and port but shares one scripted library that is reprogrammed per
// case; the hex in a wrong-type record is the 32-bit pattern, so -1 prints as 0xFFFFFFFF and 0x65
// as 0x00000065.
TEST(ExtensionHostStart, InterfaceTypeIsCheckedBeforeAnyEvent)
{
    const struct
    {
        // The scripted answer to the type query; its param is the interface type the host reads.
        ScriptedAnswer answer;
        // Empty when the type is accepted, otherwise the error load must return.
        std::optional<int> result;
        // The exact record lines the port must hold after load.
        std::vector<std::string> records;
    } cases[] = {
        {typeAnswer(100), std::nullopt, {}},
        {typeAnswer(256), std::nullopt, {}},
        {typeAnswer(0x65),
         ExtensionWrongType,
         {"StatusExtensionVersion interface type 0x00000065"}},
        {typeAnswer(0), ExtensionWrongType, {"StatusExtensionVersion interface type 0x00000000"}},
        {typeAnswer(-1), ExtensionWrongType, {"StatusExtensionVersion interface type 0xFFFFFFFF"}},
        {returning(1, typeAnswer()),
         ExtensionTypeQueryFailed,
         {"StatusExtensionError type query returned 1"}},
        // At the start of a connection every non-zero answer of the type query fails.
        {returning(2, typeAnswer()),
         ExtensionTypeQueryFailed,
         {"StatusExtensionError type query returned 2"}},
    };
    // The expected call counts of 1 or 2 per case rely on program starting each case with a fresh
    // call record.
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig());
        library.program({c.answer});
        // The answer's param is streamed so that a failing case names the type value it tested.
        EXPECT_EQ(host.load(library.load()), c.result) << c.answer.param;
        EXPECT_EQ(port.recordLines(), c.records) << c.answer.param;
        // A library counts as loaded exactly when load returned no error.
        EXPECT_EQ(host.isLoaded(), !c.result.has_value());
        // A refused library gets no event at all, not even the closed event.
        host.endConnection();
        // An accepted library makes two calls, the type query and the closed event; a refused one
        // makes only the type query, because endConnection then sends nothing.
        EXPECT_EQ(library.callCount(), c.result ? 1 : 2) << c.answer.param;
    }
}

// Only a start answer of exactly 1 asks for parameter data; 0 and 2 go straight on to the opened
// event.
TEST(ExtensionHostStart, ParameterDataFollowsTheStartQueryOnlyWhenAskedFor)
{
    const struct
    {
        // The param of the start query's answer.
        std::int32_t startAnswer;
        std::string parameterData;
        // Whether a parameter data call must follow the start query.
        bool parameterCall;
    } cases[] = {
        {1, "abc", true},
        {1, "", true}, // empty: size 0 and a null pointer
        {0, "abc", false},
        {2, "abc", false},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig());
        auto start = reply(0, c.startAnswer);
        // With keepContext cleared, the start answer writes context 7 and 9, and every later
        // request must carry these values back.
        start.keepContext = 0;
        start.context1 = 7;
        start.context2 = 9;
        // With the parameter call, 0x55 answers it and 0x66 answers the opened event; without it,
        // 0x55 answers the opened event and 0x66 is never used.
        library.program({typeAnswer(), start, reply(0, 0x55), reply(0, 0x66)});
        ASSERT_FALSE(host.load(library.load()));
        ASSERT_FALSE(host.start(bytesOf(c.parameterData)));
        const auto startQuery = library.call(1).request;
        EXPECT_EQ(startQuery.code, QM_QUERY_START);
        EXPECT_EQ(startQuery.messageSize, std::uint32_t(QM_MESSAGE_BUFFER_SIZE));
        EXPECT_NE(startQuery.message, nullptr);
        // The start query is sent before the library has set any context, so context1 is still
        // zero.
        EXPECT_EQ(startQuery.context1, 0u);
        // The calls are type 0, start 1, then parameter 2 and opened 3, or opened 2; nothing
        // follows opened before endConnection, so the count is opened + 1.
        const int opened = c.parameterCall ? 3 : 2;
        ASSERT_EQ(library.callCount(), opened + 1) << c.startAnswer;
        if (c.parameterCall) {
            const auto call = library.call(2);
            EXPECT_EQ(call.request.code, QM_PARAMETER_DATA);
            EXPECT_EQ(call.request.context1, 7u);
            EXPECT_EQ(call.request.context2, 9u);
            EXPECT_EQ(call.request.dataSize, std::uint32_t(c.parameterData.size()));
            // An empty parameter string is lent as size 0 with a null pointer rather than a
            // pointer to nothing.
            EXPECT_EQ(call.request.data == nullptr, c.parameterData.empty());
            EXPECT_EQ(library.requestBytes(2), bytesOf(c.parameterData));
        }
        // The opened request is a copy of the latest response with its own code.
        const auto openedRequest = library.call(opened).request;
        EXPECT_EQ(openedRequest.code, QM_EVENT_OPENED);
        // For {1, "abc"} the latest response is the parameter call's answer, so param is 0x55; for
        // {2, "abc"} it is the start answer, so param is 2.
        EXPECT_EQ(openedRequest.param, c.parameterCall ? 0x55 : c.startAnswer);
        EXPECT_EQ(openedRequest.context1, 7u);
        EXPECT_EQ(openedRequest.context2, 9u);
    }
}

// A failure at any step of start is returned and recorded, yet endConnection still sends the
// closed event, even when the start query itself failed.
TEST(ExtensionHostStart, AFailingCallEndsTheConnectionButNotTheClosedEvent)
{
    const struct
    {
        // The type answer is prepended inside the loop.
        std::vector<ScriptedAnswer> answers; // after the type answer
        // The error start must return, or empty when start succeeds.
        std::optional<int> result;
        // The exact record lines after start.
        std::vector<std::string> records;
    } cases[] = {
        {{returning(1)},
         ExtensionStartQueryFailed,
         {"StatusExtensionError start query returned 1"}},
        {{reply(0, 1), returning(1)},
         ExtensionParameterDataFailed,
         {"StatusExtensionError parameter data call returned 1"}},
        {{reply(), returning(1)},
         ExtensionEventFailed,
         {"StatusExtensionError opened event returned 1"}},
        // A failing call never posts its message.
        {{reply(), returning(1, withMessage(reply(), 1, "lost"))},
         ExtensionEventFailed,
         {"StatusExtensionError opened event returned 1"}},
        // While a port runs only 1 is a failure.
        {{reply(), returning(2)}, std::nullopt, {}},
        {{reply(), returning(-1)}, std::nullopt, {}},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig());
        // The cases are const, so the answers are copied before the type answer is put in front.
        auto answers = c.answers;
        answers.insert(answers.begin(), typeAnswer());
        library.program(answers);
        ASSERT_FALSE(host.load(library.load()));
        EXPECT_EQ(host.start({}), c.result);
        EXPECT_EQ(port.recordLines(), c.records);
        host.endConnection();
        // The closed event is the last call in every case, including those where start stopped
        // early.
        EXPECT_EQ(library.codes().back(), QM_EVENT_CLOSED);
    }
}

// Each failure leaves exactly one StatusExtensionLoadError record with an errno and a reason; any
// relative name with a path part, and the bare name "..", is refused with EINVAL before a search
// is made.
TEST(ExtensionHostStart, LoadFailuresAreRecordedBeforeAnyCall)
{
    const struct
    {
        // A library name, an absolute path or a relative path.
        std::string name;
        // The errno the record must carry; 0 where the file loads but lacks the entry point.
        int error;
        // Text that must appear somewhere in the record.
        std::string textPart;
    } cases[] = {
        {"missing_library.so", ENOENT, "missing_library.so: not found in "},
        {"", EINVAL, "no extension library is named"},
        {"plugins/type65.so", EINVAL, "refused"},
        {"../type65.so", EINVAL, "refused"},
        {"..", EINVAL, "refused"},
        {std::string(FIXED_PLUGIN_DIR) + "/no_entry.so", 0, "exports no CallBackVKR"},
        {"/nonexistent/dir/lib.so", ENOENT, "no such file"},
    };
    ::setenv(kExtensionPathVariable, FIXED_PLUGIN_DIR, 1);
    // The search variable was set just above, so bare names are looked up in the fixed plugin
    // directory.
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig());
        EXPECT_EQ(host.load(c.name), ExtensionLoadFailed) << c.name;
        const auto records = port.records();
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].code, StatusExtensionLoadError);
        EXPECT_EQ(records[0].error, c.error) << c.name;
        // The whole record text is printed when the part is not found.
        EXPECT_NE(recordText(records[0]).find(c.textPart), std::string::npos)
            << c.name << ": " << recordText(records[0]);
        // After a failed load endConnection sends no call and posts no record, which the unchanged
        // count of 1 checks.
        host.endConnection(); // nothing is loaded: no call, no record
        EXPECT_EQ(port.records().size(), 1u);
    }
    // A name of the search directories and an absolute path the user chose both load.
    RecordingPort port;
    ExtensionHost host(port, testConfig());
    // Both the bare name and the absolute path succeed one after the other on the same host, and
    // neither leaves a record.
    EXPECT_EQ(host.load("null_comment.so"), std::nullopt);
    EXPECT_EQ(host.load(std::string(FIXED_PLUGIN_DIR) + "/null_comment.so"), std::nullopt);
    EXPECT_TRUE(port.records().empty());
}

// ---- Messages and the closed event -------------------------------------------------------

TEST(ExtensionHostMessages, LevelChoosesTheStatusCode)
{
    // Level 0 posts nothing, 1 and 2 choose their own codes, and every other value, 77 and -1
    // included, falls back to the warning code.
    const struct
    {
        std::int32_t level;
        std::optional<int> code;
    } cases[] = {
        {0, std::nullopt},           {1, StatusExtensionInformation}, {2, StatusExtensionCaution},
        {3, StatusExtensionWarning}, {77, StatusExtensionWarning},    {-1, StatusExtensionWarning},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        // The argument to testConfig is the port number that records carry, checked as 1 below.
        ExtensionHost host(port, testConfig(1));
        // The message rides on the opened event's answer, the third call.
        library.program({typeAnswer(), reply(), withMessage(reply(), c.level, "hello")});
        ASSERT_FALSE(host.load(library.load()));
        ASSERT_FALSE(host.start({}));
        const auto records = port.records();
        ASSERT_EQ(records.size(), c.code ? 1u : 0u) << c.level;
        if (!c.code) continue;
        EXPECT_EQ(records[0].code, *c.code);
        EXPECT_EQ(records[0].port, 1);
        EXPECT_EQ(records[0].error, 0);
        // Six bytes: the five letters of the message plus the zero that ends it.
        EXPECT_EQ(records[0].data, ByteBuffer("hello", 6)); // up to and including the zero
    }
}

// fillMessage fills the whole message buffer with 'M' and leaves no zero, so the host adds one:
// the record is QM_MESSAGE_BUFFER_SIZE + 1 bytes.
TEST_F(ExtensionHostTest, AMessageThatFillsTheBufferGetsItsZero)
{
    auto full = reply();
    full.messageLevel = 1;
    full.fillMessage = 1;
    // Answers given to run serve the calls after start, so this one answers the received event
    // that onReceive below triggers.
    run({full});
    ASSERT_FALSE(host.onReceive(bytesOf("x")));
    const auto records = port.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, ByteBuffer(QM_MESSAGE_BUFFER_SIZE, 'M') + ByteBuffer(1, '\0'));
}

TEST_F(ExtensionHostTest, ClosedEventIsSentWithoutOpenedAndPerformsNoAction)
{
    // The one answer after the type answer serves the closed event; its send and set-editor
    // actions must be ignored, and only its message is posted.
    ASSERT_FALSE(load(
        {withMessage(withBytes(reply(QM_ACTION_SEND | QM_ACTION_SET_EDITOR), "X"), 1, "bye")}));
    host.endConnection();
    host.endConnection(); // once only
    EXPECT_EQ(library.codes(), (std::vector<std::uint32_t>{QM_QUERY_TYPE, QM_EVENT_CLOSED}));
    // A copy of the latest response (the type answer) with its own code, and a message buffer.
    const auto closed = library.call(1).request;
    // With no opened event sent, the latest response is still the type answer, so the closed
    // request carries 256 as its param.
    EXPECT_EQ(closed.param, QM_INTERFACE_TYPE_256);
    EXPECT_EQ(closed.messageSize, std::uint32_t(QM_MESSAGE_BUFFER_SIZE));
    EXPECT_EQ(port.recordLines(), (std::vector<std::string>{"StatusExtensionInformation bye"}));
    EXPECT_TRUE(port.sendTos().empty());
    EXPECT_TRUE(port.editor().isEmpty());
}

// The closed event returns 1, so its attached message is dropped and only the failure itself is
// recorded.
TEST_F(ExtensionHostTest, FailingClosedEventPostsOnlyItsFailure)
{
    run({reply(QM_ACTION_DISCONNECT), returning(1, withMessage(reply(), 1, "lost"))});
    // The disconnect action on the received event's answer ends the connection and is returned as
    // ExtensionDisconnected.
    EXPECT_EQ(host.onReceive(bytesOf("x")), ExtensionDisconnected);
    host.endConnection();
    EXPECT_EQ(codesAfterStart(), (std::vector<std::uint32_t>{QM_EVENT_RECEIVED, QM_EVENT_CLOSED}));
    EXPECT_EQ(port.recordLines(),
              (std::vector<std::string>{"StatusExtensionError closed event returned 1"}));
}

// ---- Events ------------------------------------------------------------------------------

TEST_F(ExtensionHostTest, ReceivedFrameIsLentInACopyOfTheLatestResponse)
{
    // The opened answer sets both params and both contexts, and the received request must copy all
    // four from it.
    auto opened = reply(0, 0x1234, 0x5678);
    opened.keepContext = 0;
    opened.context1 = 11;
    opened.context2 = 22;
    library.program({typeAnswer(), reply(), opened, reply()});
    ASSERT_FALSE(host.load(library.load()));
    ASSERT_FALSE(host.start({}));
    ASSERT_FALSE(host.onReceive(bytesOf("AB\r")));
    const auto call = library.call(3).request;
    EXPECT_EQ(call.code, QM_EVENT_RECEIVED);
    EXPECT_EQ(call.param, 0x1234);
    EXPECT_EQ(call.param2, 0x5678);
    EXPECT_EQ(call.context1, 11u);
    EXPECT_EQ(call.context2, 22u);
    // The frame is lent with its own size, three bytes including the carriage return.
    EXPECT_EQ(call.dataSize, 3u);
    EXPECT_EQ(library.requestBytes(3), bytesOf("AB\r"));
}

// An answer param of 0 lets the user's bytes go; 1 drops them, so the second request leaves
// neither a record nor a write.
TEST_F(ExtensionHostTest, SendRequestLetsTheBytesGoOrDropsThem)
{
    run({reply(0, 0), reply(0, 1)});
    ASSERT_FALSE(host.onSendRequest(bytesOf("AB")));
    EXPECT_EQ(callAfterStart(0).request.code, QM_EVENT_SEND_REQUEST);
    // kStartCalls is the index of the first call after start, here the send request.
    EXPECT_EQ(library.requestBytes(kStartCalls), bytesOf("AB"));
    // The send record shows the bytes as hex pairs, 41 42 for "AB".
    EXPECT_EQ(port.recordLines(), (std::vector<std::string>{"send 41 42"}));
    EXPECT_EQ(port.writes(), (std::vector<ByteBuffer>{bytesOf("AB")}));
    EXPECT_EQ(port.records()[0].port, 1);
    // clear empties the port's records and writes so the second request is judged on its own.
    port.clear();
    ASSERT_FALSE(host.onSendRequest(bytesOf("CD")));
    EXPECT_TRUE(port.records().empty());
    EXPECT_TRUE(port.writes().empty());
}

// The contexts set by the received event's answer (5 and 6) reach the send request that follows,
// while its size is the new data's, 2.
TEST_F(ExtensionHostTest, SendRequestReusesTheRequestBlockAsLastPrepared)
{
    auto received = reply();
    received.keepContext = 0;
    received.context1 = 5;
    received.context2 = 6;
    run({received, reply()});
    ASSERT_FALSE(host.onReceive(bytesOf("frame")));
    ASSERT_FALSE(host.onSendRequest(bytesOf("AB")));
    const auto request = callAfterStart(1).request;
    EXPECT_EQ(request.code, QM_EVENT_SEND_REQUEST);
    EXPECT_EQ(request.context1, 5u);
    EXPECT_EQ(request.context2, 6u);
    EXPECT_EQ(request.dataSize, 2u);
}

// In both cases the user's bytes are dropped and the library's "XY" goes out only through a send
// action, shown as hex 58 59.
TEST(ExtensionHostSendRequest, LibraryBytesReplaceTheUsersBytes)
{
    const struct
    {
        // The port number given to testConfig; the send record must carry it as its port.
        int port;
        std::vector<ScriptedAnswer> answers;
        std::vector<std::string> sendTos;
        std::vector<std::uint32_t> codes;
    } cases[] = {
        // param 1 drops the user's bytes and is the send action's target as well: Port 1.
        {0, {withBytes(reply(QM_ACTION_SEND, 1), "XY")}, {"to1 58 59"}, {QM_EVENT_SEND_REQUEST}},
        // Dropped first, then sent on this very port by the repeated call's answer.
        {1,
         {reply(kBit31, 1), withBytes(reply(QM_ACTION_SEND, QM_TARGET_THIS_PORT), "XY")},
         {"to0 58 59"},
         {QM_EVENT_SEND_REQUEST, kBit31}},
    };
    ScriptedLibrary library;
    for (const auto& c : cases) {
        RecordingPort port;
        ExtensionHost host(port, testConfig(c.port));
        auto answers = c.answers;
        // Type, start and opened answers go in front, so codes from index 3 on are those after
        // start.
        answers.insert(answers.begin(), {typeAnswer(), reply(), reply()});
        library.program(answers);
        ASSERT_FALSE(host.load(library.load()));
        ASSERT_FALSE(host.start({}));
        EXPECT_EQ(host.onSendRequest(bytesOf("user")), std::nullopt);
        EXPECT_TRUE(port.writes().empty());
        EXPECT_TRUE(port.records().empty());
        EXPECT_EQ(port.sendToLines(), c.sendTos);
        const auto codes = library.codes();
        // In the second case the repeated call carries the previous answer's kBit31 as its request
        // code.
        EXPECT_EQ(std::vector<std::uint32_t>(codes.begin() + 3, codes.end()), c.codes);
        EXPECT_EQ(port.sendTos()[0].port, c.port);
    }
}

// An empty editor is lent as size 0 with a null pointer; with param 0 the host records
// StatusSendDataZero in place of writing.
TEST_F(ExtensionHostTest, EmptySendItemIsReportedAndNotWritten)
{
    run({reply(0, 0)});
    ASSERT_FALSE(host.onSendRequest({}));
    EXPECT_EQ(callAfterStart(0).request.dataSize, 0u);
    EXPECT_EQ(callAfterStart(0).request.data, nullptr);
    EXPECT_EQ(port.recordLines(), (std::vector<std::string>{"StatusSendDataZero"}));
    EXPECT_TRUE(port.writes().empty());
}

// The write fails with EIO, so the send record comes before StatusWriteError and the answer's send
// action with "Z" never runs.
TEST_F(ExtensionHostTest, FailedWriteEndsTheConnectionBeforeTheActions)
{
    run({withBytes(reply(QM_ACTION_SEND, 0), "Z")});
    port.failWrites(EIO);
    EXPECT_EQ(host.onSendRequest(bytesOf("A")), ExtensionWriteFailed);
    EXPECT_EQ(port.recordLines(), (std::vector<std::string>{"send 41", "StatusWriteError"}));
    // The write error record carries the errno the port was told to fail with.
    EXPECT_EQ(port.records()[1].error, EIO);
    EXPECT_TRUE(port.sendTos().empty());
}

} // namespace
} // namespace quellmar::test
