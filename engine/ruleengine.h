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

    // Rules that are disabled or whose patterns do not parse never match (a set file with such a
    // pattern is refused when it is read, so only a set made in code can hold one).
    explicit RuleEngine(const std::vector<ReplyRule>& rules);

    // Whether any rule can match at all.
    bool isActive() const { return !m_rules.empty(); }

    // The rules' decision on a record received at `now`. Answered: `reply` holds the answer,
    // due `delayMs` after `now`, and the rule's hit count has grown.
    Outcome answer(const ByteBuffer& record, int subId, Clock::time_point now, Reply& reply);

    // One count a rule, in the list's order; a count is the number of answers the rule made.
    const std::vector<std::uint64_t>& hits() const { return m_hits; }

    // Delayed answers, kept in the order they fall due (equal times in the order scheduled).
    void schedule(Reply reply);
    std::optional<Clock::time_point> nextDue() const;
    // Removes and returns the earliest answer due at `now`, if any.
    std::optional<Reply> takeDue(Clock::time_point now);

private:
    struct Compiled
    {
        int index = 0;
        MatchPattern match;
        ReplyPattern reply;
        ByteBuffer fixedReply; // built once when the reply uses no capture
        RuleMatchHow how = RuleEquals;
        int target = 0;
        std::chrono::milliseconds delay{0};
        int trigger = RuleEveryTime;
        std::size_t perSecond = 1;
        bool answered = false;                 // once per connection: it has answered
        std::deque<Clock::time_point> answers; // rate limit: its answers of the last second
    };

    bool triggerAllows(Compiled& rule, Clock::time_point now);
    // Whether the record (its pairs noted in m_pairs once per record) can hold the rule's
    // pattern at all.
    bool mayMatch(const Compiled& rule, const ByteBuffer& record, bool& pairsNoted);

    // Records from this size on are first tested against the pairs of bytes the pattern needs:
    // one pass over the record instead of a search for each rule.
    static constexpr qsizetype kPairTestSize = 128;

    std::vector<Compiled> m_rules;
    std::vector<ByteBuffer> m_names;
    std::vector<std::uint64_t> m_hits;
    std::vector<Capture> m_captures;                 // reused for every record
    std::array<std::uint64_t, 65536 / 64> m_pairs{}; // the byte pairs of the current record
    std::deque<Reply> m_waiting;
};

} // namespace quellmar
