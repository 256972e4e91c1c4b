#pragma once
// The values a set's fields may take for the program to run it: a set file stores any 32-bit
// integer, but an index outside its table or a negative baud rate fails only when the port
// starts. `set make` refuses such values up front; the ranges are part of the set field
// table (settings/setfields.h).

#include "settings/commset.h"

#include <QString>

#include <optional>

namespace quellmar {

// The first field of `set` outside its range, as "ports[0].dataBits: 8 is outside 0..4 (0 =
// 8 bits, 1 = 7 bits, ...)"; nullopt when every checked field is within its range.
std::optional<QString> firstValueOutOfRange(const CommSet& set);

} // namespace quellmar
