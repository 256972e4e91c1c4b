#pragma once
// A reply rule of a port: when a received record matches its pattern, the port answers with
// the rule's reply. The rules of a port are an ordered list; the first enabled rule that
// matches answers. Patterns and the name are stored as the user typed them (Shift-JIS).

#include "platform/types.h"

#include <cstdint>

namespace quellmar {

// How the match pattern is laid over the received record.
enum RuleMatchHow : std::int32_t {
    RuleEquals = 0,     // the whole record
    RuleStartsWith = 1, // its first bytes
    RuleContains = 2,   // anywhere in it
    RuleEndsWith = 3,   // its last bytes
};

// When a matching rule answers.
enum RuleTrigger : std::int32_t {
    RuleEveryTime = 0,
    RuleOncePerConnection = 1,
    RuleRateLimited = 2, // at most `perSecond` answers in any second
};

struct ReplyRule
{
    ByteBuffer name;
    std::int32_t enabled = 1;
    ByteBuffer match; // the match pattern
    std::int32_t how = RuleEquals;
    ByteBuffer reply;        // the reply pattern
    std::int32_t target = 0; // as the automatic reply: 0 receiving port, 1 Port 1, 2 Port 2
    std::int32_t delayMs = 0;
    std::int32_t trigger = RuleEveryTime;
    std::int32_t perSecond = 1; // for RuleRateLimited
    friend bool operator==(const ReplyRule&, const ReplyRule&) = default;
};

} // namespace quellmar
