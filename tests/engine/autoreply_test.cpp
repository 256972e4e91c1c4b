// The automatic reply and send-to requests: what the answer is and which connections get it.

#include "editor/randomarea.h"
#include "engine/autoreply.h"
#include "engine/framing.h"
#include "engine/ruleengine.h"
#include "log/statuscodes.h"
#include "support/portharness.h"
#include "support/waituntil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quellmar::test {
namespace {

// Each reply kind gets the same five received bytes and two editor bytes. Kinds other than the
// three named ones give no answer at all (nullopt), not an empty one.
TEST(AutoReply, AnswerByKind)
{
    // Five bytes, so the repeated-byte kind must answer with five copies of the given byte: 0x06
    // becomes 0606060606.
    const ByteBuffer received = hex("0102030405");
    // Its length differs from the received bytes, so the editor-data case cannot pass by echoing.
    const ByteBuffer editor = hex("aabb");
    const struct
    {
        int kind;
        // std::nullopt stands for no answer and is distinct from an empty buffer.
        std::optional<ByteBuffer> answer;
    } cases[] = {
        {ReplyEditorData, hex("aabb")},
        {ReplyEcho, hex("0102030405")},
        {ReplyRepeatedByte, hex("0606060606")},
        {3, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildAutoReply(c.kind, 0x06, received, editor), c.answer) << c.kind;
    // With nothing received, the repeated-byte answer is an empty buffer, still a value and not
    // nullopt, since its length follows the received length.
    EXPECT_EQ(buildAutoReply(ReplyRepeatedByte, 0x06, ByteBuffer(), editor), ByteBuffer());
}

// A request carries a port and subId, and a channel is judged by its own port and subId. The
// receiving-port target needs both to match, so a differing subId alone deselects. The Port 1 and
// Port 2 targets pick channel port 0 or 1 whichever port sent and whatever the channel's subId. An
// unknown target selects nothing.
TEST(AutoReply, TargetsSelectChannels)
{
    const struct
    {
        int target, port, subId, channelPort, channelSubId;
        bool selected;
    } cases[] = {
        {ReplyToReceivingPort, 0, 0, 0, 0, true},
        {ReplyToReceivingPort, 0, 0, 1, 0, false},
        {ReplyToReceivingPort, 1, 0, 1, 0, true},
        {ReplyToReceivingPort, 0, 2, 0, 0, false},
        {ReplyToPort1, 1, 0, 0, 0, true},
        {ReplyToPort1, 0, 0, 1, 0, false},
        {ReplyToPort2, 0, 0, 1, 3, true},
        {ReplyToPort2, 1, 0, 0, 0, false},
        {3, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channelMatchesTarget(c.target, c.port, c.subId, c.channelPort, c.channelSubId),
                  c.selected)
            << c.target << " " << c.port << " " << c.channelPort;
}

// A generator that marks its work: every byte becomes 0xee; counts its preparations.
class MarkingRewriter : public RandomRewriter
{
public:
    // Stores what the router passes when the port starts, so a test can check that the areas and
    // the period reached the generator.
    void Prepare(const ByteBuffer& areas, std::chrono::seconds period) override
    {
        prepared = areas;
        preparedPeriod = period;
    }
    // Keeps the length and makes each byte 0xee, so editor data aabb goes out as eeee and a
    // rewritten send is told apart from a plain one.
    ByteBuffer Apply(const ByteBuffer& data) override { return ByteBuffer(data.size(), '\xee'); }

    ByteBuffer prepared;
    // No Prepare call in these tests passes -1, so this value shows whether Prepare ran.
    std::chrono::seconds preparedPeriod{-1};
};

// Fixture for one router over two pseudo-terminals; tests with several cases reassign both ptys
// before each run, so no bytes of an earlier case are left to read.
class Replies : public PortTest
{
protected:
    // Port 1 on pty1 and, when `bothRun`, Port 2 on pty2; Port 1's settings by `adjust`.
    void run(bool bothRun, const std::function<void(PortSettings&)>& adjust)
    {
        ASSERT_TRUE(pty1.ok() && pty2.ok());
        // Port 1 (index 0) opens pty1's slave and Port 2 opens pty2's; only Port 1's settings are
        // adjusted.
        auto set = makeSet(pty1.slavePath(), pty2.slavePath());
        adjust(set->ports[0]);
        startRouter(set);
        // Installed before the port starts, because the generator is prepared at start; installing
        // another later needs a stop and a restart, as the editor-generator test does.
        router->setRandomRewriter(0, rewriter);
        // The editor data that the editor-data kind and plain sends use.
        router->sendData().setData(hex("aabb"));
        ASSERT_TRUE(startAndWaitReady(0));
        if (bothRun) {
            // Port 2 starts only on request, so a case can check that answers aimed at a stopped
            // port go nowhere.
            ASSERT_TRUE(startAndWaitReady(1));
        }
    }

    Pty pty1, pty2;
    std::shared_ptr<MarkingRewriter> rewriter = std::make_shared<MarkingRewriter>();
};

// Every case writes 0102030405 into Port 1 and checks exactly what each device receives; targets
// are the plain numbers the case names spell out, and the random-area case shows the rewriter is
// applied to editor-data answers.
TEST_F(Replies, ReceivedFramesAreAnsweredByKindAndTarget)
{
    const struct
    {
        const char* name;
        int kind, target;
        bool randomArea, bothRun;
        std::string atPort1, atPort2; // hex the device at each port receives
    } cases[] = {
        {"repeated byte to the receiving port", ReplyRepeatedByte, 0, false, false, "0606060606",
         ""},
        {"echo to the receiving port", ReplyEcho, 0, false, true, "0102030405", ""},
        {"editor data", ReplyEditorData, 0, false, false, "aabb", ""},
        {"editor data with random areas", ReplyEditorData, 0, true, false, "eeee", ""},
        {"echo to all of Port 2", ReplyEcho, 2, false, true, "", "0102030405"},
        {"echo to all of Port 1", ReplyEcho, 1, false, true, "0102030405", ""},
        {"Port 2 does not run: nothing is sent", ReplyEcho, 2, false, false, "", ""},
    };
    for (const auto& c : cases) {
        pty1 = Pty();
        pty2 = Pty();
        run(c.bothRun, [&](PortSettings& p) {
            p.replyOnReceive = 1;
            p.replyKind = c.kind;
            p.replyTarget = c.target;
            p.replyByte = 0x06;
            p.randomArea = c.randomArea ? 1 : 0;
        });
        // Journal entries before this index belong to earlier cases, so waits and searches start
        // here.
        const std::size_t from = journal.size();
        pty1.write(hex("0102030405"));
        // Waits for Port 1's data entry of kind 2 before the devices are read, so the frame has
        // reached the journal first.
        ASSERT_GE(journal.waitFor([](const Entry& e) { return e.isData(2); }, 5s, from), 0)
            << c.name;
        // Reads half the hex length in bytes; an empty expectation reads zero bytes and compares
        // with an empty buffer.
        EXPECT_EQ(pty1.read(std::size_t(c.atPort1.size() / 2), 3s), hex(c.atPort1)) << c.name;
        EXPECT_EQ(pty2.read(std::size_t(c.atPort2.size() / 2), 3s), hex(c.atPort2)) << c.name;
        // Catches extra or duplicate answers that the sized reads above would miss.
        EXPECT_TRUE(pty1.readAvailable(100ms).isEmpty() && pty2.readAvailable(100ms).isEmpty())
            << c.name;
        const int sent = journal.count([](const Entry& e) { return e.isData(1); });
        // Data entries of kind 1 are sends: one when any device got bytes, none when the target
        // port was not running.
        EXPECT_EQ(sent, c.atPort1.empty() && c.atPort2.empty() ? 0 : 1) << c.name;
        stopRouter();
    }
}

TEST_F(Replies, TheRecordsOfAnAnswerKeepTheirOrder)
{
    // The reply goes out as soon as it is decided, yet the log tells it as it happened: the
    // received records (and the rule's), then what was sent, then its completion; with two
    // frames in one read, both are received before either answer is sent.
    const std::string done = "StatusSendCompleted";
    // The record a rule named echo leaves before its answer goes out.
    const std::string rule = "StatusRuleReply echo";
    using Texts = std::vector<std::string>;
    const struct
    {
        const char* name;
        bool byRule;
        int target;
        std::string written;
        Texts expected; // the records from the write on, each after its port's number
    } cases[] = {
        {"automatic reply",
         false,
         ReplyToReceivingPort,
         "0102",
         {"1 recv 0102", "1 send 0102", "1 " + done}},
        {"automatic reply, two frames in one read",
         false,
         ReplyToReceivingPort,
         "01020304",
         {"1 recv 0102", "1 recv 0304", "1 send 0102", "1 send 0304", "1 " + done, "1 " + done}},
        {"automatic reply to Port 2",
         false,
         ReplyToPort2,
         "0102",
         {"1 recv 0102", "2 send 0102", "2 " + done}},
        {"rule",
         true,
         ReplyToReceivingPort,
         "0102",
         {"1 recv 0102", "1 " + rule, "1 send 0102", "1 " + done}},
        {"rule, two frames in one read",
         true,
         ReplyToReceivingPort,
         "01020304",
         {"1 recv 0102", "1 " + rule, "1 recv 0304", "1 " + rule, "1 send 0102", "1 send 0304",
          "1 " + done, "1 " + done}},
        {"rule to Port 2",
         true,
         ReplyToPort2,
         "0102",
         {"1 recv 0102", "1 " + rule, "2 send 0102", "2 " + done}},
    };
    for (const auto& c : cases) {
        pty1 = Pty();
        pty2 = Pty();
        run(true, [&](PortSettings& p) {
            // Two-byte frames, so four bytes written at once make two frames and two answers.
            p.frameMode = FrameFixedSize;
            p.frameSize = 2;
            p.replyKind = ReplyEcho;
            // In rule cases the automatic reply is off, so only the rule answers; its "*" match
            // takes every frame, and as the expected sends show, "$0" gives the frame back.
            p.replyOnReceive = c.byRule ? 0 : 1;
            p.replyTarget = c.target;
            if (c.byRule) {
                ReplyRule echo;
                echo.name = "echo";
                echo.match = "*";
                echo.reply = "$0";
                echo.target = c.target;
                p.replyRules = {echo};
            }
        });
        const std::size_t from = journal.size();
        // Each call takes a fresh copy of the journal, since records keep arriving while the test
        // waits; only Record entries of this case count, each prefixed with its port number
        // counted from one.
        const auto records = [&] {
            Texts texts;
            const auto entries = journal.entries();
            for (std::size_t i = from; i < entries.size(); ++i)
                if (entries[i].type == Entry::Record)
                    texts.push_back(std::to_string(entries[i].port + 1) + " " + entries[i].text());
            return texts;
        };
        pty1.write(hex(c.written));
        // Answers to Port 2 reach pty2; the other target here answers on pty1, which also received
        // the frame.
        const Pty& answered = c.target == ReplyToPort2 ? pty2 : pty1;
        // Reads the whole written length, so with two frames both answers must arrive.
        EXPECT_EQ(answered.read(c.written.size() / 2), hex(c.written)) << c.name;
        // Waits only for the count; the exact texts and their order are compared after checking
        // that no stray bytes followed.
        EXPECT_TRUE(waitUntil([&] { return records().size() >= c.expected.size(); })) << c.name;
        EXPECT_TRUE(pty1.readAvailable(50ms).isEmpty() && pty2.readAvailable(50ms).isEmpty())
            << c.name;
        EXPECT_EQ(records(), c.expected) << c.name;
        stopRouter();
    }
}

// Two passes: without replyOnReceive no answer is made while automatic sending goes on; under
// script mode replyOnReceive is set, yet neither a reply nor a send command reaches the device.
TEST_F(Replies, NoAnswerWithoutReplyOnReceiveOrUnderScriptControl)
{
    for (const bool scriptMode : {false, true}) {
        pty1 = Pty();
        pty2 = Pty();
        run(false, [&](PortSettings& p) {
            p.replyOnReceive = scriptMode ? 1 : 0;
            p.replyKind = ReplyEcho;
            p.scriptMode = scriptMode ? 1 : 0;
            // Sends automatically with a period of 20, so in the first pass the device's first
            // bytes must be the editor data aabb, not an echo of 01.
            p.autoSend = 1;
            p.autoSendPeriod = 20;
        });
        pty1.write(hex("01"));
        ASSERT_GE(journal.waitFor([](const Entry& e) { return e.isData(2); }), 0);
        if (scriptMode) {
            // The send command goes to the script: nothing is pushed, nothing sent by itself.
            router->SendPort(0);
            EXPECT_TRUE(pty1.readAvailable(300ms).isEmpty());
            EXPECT_EQ(journal.count([](const Entry& e) { return e.isData(1); }), 0);
        } else {
            EXPECT_EQ(pty1.read(2, 3s), hex("aabb")) << "automatic sending goes on";
        }
        stopRouter();
    }
}

// With disconnectAfterReceive the port ends on receipt, so the echo that replyOnReceive would make
// is never written nor logged as sent.
TEST_F(Replies, DisconnectAfterReceiveEndsBeforeTheAnswerIsSent)
{
    run(false, [](PortSettings& p) {
        p.replyOnReceive = 1;
        p.replyKind = ReplyEcho;
        p.disconnectAfterReceive = 1;
    });
    const std::size_t from = journal.size();
    pty1.write(hex("0102"));
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, from), 0);
    EXPECT_TRUE(pty1.readAvailable().isEmpty());
    EXPECT_EQ(journal.count([](const Entry& e) { return e.isData(1); }), 0);
}

TEST_F(Replies, BytesDeliveredAsTheConnectionEndsAreNotAnswered)
{
    // Bytes waiting for their line end become a record when the connection ends; the
    // connection is gone before an answer could be written, so none is.
    for (const bool byStop : {true, false}) { // else the receive check ends the connection
        pty1 = Pty();
        pty2 = Pty();
        run(false, [&](PortSettings& p) {
            p.frameMode = FrameDelimiter;
            p.frameChars = hex("0d");
            p.replyOnReceive = 1;
            p.replyKind = ReplyEcho;
            // In the first pass the test stops the port itself; in the second, idleDisconnect ends
            // it after the idle period while the frame is still unfinished.
            p.idleDisconnect = byStop ? 0 : 1;
            p.idlePeriod = 200;
        });
        const std::size_t from = journal.size();
        pty1.write(hex("4142"));
        // No 0d was written, so 4142 waits as pending bytes until the connection ends.
        ASSERT_GE(journal.waitFor([](const Entry& e) { return e.isLine(LinePending); }, 5s, from),
                  0)
            << byStop;
        if (byStop) router->StopPort(0);
        ASSERT_GE(journal.waitForState(0, StateEnded, 5s, from), 0) << byStop;
        // A zero wait: the receive entry must already be in the journal once the port has ended.
        EXPECT_GE(journal.waitFor([](const Entry& e) { return e.isData(2); }, 0ms, from), 0)
            << byStop;
        EXPECT_TRUE(pty1.readAvailable(100ms).isEmpty()) << byStop;
        EXPECT_EQ(journal.count([](const Entry& e) { return e.isData(1); }), 0) << byStop;
        stopRouter();
    }
}

// One setup serves all cases with both ports running; each request names the port it came from and
// a target, and 11 must reach only the channels that target selects, with nothing for the unknown
// target 7.
TEST_F(Replies, SendToRequestsReachTheSelectedChannels)
{
    run(true, [](PortSettings&) {});
    const struct
    {
        int port, target;
        std::string atPort1, atPort2;
    } cases[] = {
        {0, ReplyToReceivingPort, "11", ""},
        {1, ReplyToReceivingPort, "", "11"},
        {1, ReplyToPort1, "11", ""},
        {0, ReplyToPort2, "", "11"},
        {0, 7, "", ""},
    };
    for (const auto& c : cases) {
        LogRecord request;
        request.port = c.port;
        request.target = c.target;
        request.data = hex("11");
        router->sendTo(request);
        EXPECT_EQ(pty1.read(c.atPort1.size() / 2, 3s), hex(c.atPort1)) << c.port << c.target;
        EXPECT_EQ(pty2.read(c.atPort2.size() / 2, 3s), hex(c.atPort2)) << c.port << c.target;
        EXPECT_TRUE(pty1.readAvailable(100ms).isEmpty() && pty2.readAvailable(100ms).isEmpty());
    }
}

// Prepare sees the area bytes and the period as seconds; with randomPerSend 0 a send still goes
// through the rewriter, so aabb goes out as eeee.
TEST_F(Replies, StartPreparesTheRandomAreasAndSendRewritesThem)
{
    run(false, [](PortSettings& p) {
        p.randomArea = 1;
        p.randomAreas = hex("00112233");
        p.randomPerSend = 0;
        p.randomPeriod = 7;
    });
    EXPECT_EQ(rewriter->prepared, hex("00112233"));
    EXPECT_EQ(rewriter->preparedPeriod, std::chrono::seconds(7));
    router->SendPort(0);
    EXPECT_EQ(pty1.read(2), hex("eeee"));
}

TEST_F(Replies, TheEditorsGeneratorWritesTheRandomAreas)
{
    // An area over offsets 1 and 2 whose minimum and maximum are both 0x7f, so the generated value
    // is fixed: 00000000 becomes 007f7f00, which shows the end offset is included.
    RandomArea area;
    area.start = 1;
    area.end = 2;
    area.type = RandomByte;
    area.unsignedMin = area.unsignedMax = 0x7f;
    run(false, [&](PortSettings& p) {
        p.randomArea = 1;
        p.randomPerSend = 1;
        p.randomAreas = encodeRandomAreas({area});
    });
    // The generator is prepared at the start: start again with the editor's generator.
    router->StopPort(0);
    ASSERT_GE(journal.waitForState(0, StateEnded), 0);
    router->setRandomRewriter(0, std::make_shared<GeneratorRewriter<RandomAreaGenerator>>());
    ASSERT_TRUE(startAndWaitReady(0));
    // Set after the restart; four bytes, so the bytes on either side of the area stay 00.
    router->sendData().setData(hex("00000000"));
    router->SendPort(0);
    EXPECT_EQ(pty1.read(4), hex("007f7f00"));
}

// Rules are tried before the automatic reply. Each text either hits a rule, whose answer and name
// are checked, or falls through to the repeated byte 0x15, once per received byte, so XYZ gets
// three.
TEST_F(Replies, RulesAnswerFirstAndTheAutomaticReplyTakesWhatNoRuleTook)
{
    run(true, [](PortSettings& p) {
        p.replyOnReceive = 1;
        p.replyKind = ReplyRepeatedByte;
        p.replyByte = 0x15;
        ReplyRule at;
        at.name = "at";
        at.match = "\"AT\\r\"";
        at.reply = "\"OK\\r\\n\"";
        ReplyRule gmr;
        gmr.name = "gmr";
        gmr.match = "\"AT+GMR\\r\"";
        gmr.reply = "\"1.0\\r\\n\"";
        ReplyRule other;
        other.name = "to port 2";
        other.match = "50 ??";
        other.reply = "\"P\" $1";
        other.target = ReplyToPort2;
        ReplyRule slow; // answered from the loop's wait once its delay is over
        slow.name = "slow";
        slow.match = "\"D\"";
        slow.reply = "\"E\"";
        slow.delayMs = 30;
        p.replyRules = {at, gmr, other, slow};
    });
    const struct
    {
        const char* received;
        const char* rule; // nullptr: the automatic reply answers
        ByteBuffer atPort1, atPort2;
    } cases[] = {
        {"AT\r", "at", "OK\r\n", ""},  {"AT+GMR\r", "gmr", "1.0\r\n", ""},
        {"P7", "to port 2", "", "P7"}, {"XYZ", nullptr, "\x15\x15\x15", ""},
        {"D", "slow", "E", ""},        {"AT\r", "at", "OK\r\n", ""},
    };
    for (const auto& c : cases) {
        const std::size_t from = journal.size();
        pty1.write(ByteBuffer(c.received));
        EXPECT_EQ(pty1.read(std::size_t(c.atPort1.size()), 3s), c.atPort1) << c.received;
        EXPECT_EQ(pty2.read(std::size_t(c.atPort2.size()), 3s), c.atPort2) << c.received;
        // Index of the first send entry after the write; it ends the search for the rule's record.
        const int sent = journal.waitFor([](const Entry& e) { return e.isData(1); }, 3s, from);
        ASSERT_GE(sent, 0) << c.received;
        // A rule's reply follows the record that names the rule.
        const auto entries = journal.entries();
        const auto named =
            std::find_if(entries.begin() + std::ptrdiff_t(from), entries.begin() + sent,
                         [](const Entry& e) { return e.isCode(StatusRuleReply); });
        if (c.rule) {
            ASSERT_NE(named, entries.begin() + sent) << c.received;
            // The stored name carries a terminating zero byte.
            EXPECT_EQ(named->record.data, ByteBuffer(c.rule) + '\0');
        } else {
            EXPECT_EQ(named, entries.begin() + sent) << c.received;
        }
    }
    // The counts follow within the report interval.
    const std::vector<std::uint64_t> expected{2, 1, 1, 1};
    EXPECT_TRUE(waitUntil([&] { return router->ruleHits(0) == expected; }))
        << router->ruleHits(0).size();
    EXPECT_TRUE(pty1.readAvailable(100ms).isEmpty() && pty2.readAvailable(100ms).isEmpty());

    // A new start counts from zero.
    router->StopPort(0);
    ASSERT_GE(journal.waitForState(0, StateEnded), 0);
    // After the stop the counts still hold one entry per rule; the restart then sets each to zero.
    EXPECT_EQ(router->ruleHits(0).size(), 4u);
    ASSERT_TRUE(startAndWaitReady(0));
    EXPECT_EQ(router->ruleHits(0), (std::vector<std::uint64_t>{0, 0, 0, 0}));
}

// Answers that wait for their delay fill a bounded queue: the ones past it are dropped, each
// told in the log with the rule's name and the count so far; the records received stay.
TEST_F(Replies, DelayedRuleAnswersPastTheQueueAreDroppedAndLogged)
{
    // One-byte frames, so each x is a frame the "*" rule answers; the one-hour delay keeps every
    // answer waiting for the whole test.
    run(false, [](PortSettings& p) {
        p.frameMode = FrameFixedSize;
        p.frameSize = 1;
        ReplyRule later;
        later.name = "later";
        later.match = "*";
        later.reply = "\"late\"";
        later.delayMs = 3600000;
        p.replyRules = {later};
    });
    // Two more frames than the queue holds, so exactly two answers are dropped.
    const std::size_t frames = RuleEngine::kMaxWaitingReplies + 2;
    const std::size_t from = journal.size();
    pty1.write(ByteBuffer(qsizetype(frames), 'x'));
    ASSERT_GE(journal.waitFor(
                  [](const Entry& e) {
                      // The second drop names the rule and the running total; the data ends with a
                      // zero byte.
                      return e.isCode(StatusRuleReplyDropped) &&
                             e.record.data == ByteBuffer("later, 2 dropped") + '\0';
                  },
                  20s, from),
              0);
    const auto entries = journal.entries();
    std::size_t received = 0;
    std::vector<std::size_t> droppedAfter; // the records received before each drop
    for (std::size_t i = from; i < entries.size(); ++i) {
        if (entries[i].isData(KindReceive)) ++received;
        if (entries[i].isCode(StatusRuleReplyDropped)) droppedAfter.push_back(received);
    }
    EXPECT_EQ(received, frames);
    // The first drop follows receipt of frame kMaxWaitingReplies + 1, the second follows the last
    // frame; every frame is still logged as received.
    EXPECT_EQ(droppedAfter, (std::vector<std::size_t>{frames - 1, frames}));
    EXPECT_TRUE(pty1.readAvailable(50ms).isEmpty()) << "nothing is due yet";
}

// Under script mode the rule neither answers nor is counted: ruleHits stays empty, whereas a
// normal start yields one zero per rule.
TEST_F(Replies, RulesDoNotApplyUnderScriptControl)
{
    run(false, [](PortSettings& p) {
        p.scriptMode = 1;
        ReplyRule any;
        any.match = "*";
        any.reply = "06";
        p.replyRules = {any};
    });
    pty1.write(hex("01"));
    ASSERT_GE(journal.waitFor([](const Entry& e) { return e.isData(2); }), 0);
    EXPECT_TRUE(pty1.readAvailable(300ms).isEmpty());
    EXPECT_TRUE(router->ruleHits(0).empty());
}

} // namespace
} // namespace quellmar::test
