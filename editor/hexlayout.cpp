/*
 * Works out where the address, hex and character areas start from display settings and data size,
 * and turns stored integer options into those settings.
 */
#include "editor/hexlayout.h"

namespace quellmar {

HexLayout HexLayout::of(HexLayoutSettings settings, qsizetype size)
{
    // Data larger than 0x10000 bytes always gets eight address digits.
    if (size > 0x10000) settings.addressWidth = 8;
    HexLayout layout;
    layout.settings = settings;
    layout.hexStart = settings.showAddress ? settings.addressWidth + 2 : 0;
    layout.hexEnd = layout.hexStart + layout.hexCells();
    if (settings.showAscii) {
        layout.asciiStart = layout.hexEnd + 1;
        layout.totalColumns = layout.asciiStart + kBytesPerLine;
    } else {
        layout.asciiStart = layout.hexEnd;
        layout.totalColumns = layout.hexEnd - 1;
    }
    return layout;
}

HexLayoutSettings hexLayoutSettings(int showAscii, int showAddress, int addressDigits,
                                    int groupSize, int showHeader)
{
    HexLayoutSettings s;
    s.showAscii = showAscii != 0;
    s.showAddress = showAddress != 0;
    s.showHeader = showHeader != 0;
    s.addressWidth = addressDigits == 1 ? 8 : 4;
    // Group option 1 means two bytes per group, 2 means four, and anything else one.
    s.bytesPerGroup = groupSize == 1 ? 2 : groupSize == 2 ? 4 : 1;
    return s;
}

} // namespace quellmar
