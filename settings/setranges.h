#pragma once
// The values a set's fields may take for the program to run it: a set file stores any 32-bit
// integer, but an index outside its table or a negative baud rate fails only when the port
// starts. `set make` refuses such values up front.

#include "settings/commset.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace quellmar {

struct PortFieldRange
{
    const char* key; // the JSON key
    std::int32_t PortSettings::*member;
    std::int64_t min;
    std::int64_t max;
    const char* allowed; // what the values mean, e.g. "0 = 8 bits, 1 = 7, ..."
};

// The checked per-port fields, in the order of the JSON.
std::span<const PortFieldRange> portFieldRanges();

// The first field of `set` outside its range, as "ports[0].dataBits: 8 is outside 0..4 (0 =
// 8 bits, 1 = 7 bits, ...)"; nullopt when every checked field is within its range.
std::optional<QString> firstValueOutOfRange(const CommSet& set);

} // namespace quellmar
