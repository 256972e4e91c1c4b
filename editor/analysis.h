#pragma once
// The data analysis report: how the bytes at the caret read as the usual integer and
// floating-point types, little-endian and big-endian.

#include "platform/types.h"

#include <cstdint>
#include <string>

namespace quellmar {

// Bytes at the caret that the report reads (and the editor highlights while it is shown).
constexpr int kAnalysisBytes = 8;

// The report text for the bytes of `data` from `caret` on (at most 8 of them); lines end with
// CR LF. A caret outside the data (at its end or beyond) gives only the two position lines.
std::string dataAnalysisReport(const ByteBuffer& data, std::int32_t caret);

} // namespace quellmar
