#include "settings/setranges.h"

#include "settings/replyrules.h"
#include "settings/setfields.h"

#include <concepts>

namespace quellmar {

namespace {

// The value of an integer field; nullopt for texts, buffers and arrays, which have no range.
std::optional<std::int64_t> integerOf(const SetField& field, const CommSet& set, int port)
{
    std::optional<std::int64_t> value;
    visitField(field, set, port, [&](const auto& member) {
        if constexpr (std::integral<std::remove_cvref_t<decltype(member)>>) value = member;
    });
    return value;
}

} // namespace

std::optional<QString> firstValueOutOfRange(const CommSet& set)
{
    // The set's fields first, then Port 1's, then Port 2's.
    for (int port = 0; port < kPortCount; ++port) {
        for (const SetField& field : setFields()) {
            if (!field.range.checked() || (field.scope == FieldScope::Set && port > 0)) continue;
            const std::optional<std::int64_t> value = integerOf(field, set, port);
            if (value && (*value < field.range.min || *value > field.range.max))
                return QStringLiteral("%1: %2 is outside %3..%4 (%5)")
                    .arg(fieldPath(field, port))
                    .arg(*value)
                    .arg(field.range.min)
                    .arg(field.range.max)
                    .arg(QLatin1String(field.meaning));
        }
    }
    return firstReplyRuleFault(set);
}

} // namespace quellmar
