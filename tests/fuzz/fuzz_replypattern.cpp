// Reply rule patterns from any bytes: the parser ends with a valid pattern or a fault inside
// the text; a valid match pattern laid over the same bytes in all four ways stays inside the
// record, its captures included, and the reply built from them holds only what the reply and
// the record can give.
#include "settings/replypattern.h"

#include <cstdint>
#include <cstdlib>

using namespace quellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteBuffer bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first half is the match pattern, the second the reply; the whole is the record.
    const ByteBuffer matchText = bytes.left(bytes.size() / 2);
    const ByteBuffer replyText = bytes.mid(bytes.size() / 2);
    for (const auto use : {PatternUse::Match, PatternUse::Reply}) {
        const auto error = checkPattern(bytes, use);
        if (error && (error->position < 0 || error->position > bytes.size())) std::abort();
    }
    const auto match = MatchPattern::parse(matchText);
    if (!match) return 0;
    const auto reply = ReplyPattern::parse(replyText, match->captureCount());
    for (const RuleMatchHow how : {RuleEquals, RuleStartsWith, RuleContains, RuleEndsWith}) {
        std::vector<Capture> captures;
        if (!match->matches(bytes, how, captures)) continue;
        if (captures.size() != std::size_t(match->captureCount())) std::abort();
        for (const Capture& c : captures)
            if (c.offset > std::size_t(bytes.size()) ||
                c.size > std::size_t(bytes.size()) - c.offset)
                std::abort();
        if (reply) reply->build(bytes, captures);
    }
    return 0;
}
