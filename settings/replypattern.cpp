#include "settings/replypattern.h"

namespace quellmar {

std::optional<PatternError> checkPattern(const ByteBuffer&, PatternUse)
{
    return std::nullopt;
}

} // namespace quellmar
