#pragma once
// The reply rules of one port while its standard loop runs. The rules are compiled once when
// the loop starts; for each received record the first enabled rule that matches decides: it
// answers when its trigger lets it (every time, once per connection, at most N per second),
// and holds the record back otherwise, so that neither a later rule nor the automatic reply
// answers it. Answers with a delay wait here until they are due. The clock is the caller's, so
// triggers and delays are tested without waiting.

#include "platform/types.h"
#include "settings/replypattern.h"
#include "settings/replyrule.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace quellmar {

class RuleEngine
{
public:
    using Clock = std::chrono::steady_clock;

    // An answer of a rule, to be sent at `due`.
    struct Reply
    {
        int rule = 0;     // the rule's index in the port's list
        ByteBuffer name;  // the rule's name, or "#n" (1-based) when it has none
        ByteBuffer bytes; // the reply; empty: the rule answers with nothing
        int target = 0;   // ReplyTarget
        int subId = 0;    // the connection that received the record
        Clock::time_point due;
    };
    enum class Outcome { NoMatch, HeldBack, Answered };

    // Rules that are disabled, hold a value out of range or whose patterns do not parse never
    // match (replyRuleFault; a set file with such a rule is refused when it is read, so only a
    // set made in code can hold one).
    explicit RuleEngine(const std::vector<ReplyRule>& rules);

    // Whether any rule can match at all.
    bool isActive() const { return !m_rules.empty(); }

    // The rules' decision on a record received at `now`. Answered: `reply` holds the answer,
    // due `delayMs` after `now`, and the rule's hit count has grown.
    Outcome answer(const ByteBuffer& record, int subId, Clock::time_point now, Reply& reply);

    // One count a rule, in the list's order; a count is the number of answers the rule made.
    const std::vector<std::uint64_t>& hits() const { return m_hits; }

    // Delayed answers, kept in the order they fall due (equal times in the order scheduled).
    // At most kMaxWaitingReplies wait, holding at most kMaxWaitingReplyBytes of replies: an
    // answer past either is dropped and counted, and schedule returns false.
    bool schedule(Reply reply);
    static constexpr std::size_t kMaxWaitingReplies = 65536;
    static constexpr qsizetype kMaxWaitingReplyBytes = 16 * 1024 * 1024;
    std::size_t waitingReplies() const { return m_waiting.size(); }
    // The delayed answers dropped since the rules were compiled (the connection's start).
    std::uint64_t droppedReplies() const { return m_dropped; }
    // The rule's name as answers carry it.
    const ByteBuffer& ruleName(int rule) const { return m_names[std::size_t(rule)]; }
    std::optional<Clock::time_point> nextDue() const;
    // Removes and returns the earliest answer due at `now`, if any.
    std::optional<Reply> takeDue(Clock::time_point now);

private:
    struct Compiled
    {
        int index = 0;
        MatchPattern match;
        MatchPattern::Precheck precheck;
        ReplyPattern reply;
        ByteBuffer fixedReply; // built once when the reply uses no capture
        RuleMatchHow how = RuleEquals;
        int target = 0;
        std::chrono::milliseconds delay{0};
        int trigger = RuleEveryTime;
        std::size_t perSecond = 1;
        int quadIndex = -1;    // its required run in m_distinctQuads, when the quad test applies
        bool answered = false; // once per connection: it has answered
        std::deque<Clock::time_point> answers; // rate limit: its answers of the last second
    };

    bool triggerAllows(Compiled& rule, Clock::time_point now);
    // Whether the record can hold the rule's pattern at all: a long record is searched once for
    // each four-byte run that the rules need (a few runs), or looked through once for all of
    // them (noteQuads, many runs), instead of searched once a rule.
    bool mayMatch(const Compiled& rule, const ByteBuffer& record);
    void noteQuads(const ByteBuffer& record);
    static std::uint32_t quadBucket(std::uint32_t quad) { return (quad * 2654435761u) >> 16; }
    // Whether the quad test applies to the rule: a pattern laid anywhere in the record, which
    // its search would otherwise look for at every byte.
    static bool searches(const Compiled& rule)
    {
        return rule.how == RuleContains && rule.match.requiredQuad().has_value();
    }

    // Records from this size on take the quad test.
    static constexpr qsizetype kQuadTestSize = 128;
    // More buckets met than this in one record: the test is given up, every rule is tried.
    static constexpr std::size_t kMostBucketsMet = 64;
    // Up to this many distinct runs, each is searched for (memmem) when a rule first asks.
    static constexpr std::size_t kFewQuads = 8;

    std::vector<Compiled> m_rules;
    std::vector<ByteBuffer> m_names;
    std::vector<std::uint64_t> m_hits;
    std::vector<Capture> m_captures; // reused for every record
    // The buckets of the rules' required quads (2^16 bits, made once), and the buckets that the
    // current record met; `m_quadsNoted` false until the record was looked through.
    std::vector<std::uint32_t> m_distinctQuads;
    std::vector<std::int8_t> m_quadFound; // a few runs: -1 not searched yet, 0 absent, 1 found
    std::vector<std::uint64_t> m_quadBuckets;
    std::vector<std::uint32_t> m_bucketsMet;
    bool m_quadsNoted = false;
    bool m_quadTestGivenUp = false;
    std::deque<Reply> m_waiting;
    qsizetype m_waitingBytes = 0; // the sum of the waiting replies' sizes
    std::uint64_t m_dropped = 0;
};

} // namespace quellmar
