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
// The rules of such a list, or why the bytes are not one, naming the rule and the field from
// "replyRules" on: "replyRules: a count of 1000 rules needs at least 36000 bytes, the section
// has 40", "replyRules[1].match: a length of 9999 runs past the section's end (5 bytes left)",
// "replyRules: 3 bytes are left after the last rule". Only the values' form is read here; their
// ranges and patterns are replyRuleFault's.
Result<std::vector<ReplyRule>, QString> decodeReplyRules(const ByteBuffer& bytes);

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

// The first fault of a rule: a value out of range ("how: 7 is outside 0..3 (...)") or a pattern
// that does not parse ("match: at character 5, expected a second hex digit", its characters
// counted from 1); nullopt when it is sound.
std::optional<QString> replyRuleFault(const ReplyRule& rule);
// The first fault of the set's rules, Port 1's first, with the rule's path in front
// ("ports[0].replyRules[1].how: 7 is outside 0..3 (...)"); nullopt when all are sound. The one
// check of rules: `set make` and the set file's reader and writer refuse what it names.
std::optional<QString> firstReplyRuleFault(const CommSet& set);

} // namespace quellmar
