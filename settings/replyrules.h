#pragma once
// The reply rules of a set as the set file keeps them (version 104 on), the keys of a rule in
// the JSON form, and the checks of a rule's values and patterns.

#include "platform/types.h"
#include "settings/commset.h"
#include "settings/replyrule.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace quellmar {

// One port's rules in the set file: a 32-bit count, then for each rule six 32-bit integers
// (enabled, how, target, delayMs, trigger, perSecond) and three length-prefixed texts (name,
// match, reply). Little-endian, texts Shift-JIS.
ByteBuffer encodeReplyRules(const std::vector<ReplyRule>& rules);
// nullopt when the bytes are not such a list (a count or a length that runs past the end, or
// bytes left over).
std::optional<std::vector<ReplyRule>> decodeReplyRules(const ByteBuffer& bytes);

// An integer of a rule, with the values the program runs with.
struct RuleIntegerRow
{
    const char* key;
    std::int32_t ReplyRule::*member;
    std::int32_t min;
    std::int32_t max;
    const char* meaning;
};
std::span<const RuleIntegerRow> replyRuleIntegers();
// The texts of a rule: name, match, reply.
struct RuleTextRow
{
    const char* key;
    ByteBuffer ReplyRule::*member;
};
std::span<const RuleTextRow> replyRuleTexts();

// "ports[0].replyRules[2]"
QString replyRulePath(int port, int rule);

// The first fault of the set's rules, Port 1's first: a value out of range ("ports[0].
// replyRules[1].how: 7 is outside 0..3 (...)") or a pattern that does not parse ("ports[0].
// replyRules[2].match: at offset 4, expected a second hex digit"). nullopt when all are sound.
// `patternsOnly` leaves the ranges out (what the set file reader refuses).
std::optional<QString> firstReplyRuleFault(const CommSet& set, bool patternsOnly = false);

} // namespace quellmar
