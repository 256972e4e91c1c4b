/*
 * Compiles a port's reply rules once, then decides each received record by trying the rules in
 * list order through a byte precheck, a four-byte quad test and the full match; the first match's
 * trigger settles the outcome. The quad test keeps per-record state that answer resets before any
 * rule reads it. Delayed answers wait in m_waiting sorted by due time: schedule adds them, and
 * nextDue and takeDue read and remove them from the front.
 */
#include "engine/ruleengine.h"

#include "settings/replyrules.h"

#include <algorithm>
#include <cstring>

namespace quellmar {

// m_hits and m_names get one entry for every rule in the list, skipped ones included, so
// Reply::rule and hits() index the caller's list, not m_rules.
RuleEngine::RuleEngine(const std::vector<ReplyRule>& rules) : m_hits(rules.size(), 0)
{
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ReplyRule& rule = rules[i];
        // An unnamed rule is named by its 1-based position: the third rule in the list becomes
        // "#3".
        m_names.push_back(rule.name.isEmpty() ? "#" + ByteBuffer::number(qulonglong(i + 1))
                                              : rule.name);
        // A rule with a value out of range would act as another (how 7 as "contains") or send
        // nowhere (target 9): like one whose pattern does not parse, it never matches.
        if (!rule.enabled || replyRuleFault(rule)) continue;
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
        compiled.precheck = compiled.match.precheck(compiled.how);
        compiled.target = rule.target;
        // A negative delay becomes 0, and a perSecond below 1 becomes 1, so a rate-limited rule
        // can still answer once a second.
        compiled.delay = std::chrono::milliseconds(std::max(rule.delayMs, 0));
        compiled.trigger = rule.trigger;
        compiled.perSecond = std::size_t(std::max(rule.perSecond, 1));
        m_rules.push_back(std::move(compiled));
    }
    // Rules that need the same quad share one m_distinctQuads entry. A known quad gives its
    // position; an unknown one gives the current size, which the push_back then fills.
    for (Compiled& rule : m_rules) {
        if (!searches(rule)) continue;
        const std::uint32_t quad = *rule.match.requiredQuad();
        const auto known = std::find(m_distinctQuads.begin(), m_distinctQuads.end(), quad);
        rule.quadIndex = int(known - m_distinctQuads.begin());
        if (known == m_distinctQuads.end()) m_distinctQuads.push_back(quad);
    }
    m_quadFound.assign(m_distinctQuads.size(), -1);
    // Up to kFewQuads distinct quads, m_quadBuckets stays empty and mayMatch uses memmem. Beyond
    // that, a 65536-bit set is built: quadBucket keeps the top 16 bits of the product, bucket >> 6
    // picks one of 1024 words, and bucket & 63 picks the bit.
    if (m_distinctQuads.size() <= kFewQuads) return;
    m_quadBuckets.assign((std::size_t(1) << 16) / 64, 0);
    for (const std::uint32_t quad : m_distinctQuads) {
        const std::uint32_t bucket = quadBucket(quad);
        m_quadBuckets[bucket >> 6] |= std::uint64_t(1) << (bucket & 63);
    }
}

bool RuleEngine::triggerAllows(Compiled& rule, Clock::time_point now)
{
    switch (rule.trigger) {
    case RuleOncePerConnection:
        if (rule.answered) return false;
        rule.answered = true;
        return true;
    // Times a second or more old leave the front first. With perSecond 2 and answers at 0 and 400
    // ms, a match at 900 ms is refused and not recorded; one at 1000 ms drops the 0 ms entry and
    // is allowed.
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

bool RuleEngine::mayMatch(const Compiled& rule, const ByteBuffer& record)
{
    if (record.size() < kQuadTestSize || rule.quadIndex < 0) return true;
    const std::uint32_t quad = m_distinctQuads[std::size_t(rule.quadIndex)];
    if (m_quadBuckets.empty()) {
        std::int8_t& found = m_quadFound[std::size_t(rule.quadIndex)];
        if (found < 0) {
            // The needle puts the quad's high byte first, the order in which noteQuads rolls its
            // value. The result is cached, so each distinct quad is searched at most once per
            // record.
            const char needle[4] = {char(quad >> 24), char(quad >> 16), char(quad >> 8),
                                    char(quad)};
            found = ::memmem(record.constData(), std::size_t(record.size()), needle, 4) ? 1 : 0;
        }
        return found != 0;
    }
    if (!m_quadsNoted) noteQuads(record);
    if (m_quadTestGivenUp) return true;
    const std::uint32_t bucket = quadBucket(quad);
    // Different quads can share a bucket, so a hit may still fail the full match; a miss is
    // certain unless the test was given up.
    return std::find(m_bucketsMet.begin(), m_bucketsMet.end(), bucket) != m_bucketsMet.end();
}

void RuleEngine::noteQuads(const ByteBuffer& record)
{
    m_quadsNoted = true;
    m_quadTestGivenUp = false;
    m_bucketsMet.clear();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.constData());
    std::uint32_t quad = 0;
    // quad holds the last four bytes read, and is a full window from the fourth byte on. Only
    // buckets some rule needs are kept, each once; a 65th distinct one gives up the test for this
    // record.
    for (qsizetype i = 0; i < record.size(); ++i) {
        quad = quad << 8 | bytes[i];
        if (i < 3) continue;
        const std::uint32_t bucket = quadBucket(quad);
        if (!((m_quadBuckets[bucket >> 6] >> (bucket & 63)) & 1)) continue;
        if (std::find(m_bucketsMet.begin(), m_bucketsMet.end(), bucket) != m_bucketsMet.end())
            continue;
        if (m_bucketsMet.size() >= kMostBucketsMet) {
            m_quadTestGivenUp = true;
            return;
        }
        m_bucketsMet.push_back(bucket);
    }
}

RuleEngine::Outcome RuleEngine::answer(const ByteBuffer& record, int subId, Clock::time_point now,
                                       Reply& reply)
{
    m_quadsNoted = false;
    std::fill(m_quadFound.begin(), m_quadFound.end(), std::int8_t(-1));
    const auto size = std::size_t(record.size());
    for (Compiled& rule : m_rules) {
        if (!rule.precheck.admits(record.constData(), size)) continue;
        if (!mayMatch(rule, record)) continue;
        if (!rule.match.matches(record, rule.how, m_captures)) continue;
        // The first matching rule decides even when its trigger refuses: the record is held back
        // and no later rule is tried.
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

bool RuleEngine::schedule(Reply reply)
{
    // The size test is a subtraction, so adding the reply's size cannot overflow; a dropped reply
    // adds nothing.
    if (m_waiting.size() >= kMaxWaitingReplies ||
        reply.bytes.size() > kMaxWaitingReplyBytes - m_waitingBytes) {
        ++m_dropped;
        return false;
    }
    m_waitingBytes += reply.bytes.size();
    // The reply goes after every reply with an equal due time: with dues 5, 7, 7, a new 7 lands
    // last.
    const auto later = std::upper_bound(
        m_waiting.begin(), m_waiting.end(), reply.due,
        [](Clock::time_point due, const Reply& waiting) { return due < waiting.due; });
    m_waiting.insert(later, std::move(reply));
    return true;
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
    m_waitingBytes -= reply.bytes.size();
    return reply;
}

} // namespace quellmar
