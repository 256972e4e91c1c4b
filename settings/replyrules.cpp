/*
 * Encodes and decodes a port's reply-rule list in the set file's binary form, and checks each
 * rule's values and patterns. Both directions walk the same two tables, kIntegers and then kTexts,
 * so the order of their rows is the order of the fields on disk, and moving a row changes the
 * format. Reader steps through the section's bytes and reports where it falls short.
 * decodeReplyRules turns that into messages that name the rule and the field. replyRuleFault
 * checks a rule's integers against the table's ranges and then its patterns through checkRule, and
 * firstReplyRuleFault applies it to each port's rules in turn.
 */
#include "settings/replyrules.h"

#include "platform/codepage.h"
#include "settings/replypattern.h"
#include "settings/replyruleform.h"

#include <array>

namespace quellmar {

namespace {

// These ranges are the ones replyRuleFault enforces and the ones ReplyRuleForm::store clamps
// delayMs and perSecond into.
constexpr std::array<RuleIntegerRow, 6> kIntegers{{
    {"enabled", &ReplyRule::enabled, 0, 1, "0 off, 1 on"},
    {"how", &ReplyRule::how, 0, 3, "0 equals, 1 starts with, 2 contains, 3 ends with"},
    {"target", &ReplyRule::target, 0, 2,
     "0 the receiving port, 1 all connections of Port 1, 2 all connections of Port 2"},
    {"delayMs", &ReplyRule::delayMs, 0, 3600000, "milliseconds before the reply, 0 at once"},
    {"trigger", &ReplyRule::trigger, 0, 2,
     "0 every time, 1 once per connection, 2 at most perSecond a second"},
    {"perSecond", &ReplyRule::perSecond, 1, 10000, "answers a second with trigger 2"},
}};

constexpr std::array<RuleTextRow, 3> kTexts{{
    {"name", &ReplyRule::name},
    {"match", &ReplyRule::match},
    {"reply", &ReplyRule::reply},
}};

// The smallest encoded rule: six integers and three empty texts.
constexpr qsizetype kSmallestRule = 6 * 4 + 3 * 4;

// Reads a rule section, keeping what the next read would need for a message.
class Reader
{
public:
    // Reader keeps a reference to the bytes, so the buffer must outlive it.
    explicit Reader(const ByteBuffer& bytes) : m_bytes(bytes) {}
    std::optional<std::uint32_t> u32()
    {
        // With fewer than four bytes left, nothing is consumed and nullopt tells the caller the
        // section ended inside the value.
        if (left() < 4) return std::nullopt;
        const std::uint32_t value = readLe32(m_bytes.constData() + m_at);
        m_at += 4;
        return value;
    }
    // A text's length and bytes; its length is checked against the bytes there are before
    // anything is taken.
    Result<ByteBuffer, QString> text()
    {
        const auto size = u32();
        if (!size) return endsInside();
        // Both sides are widened to qint64, so a length near 2^32 compares as its true value.
        if (qint64(*size) > qint64(left()))
            return QStringLiteral("a length of %1 runs past the section's end (%2 bytes left)")
                .arg(*size)
                .arg(left());
        ByteBuffer out = m_bytes.mid(m_at, qsizetype(*size));
        m_at += qsizetype(*size);
        return out;
    }
    qsizetype left() const { return m_bytes.size() - m_at; }
    static QString endsInside() { return QStringLiteral("the section ends inside it"); }

private:
    const ByteBuffer& m_bytes;
    qsizetype m_at = 0;
};

} // namespace

ByteBuffer encodeReplyRules(const std::vector<ReplyRule>& rules)
{
    ByteBuffer out;
    appendLe32(out, std::uint32_t(rules.size()));
    for (const ReplyRule& rule : rules) {
        for (const RuleIntegerRow& row : kIntegers)
            appendLe32(out, std::uint32_t(rule.*row.member));
        for (const RuleTextRow& row : kTexts) {
            // Each text is its byte count followed by its raw bytes, with no terminator.
            appendLe32(out, std::uint32_t((rule.*row.member).size()));
            out.append(rule.*row.member);
        }
    }
    return out;
}

Result<std::vector<ReplyRule>, QString> decodeReplyRules(const ByteBuffer& bytes)
{
    const QString list = QStringLiteral("replyRules");
    Reader reader(bytes);
    const auto count = reader.u32();
    if (!count) return list + QStringLiteral(": the section has no count of rules");
    // The count is checked against the bytes there are before anything is allocated for it.
    if (qint64(*count) > reader.left() / kSmallestRule)
        return list + QStringLiteral(": a count of %1 rules needs at least %2 bytes, the section "
                                     "has %3 after it")
                          .arg(*count)
                          .arg(qint64(*count) * kSmallestRule)
                          .arg(reader.left());
    std::vector<ReplyRule> rules(*count);
    for (std::size_t r = 0; r < rules.size(); ++r) {
        ReplyRule& rule = rules[r];
        // A prefix such as "replyRules[1]." that each field's key is appended to.
        const QString path = QStringLiteral("%1[%2].").arg(list).arg(r);
        for (const RuleIntegerRow& row : kIntegers) {
            const auto value = reader.u32();
            if (!value)
                return path + QLatin1String(row.key) + QStringLiteral(": ") + Reader::endsInside();
            // Values are taken as they are; their ranges are left to replyRuleFault.
            rule.*row.member = std::int32_t(*value);
        }
        for (const RuleTextRow& row : kTexts) {
            auto text = reader.text();
            if (!text) return path + QLatin1String(row.key) + QStringLiteral(": ") + text.error();
            rule.*row.member = std::move(*text);
        }
    }
    // The section must end exactly after the last rule; any surplus byte is a fault.
    if (reader.left() != 0)
        return list + QStringLiteral(": %1 bytes are left after the last rule").arg(reader.left());
    return rules;
}

std::span<const RuleIntegerRow> replyRuleIntegers()
{
    return kIntegers;
}

std::span<const RuleTextRow> replyRuleTexts()
{
    return kTexts;
}

QString replyRulePath(int port, int rule)
{
    return QStringLiteral("ports[%1].replyRules[%2]").arg(port).arg(rule);
}

std::optional<QString> replyRuleFault(const ReplyRule& rule)
{
    for (const RuleIntegerRow& row : kIntegers) {
        const std::int32_t value = rule.*row.member;
        // The first row out of range is the one reported, so kIntegers' order decides which fault
        // a rule with several shows.
        if (value < row.min || value > row.max)
            return QStringLiteral("%1: %2 is outside %3..%4 (%5)")
                .arg(QLatin1String(row.key))
                .arg(value)
                .arg(row.min)
                .arg(row.max)
                .arg(QLatin1String(row.meaning));
    }
    // Patterns are checked only once every integer is in range.
    if (const auto fault = checkRule(rule)) {
        const bool match = fault->pattern == PatternUse::Match;
        // Counted in characters from 1, as the window and log find count them.
        const QString text = sjisToQString(match ? rule.match : rule.reply);
        // The byte offset becomes a character index counted from 1, so offset 0 reads as character
        // 1.
        return QStringLiteral("%1: at character %2, expected %3")
            .arg(match ? QStringLiteral("match") : QStringLiteral("reply"))
            .arg(charIndexOfSjisOffset(text, fault->error.position) + 1)
            .arg(fault->error.expected());
    }
    return std::nullopt;
}

std::optional<QString> firstReplyRuleFault(const CommSet& set)
{
    // Port 1's rules are searched before Port 2's, and the first fault found ends the search.
    for (int p = 0; p < kPortCount; ++p) {
        const std::vector<ReplyRule>& rules = set.ports[std::size_t(p)].replyRules;
        for (std::size_t r = 0; r < rules.size(); ++r)
            if (const auto fault = replyRuleFault(rules[r]))
                return replyRulePath(p, int(r)) + QLatin1Char('.') + *fault;
    }
    return std::nullopt;
}

} // namespace quellmar
