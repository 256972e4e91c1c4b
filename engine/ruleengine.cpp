#include "engine/ruleengine.h"

#include <algorithm>

namespace quellmar {

RuleEngine::RuleEngine(const std::vector<ReplyRule>& rules) : m_hits(rules.size(), 0)
{
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ReplyRule& rule = rules[i];
        m_names.push_back(rule.name.isEmpty() ? "#" + ByteBuffer::number(qulonglong(i + 1))
                                              : rule.name);
        if (!rule.enabled) continue;
        auto match = MatchPattern::parse(rule.match);
        if (!match) continue;
        auto reply = ReplyPattern::parse(rule.reply, match->captureCount());
        if (!reply) continue;
        Compiled compiled;
        compiled.index = int(i);
        compiled.match = std::move(*match);
        compiled.reply = std::move(*reply);
        if (compiled.reply.isFixed()) compiled.fixedReply = compiled.reply.build({}, {});
        compiled.how = RuleMatchHow(rule.how);
        compiled.target = rule.target;
        compiled.delay = std::chrono::milliseconds(std::max(rule.delayMs, 0));
        compiled.trigger = rule.trigger;
        compiled.perSecond = std::size_t(std::max(rule.perSecond, 1));
        m_rules.push_back(std::move(compiled));
    }
}

bool RuleEngine::triggerAllows(Compiled& rule, Clock::time_point now)
{
    switch (rule.trigger) {
    case RuleOncePerConnection:
        if (rule.answered) return false;
        rule.answered = true;
        return true;
    case RuleRateLimited:
        // At most perSecond answers in any second: the window slides with every record.
        while (!rule.answers.empty() && now - rule.answers.front() >= std::chrono::seconds(1))
            rule.answers.pop_front();
        if (rule.answers.size() >= rule.perSecond) return false;
        rule.answers.push_back(now);
        return true;
    default:
        return true;
    }
}

bool RuleEngine::mayMatch(const Compiled& rule, const ByteBuffer& record, bool& pairsNoted)
{
    const std::vector<std::uint16_t>& needed = rule.match.requiredPairs();
    if (record.size() < kPairTestSize || needed.empty()) return true;
    if (!pairsNoted) {
        m_pairs.fill(0);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.constData());
        for (qsizetype i = 0; i + 1 < record.size(); ++i) {
            const unsigned pair = unsigned(bytes[i]) << 8 | bytes[i + 1];
            m_pairs[pair >> 6] |= std::uint64_t(1) << (pair & 63);
        }
        pairsNoted = true;
    }
    return std::all_of(needed.begin(), needed.end(), [this](std::uint16_t pair) {
        return (m_pairs[pair >> 6] >> (pair & 63)) & 1;
    });
}

RuleEngine::Outcome RuleEngine::answer(const ByteBuffer& record, int subId, Clock::time_point now,
                                       Reply& reply)
{
    bool pairsNoted = false;
    for (Compiled& rule : m_rules) {
        if (!mayMatch(rule, record, pairsNoted)) continue;
        if (!rule.match.matches(record, rule.how, m_captures)) continue;
        if (!triggerAllows(rule, now)) return Outcome::HeldBack;
        ++m_hits[std::size_t(rule.index)];
        reply.rule = rule.index;
        reply.name = m_names[std::size_t(rule.index)];
        reply.bytes = rule.reply.isFixed() ? rule.fixedReply : rule.reply.build(record, m_captures);
        reply.target = rule.target;
        reply.subId = subId;
        reply.due = now + rule.delay;
        return Outcome::Answered;
    }
    return Outcome::NoMatch;
}

void RuleEngine::schedule(Reply reply)
{
    const auto later = std::upper_bound(
        m_waiting.begin(), m_waiting.end(), reply.due,
        [](Clock::time_point due, const Reply& waiting) { return due < waiting.due; });
    m_waiting.insert(later, std::move(reply));
}

std::optional<RuleEngine::Clock::time_point> RuleEngine::nextDue() const
{
    if (m_waiting.empty()) return std::nullopt;
    return m_waiting.front().due;
}

std::optional<RuleEngine::Reply> RuleEngine::takeDue(Clock::time_point now)
{
    if (m_waiting.empty() || m_waiting.front().due > now) return std::nullopt;
    Reply reply = std::move(m_waiting.front());
    m_waiting.pop_front();
    return reply;
}

} // namespace quellmar
