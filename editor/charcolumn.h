#pragma once
// The character column of a hex view: what each byte's cell shows in a character code. A
// double-width character is split over the cells of its two bytes. The decoding state at the
// first cell asked for is found from the bytes just before it, never from the start of the data.

#include "platform/types.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quellmar {

enum class CellKind : std::uint8_t {
    Dot,       // a byte that is no character: "."
    Char,      // `text` drawn in the cell
    LeftHalf,  // the left half of the double-width `text`
    RightHalf, // the right half of the double-width `text`
    Blank,     // nothing (the rest of a multi-byte sequence)
};

struct CharCell
{
    CellKind kind = CellKind::Dot;
    QString text;
    friend bool operator==(const CharCell&, const CharCell&) = default;
};

// What a view remembers between paints of the same bytes (same `revision`), so that finding the
// state at the top again costs only the bytes between the old and the new top.
struct CharColumnCache
{
    std::uint64_t revision = 0;
    int code = -1;
    qsizetype runStart = -1; // bytes runStart..runEnd-1 are one run of lead bytes
    qsizetype runEnd = -1;
    qsizetype jisSearched = -1; // switches before this position were searched
    qsizetype jisSwitch = -1;   // the nearest of them, -1: none
    qsizetype utf8Unit = -1;    // a position where a unit starts
};

// The cells of the bytes from..from+count-1 (cut at the end of the data) in `code` (0 ASCII,
// 1 SHIFTJIS, 2 JIS, 3 EUC, 4 UTF8; other numbers read as ASCII).
std::vector<CharCell> charColumnCells(const ByteBuffer& data, qsizetype from, qsizetype count,
                                      int code, CharColumnCache* cache = nullptr,
                                      std::uint64_t revision = 0);

} // namespace quellmar
