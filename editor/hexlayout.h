#pragma once
// The columns of a hex view in character cells: address, hex groups and character column.

#include <QtGlobal>

namespace quellmar {

constexpr int kBytesPerLine = 16;

struct HexLayoutSettings
{
    bool showAddress = true;
    bool showAscii = true;
    bool showHeader = true;
    int addressWidth = 8;  // 4 or 8 digits
    int bytesPerGroup = 1; // 1, 2 or 4
};

struct HexLayout
{
    HexLayoutSettings settings;
    int hexStart = 10;
    int hexEnd = 58;
    int asciiStart = 59;
    int totalColumns = 75;

    // The layout of `settings` for data of `size` bytes: more than 0x10000 bytes always get 8
    // address digits.
    static HexLayout of(HexLayoutSettings settings, qsizetype size);

    // The first column of the hex text and of the character of byte `j` (0..15) of a line.
    int hexColumn(int j) const { return hexStart + 2 * j + j / settings.bytesPerGroup; }
    int charColumn(int j) const { return asciiStart + j; }
    // Width of the hex area without its last separator.
    int hexCells() const { return kBytesPerLine / settings.bytesPerGroup + 2 * kBytesPerLine; }
};

// The settings of a display design's values: groupSize 0, 1, 2 give 1, 2, 4 bytes (others 1),
// addressDigits 1 gives 8 digits and 0 gives 4.
HexLayoutSettings hexLayoutSettings(int showAscii, int showAddress, int addressDigits,
                                    int groupSize, int showHeader);

} // namespace quellmar
