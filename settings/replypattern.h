#pragma once
// The pattern language of reply rules, one for match and reply: hex bytes, quoted text with C
// escapes, `??`, `*`, masked bytes, and in replies captures and checksums (docs/rules.md).

#include "platform/types.h"

#include <QString>

#include <optional>

namespace quellmar {

enum class PatternUse { Match, Reply };

// Where a pattern stops parsing: the byte offset in its text and what was expected there.
struct PatternError
{
    int position = 0;
    QString expected;
};

// nullopt when `text` is a valid pattern for `use`.
std::optional<PatternError> checkPattern(const ByteBuffer& text, PatternUse use);

} // namespace quellmar
