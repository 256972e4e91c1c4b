/*
 * Converts between a stored reply rule and the state of the dialog that edits it, and turns the
 * pattern parser's Shift-JIS byte offsets into character positions in the edits. load decodes each
 * Shift-JIS text to a QString and turns each integer into a combo index or an edit's text. store
 * reverses that, starting from the kept base rule, and clamps the numbers to the ranges in
 * replyRuleIntegers. The problem checks encode the edit's text to Shift-JIS before parsing,
 * because patterns are parsed as the bytes a set stores.
 */
#include "settings/replyruleform.h"

#include "platform/codepage.h"
#include "settings/pagetext.h"
#include "settings/replyrules.h"

#include <algorithm>

namespace quellmar {

namespace {

// A stored value outside the combo's range, such as how 7 with four choices, selects choice 0, so
// the combo always has a valid index.
int choiceOf(std::int32_t value, int count)
{
    return value >= 0 && value < count ? int(value) : 0;
}

constexpr int kHowCount = 4;
constexpr int kTargetCount = 3;
constexpr int kTriggerCount = 3;

} // namespace

// Walks the text one character at a time, adding up each character's Shift-JIS size, until the
// offset falls inside the current character. Example: for "A全", A takes one byte and 全 two, so
// offset 2 finds bytes 1 after A, and 2 < 1 + 2 returns index 1.
int charIndexOfSjisOffset(const QString& text, int offset)
{
    int bytes = 0;
    for (int i = 0; i < text.size();) {
        // A character outside the basic plane is two UTF-16 units and one Shift-JIS '?'.
        const int units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int size = int(qStringToSjis(text.mid(i, units)).size());
        // A character that encodes to no bytes still claims the byte at its position, so an offset
        // there lands on it rather than passing over it.
        if (offset < bytes + std::max(size, 1)) return i;
        bytes += size;
        i += units;
    }
    return int(text.size());
}

std::optional<PatternProblem> patternProblem(const QString& text, PatternUse use)
{
    const std::optional<PatternError> error = checkPattern(qStringToSjis(text), use);
    if (!error) return std::nullopt;
    return PatternProblem{charIndexOfSjisOffset(text, error->position), error->need,
                          error->highest};
}

std::optional<PatternProblem> ReplyRuleForm::replyProblem() const
{
    // When the match does not parse, -1 lets any `$n` through, so the reply is faulted only for
    // its own form.
    const auto matched = MatchPattern::parse(qStringToSjis(match));
    const auto parsed =
        ReplyPattern::parse(qStringToSjis(reply), matched ? matched->captureCount() : -1);
    if (parsed) return std::nullopt;
    return PatternProblem{charIndexOfSjisOffset(reply, parsed.error().position),
                          parsed.error().need, parsed.error().highest};
}

ReplyRuleForm ReplyRuleForm::load(const ReplyRule& rule)
{
    ReplyRuleForm form;
    form.base = rule;
    form.name = sjisToQString(rule.name);
    form.enabled = rule.enabled != 0;
    form.match = sjisToQString(rule.match);
    form.how = choiceOf(rule.how, kHowCount);
    form.reply = sjisToQString(rule.reply);
    form.target = choiceOf(rule.target, kTargetCount);
    // A negative stored delay shows as 0, and a rate below 1 shows as 1.
    form.delayText = QString::number(std::max(rule.delayMs, 0));
    form.trigger = choiceOf(rule.trigger, kTriggerCount);
    form.perSecondText = QString::number(std::max(rule.perSecond, 1));
    return form;
}

ReplyRule ReplyRuleForm::store() const
{
    ReplyRule rule = base;
    // The name is cut to kRuleName characters before it is encoded, so the limit counts
    // characters, not bytes; patterns are not cut here.
    rule.name = qStringToSjis(name.left(pagelimit::kRuleName));
    rule.enabled = enabled ? 1 : 0;
    rule.match = qStringToSjis(match);
    rule.how = how;
    rule.reply = qStringToSjis(reply);
    rule.target = target;
    // Each number's edit is cut to its limit before it is read.
    rule.delayMs = parseDecimalText(delayText.left(pagelimit::kRuleDelay));
    rule.trigger = trigger;
    rule.perSecond = parseDecimalText(perSecondText.left(pagelimit::kRulePerSecond));
    // The numbers stay in the ranges the set's rules are checked against.
    for (const RuleIntegerRow& row : replyRuleIntegers())
        if (row.member == &ReplyRule::delayMs || row.member == &ReplyRule::perSecond)
            rule.*row.member = std::clamp(rule.*row.member, row.min, row.max);
    return rule;
}

} // namespace quellmar
