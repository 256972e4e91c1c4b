// The reply rules of a port on their own clock: the first enabled matching rule decides, its
// trigger lets it answer every time, once per connection or at most N times in any second,
// and an answer with a delay waits until it is due.

#include "engine/autoreply.h"
#include "engine/ruleengine.h"

#include <gtest/gtest.h>

namespace quellmar {
namespace {

using namespace std::chrono_literals;
using Clock = RuleEngine::Clock;
using Outcome = RuleEngine::Outcome;

// Builds a rule from its name, its match and reply patterns and its match mode; every other field
// keeps ReplyRule's default, and the mode defaults to RuleEquals.
ReplyRule rule(const char* name, const char* match, const char* reply, int how = RuleEquals)
{
    ReplyRule r;
    r.name = name;
    r.match = match;
    r.reply = reply;
    r.how = how;
    return r;
}

TEST(RuleEngine, TheFirstEnabledMatchingRuleAnswers)
{
    std::vector<ReplyRule> rules = {
        rule("off", "\"AT\\r\"", "\"no\""),
        rule("at", "\"AT\\r\"", "\"OK\\r\\n\""),
        rule("gmr", "\"AT+GMR\\r\"", "\"v1\\r\\n\""),
        rule("", "* 0D", "\"ERROR\\r\\n\""),
        rule("broken", "0", "00"),
        rule("ack", "02 ?? *", "06 $1", RuleStartsWith),
    };
    // enabled 0 takes rule 0 out, so "AT\r" falls through to rule 1 even though rule 0 matches it
    // too.
    rules[0].enabled = 0;
    // The target is carried into the reply, as the check on reply.target below shows.
    rules[2].target = ReplyToPort2;
    RuleEngine engine(rules);
    // One fixed time for every answer: none of these rules has a trigger or a delay that reads the
    // clock.
    const Clock::time_point now{};
    const struct
    {
        const char* record;
        Outcome outcome;
        int rule;
        const char* reply;
    } cases[] = {
        {"AT\r", Outcome::Answered, 1, "OK\r\n"},
        {"AT+GMR\r", Outcome::Answered, 2, "v1\r\n"},
        {"ATZ\r", Outcome::Answered, 3, "ERROR\r\n"},
        {"\x02\x07xyz", Outcome::Answered, 5, "\x06\x07"},
        {"AT", Outcome::NoMatch, -1, ""},
        {"0", Outcome::NoMatch, -1, ""},
    };
    for (const auto& c : cases) {
        RuleEngine::Reply reply;
        EXPECT_EQ(engine.answer(ByteBuffer(c.record), 0, now, reply), c.outcome) << c.record;
        if (c.outcome != Outcome::Answered) continue;
        EXPECT_EQ(reply.rule, c.rule) << c.record;
        EXPECT_EQ(reply.bytes, ByteBuffer(c.reply)) << c.record;
    }
    RuleEngine::Reply reply;
    engine.answer("AT+GMR\r", 0, now, reply);
    EXPECT_EQ(reply.target, ReplyToPort2);
    EXPECT_EQ(reply.name, "gmr");
    engine.answer("X\r", 0, now, reply);
    // The unnamed rule sits at index 3, but its name counts from one.
    EXPECT_EQ(reply.name, "#4") << "a rule without a name goes by its number";
    // The loop answered with rules 1, 2, 3 and 5 once each; the two extra calls add one to rules 2
    // and 3, giving 0, 1, 2, 2, 0, 1.
    EXPECT_EQ(engine.hits(), (std::vector<std::uint64_t>{0, 1, 2, 2, 0, 1}));
}

TEST(RuleEngine, LongRecordsAreSearchedOnlyWhenTheyHoldARunThePatternNeeds)
{
    // From 128 bytes on, a rule whose pattern has four plain bytes in a row is tried only when
    // the record holds them; a match still has to be found, and other rules are always tried.
    RuleEngine engine({rule("atz", "\"ATZ\\r\"", "01", RuleContains),
                       rule("masked", "41/F0 \"TZ\\r\\n\"", "02", RuleContains),
                       rule("ends", "?? 0D 0A", "03", RuleEndsWith)});
    // 200 bytes on each side puts every record past the 128-byte mark where the run check starts.
    const ByteBuffer filler(200, 'x');
    const struct
    {
        ByteBuffer record;
        Outcome outcome;
        const char* reply;
    } cases[] = {
        {filler + "ATZ\r" + filler, Outcome::Answered, "\x01"},
        {filler + "ATZ" + filler + "TZ\r", Outcome::NoMatch, ""}, // the run is cut
        {filler + "CTZ\r\n" + filler, Outcome::Answered, "\x02"},
        {filler + "ATZ\n" + filler + "TZ\r\ny", Outcome::NoMatch, ""}, // the run, no match
        {filler + "\r\n", Outcome::Answered, "\x03"},
        {filler, Outcome::NoMatch, ""},
    };
    // "CTZ\r\n" matches because 0x43 masked with F0 equals 0x41 masked with F0. The "ends" rule
    // has no four plain bytes in a row, so it is tried on every record. In the fourth case the run
    // TZ 0D 0A is there, but the byte before it fails the mask and the record ends in 'y'.
    for (const auto& c : cases) {
        RuleEngine::Reply reply;
        EXPECT_EQ(engine.answer(c.record, 0, Clock::time_point{}, reply), c.outcome)
            << c.record.size();
        if (c.outcome == Outcome::Answered) {
            EXPECT_EQ(reply.bytes, ByteBuffer(c.reply));
        }
    }
}

TEST(RuleEngine, ManyLongRunsAreLookedForInOnePass)
{
    // Beyond a few distinct runs, one pass over the record notes them all.
    std::vector<ReplyRule> rules;
    for (int i = 0; i < 12; ++i) {
        const ByteBuffer n = ByteBuffer::number(i);
        // Rule i matches the text RUN followed by i and answers with i as text, so the reply tells
        // which rule answered.
        rules.push_back(
            rule("", "\"RUN" + n + "\"", ByteBuffer("\"" + n + "\"").constData(), RuleContains));
    }
    RuleEngine engine(rules);
    const ByteBuffer filler(300, 'x');
    const struct
    {
        ByteBuffer record;
        Outcome outcome;
        const char* reply;
    } cases[] = {
        {filler + "RUN7" + filler, Outcome::Answered, "7"},
        {filler + "RUN9" + filler + "RUN3", Outcome::Answered, "3"}, // the first rule wins
        {filler + "RUN" + filler + "7", Outcome::NoMatch, ""},
        {filler, Outcome::NoMatch, ""},
    };
    // With RUN9 and then RUN3 in the record, rule 3 answers because rules are tried in order, not
    // by position in the record; RUN and 7 far apart form no run, so nothing answers.
    for (const auto& c : cases) {
        RuleEngine::Reply reply;
        EXPECT_EQ(engine.answer(c.record, 0, Clock::time_point{}, reply), c.outcome)
            << c.record.right(8).constData();
        if (c.outcome == Outcome::Answered) {
            EXPECT_EQ(reply.bytes, ByteBuffer(c.reply));
        }
    }
}

// A rate limit counts only the answers of the last 1000 ms. At two per second, 20 and 999 are held
// back; at 1000 the answer from 0 no longer counts but 10 does, so 1000 answers, 1010 answers (10
// has dropped out too), and 1020 is held back. At one per second, 2199 is held back and 2200
// answers, exactly 1000 ms after 1200.
TEST(RuleEngine, TriggersHoldBackWhatTheyDoNotLetThrough)
{
    const struct
    {
        const char* name;
        int trigger;
        int perSecond;
        std::vector<int> atMs; // when the records arrive
        std::vector<bool> answered;
    } cases[] = {
        {"every time", RuleEveryTime, 1, {0, 0, 1, 2}, {true, true, true, true}},
        {"once per connection", RuleOncePerConnection, 1, {0, 5, 5000}, {true, false, false}},
        {"two per second",
         RuleRateLimited,
         2,
         {0, 10, 20, 999, 1000, 1010, 1020},
         {true, true, false, false, true, true, false}},
        {"one per second, a sliding second",
         RuleRateLimited,
         1,
         {0, 600, 1200, 1700, 2199, 2200},
         {true, false, true, false, false, true}},
    };
    for (const auto& c : cases) {
        ReplyRule limited = rule("limited", "41", "42");
        limited.trigger = c.trigger;
        limited.perSecond = c.perSecond;
        // The fallback matches the same record, so its zero hits show that a held-back record
        // never reaches the next rule.
        RuleEngine engine({limited, rule("fallback", "41", "43")});
        std::uint64_t answers = 0;
        for (std::size_t i = 0; i < c.atMs.size(); ++i) {
            RuleEngine::Reply reply;
            const auto outcome = engine.answer(
                "A", 0, Clock::time_point(std::chrono::milliseconds(c.atMs[i])), reply);
            // A held-back record is taken: neither the next rule nor the automatic reply answers.
            EXPECT_EQ(outcome, c.answered[i] ? Outcome::Answered : Outcome::HeldBack)
                << c.name << " at " << c.atMs[i];
            answers += c.answered[i] ? 1 : 0;
        }
        EXPECT_EQ(engine.hits(), (std::vector<std::uint64_t>{answers, 0})) << c.name;
    }
}

TEST(RuleEngine, DelayedAnswersComeDueInTheirOrder)
{
    ReplyRule slow = rule("slow", "41", "61");
    slow.delayMs = 50;
    ReplyRule quick = rule("quick", "42", "62");
    quick.delayMs = 10;
    RuleEngine engine({slow, quick, rule("now", "43", "63")});
    const Clock::time_point start{};
    RuleEngine::Reply reply;
    ASSERT_EQ(engine.answer("A", 0, start, reply), Outcome::Answered);
    // due is the time of the answer plus delayMs: 0 + 50 ms.
    EXPECT_EQ(reply.due, start + 50ms);
    engine.schedule(reply);
    ASSERT_EQ(engine.answer("B", 0, start + 5ms, reply), Outcome::Answered);
    // "B" falls due at 5 + 10 = 15 ms, before "A" at 50 ms even though it was scheduled later, so
    // the queue is kept in due order.
    engine.schedule(reply);
    ASSERT_EQ(engine.answer("C", 0, start + 6ms, reply), Outcome::Answered);
    EXPECT_EQ(reply.due, start + 6ms) << "no delay: due at once";

    // "C" was never scheduled, so only the two delayed replies wait here.
    EXPECT_EQ(engine.nextDue(), start + 15ms);
    EXPECT_FALSE(engine.takeDue(start + 14ms));
    auto due = engine.takeDue(start + 15ms);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->bytes, "b");
    EXPECT_EQ(engine.nextDue(), start + 50ms);
    EXPECT_FALSE(engine.takeDue(start + 49ms));
    // A reply is taken at any time at or after its due time, here 10 ms late.
    due = engine.takeDue(start + 60ms);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->bytes, "a");
    // The queue is empty, so there is no next due time.
    EXPECT_FALSE(engine.nextDue());
}

// However many answers fall due later, the queue holds at most kMaxWaitingReplies of them and
// kMaxWaitingReplyBytes of replies; an answer past either is dropped and counted, and one that
// falls due makes room again.
TEST(RuleEngine, DelayedAnswersWaitInABoundedQueue)
{
    // In the second case $0 repeats the whole record, so each reply is half of
    // kMaxWaitingReplyBytes and two of them fill the byte budget.
    const struct
    {
        const char* name;
        const char* reply;
        ByteBuffer record;
        std::size_t fitting;
    } cases[] = {
        {"many short replies", "61", "A", RuleEngine::kMaxWaitingReplies},
        {"a few long replies", "$0", ByteBuffer(RuleEngine::kMaxWaitingReplyBytes / 2, 'A'), 2},
    };
    for (const auto& c : cases) {
        ReplyRule slow = rule("slow", "*", c.reply);
        slow.delayMs = 1000;
        RuleEngine engine({slow});
        const Clock::time_point start{};
        RuleEngine::Reply reply;
        for (std::size_t i = 0; i < c.fitting; ++i) {
            ASSERT_EQ(engine.answer(c.record, 0, start, reply), Outcome::Answered) << c.name;
            ASSERT_TRUE(engine.schedule(reply)) << c.name << " " << i;
        }
        // With the queue full, the rule still answers and counts a hit, but schedule refuses the
        // reply and the dropped count goes up by one each time.
        for (int more = 1; more <= 3; ++more) {
            ASSERT_EQ(engine.answer(c.record, 0, start + 1ms, reply), Outcome::Answered);
            EXPECT_FALSE(engine.schedule(reply)) << c.name;
            EXPECT_EQ(engine.droppedReplies(), std::uint64_t(more)) << c.name;
        }
        EXPECT_EQ(engine.waitingReplies(), c.fitting) << c.name;
        // Hits include the three dropped answers: fitting + 3.
        EXPECT_EQ(engine.hits(), std::vector<std::uint64_t>{c.fitting + 3}) << c.name;
        // Taking one due reply frees one place, or half the bytes, which is room for exactly the
        // next answer.
        ASSERT_TRUE(engine.takeDue(start + 1000ms)) << c.name;
        ASSERT_EQ(engine.answer(c.record, 0, start + 2ms, reply), Outcome::Answered);
        EXPECT_TRUE(engine.schedule(reply)) << c.name << ": an answer due makes room";
        // A reply that fits does not reduce the dropped count; it stays at 3.
        EXPECT_EQ(engine.droppedReplies(), 3u) << c.name;
    }
}

} // namespace
} // namespace quellmar
