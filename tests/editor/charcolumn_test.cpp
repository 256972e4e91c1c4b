/*
 * Tests that charColumnCells gives one cell per byte for each character code, and that starting
 * partway through the data, with or without a CharColumnCache, gives the same cells as one walk
 * from offset 0. The first test checks the cell kinds and the decoded text of the first visible
 * character for hand-picked byte strings and start offsets. The second compares 64-cell views at
 * every 16-byte top against a single walk over the whole buffer, using random noise and repeated
 * JIS text.
 */
#include "editor/charcolumn.h"

#include "editor/textcodec.h"

#include <gtest/gtest.h>

#include <random>

using namespace quellmar;

namespace {

// One letter per cell: '.' dot, 'c' character, 'L' left half, 'R' right half, ' ' blank.
std::string kinds(const std::vector<CharCell>& cells)
{
    std::string s;
    for (const auto& c : cells)
        s += ".cLR "[int(c.kind)];
    return s;
}

} // namespace

TEST(CharColumn, CellsOfEachCodeFromAnyFirstCell)
{
    const struct
    {
        int code;
        const char* hex;
        qsizetype from;
        const char* cells;
        const char* firstText; // text of the first non-dot cell, UTF-8
    } cases[] = {
        {CharAscii, "41007e7f", 0, "c.c.", "A"},
        {CharShiftJis, "4182a0b1", 0, "cLRc", "A"},
        {CharShiftJis, "4182a0b1", 2, "Rc", "あ"},
        {CharShiftJis, "418282a0", 2, "R.", "\xef\xbd\x82"}, // 82 82 is "ｂ", A0 no character
        {CharShiftJis, "418282a0", 3, ".", nullptr},
        {CharShiftJis, "4182", 0, "c.", "A"}, // a lead byte at the end
        {CharEuc, "8eb1a4a241", 0, "c LRc", "ｱ"},
        {CharEuc, "8eb1a4a241", 1, " LRc", "あ"},
        {CharEuc, "8eb1a4a241", 3, "Rc", "あ"},
        {CharJis, "1b244230211b284241", 0, ".ccLR.ccc", "$"},
        {CharJis, "1b244230211b284241", 4, "R.ccc", "亜"},
        {CharJis, "1b244230", 0, ".cc.", "$"},
        {CharUtf8, "41e3818241", 0, "cLR c", "A"},
        {CharUtf8, "41e3818241", 2, "R c", "あ"},
        {CharUtf8, "41e3818241", 3, " c", "A"},
        {CharUtf8, "e381", 0, "..", nullptr},
        {CharUtf8, "80c3a9", 0, ".c ", "é"},
    };
    for (const auto& c : cases) {
        const ByteBuffer data = ByteBuffer::fromHex(c.hex);
        // A count of 16 is more than any case needs, since the longest string here is nine bytes;
        // the expected strings show that cells stop at the end of the data, for example five cells
        // from offset 4 of nine bytes.
        const auto cells = charColumnCells(data, c.from, 16, c.code);
        SCOPED_TRACE(std::string(c.hex) + " code " + std::to_string(c.code) + " from " +
                     std::to_string(c.from));
        EXPECT_EQ(kinds(cells), c.cells);
        if (c.firstText) {
            for (const auto& cell : cells)
                if (cell.kind != CellKind::Dot && cell.kind != CellKind::Blank) {
                    EXPECT_EQ(cell.text.toUtf8(), QByteArray(c.firstText));
                    break;
                }
        }
    }
}

TEST(CharColumn, StateAtTheTopOfTheViewEqualsTheWalkFromTheStart)
{
    // A fixed seed keeps the noise, and so any failing top, the same on every run.
    std::mt19937 random(7);
    ByteBuffer noise(4096, '\0');
    for (auto& b : noise)
        b = char(random());
    // Kanji, kana and ASCII in JIS with its switches.
    ByteBuffer jisText = DataFromText(ByteBuffer("AB\x82\xa0\x88\x9f"
                                                 "C\xb1"
                                                 "D\x8b\x9f",
                                                 11),
                                      CharJis, LineEnd::CrLf);
    // The escape puts the decoder back in the mode the first copy starts from, so each repeated
    // copy decodes exactly like the first.
    jisText += "\x1b(B"; // each copy ends in ASCII mode
    ByteBuffer jisData;
    while (jisData.size() < 4096)
        jisData += jisText;
    const struct
    {
        int code;
        const ByteBuffer* data;
    } cases[] = {
        {CharShiftJis, &noise}, {CharEuc, &noise}, {CharUtf8, &noise}, {CharJis, &jisData}};
    for (const auto& c : cases) {
        const auto whole = charColumnCells(*c.data, 0, c.data->size(), c.code);
        // Without memory, and with the memory of a view scrolled down, up and by jumps.
        CharColumnCache cache;
        std::vector<qsizetype> tops;
        // Tops go in steps of 16 up to the last full row; for 4096 bytes of noise that is 256
        // tops, from 0 to 4080.
        for (qsizetype top = 0; top + 16 <= c.data->size(); top += 16)
            tops.push_back(top);
        const std::size_t n = tops.size();
        for (std::size_t k = 0; k < n; ++k)
            tops.push_back(tops[n - 1 - k]);
        // Multiplying by 37 modulo n jumps 37 rows at a time in an order that wraps around; it
        // reaches every top exactly once when 37 and n share no factor, as with n = 256.
        for (std::size_t k = 0; k < n; ++k)
            tops.push_back(tops[(k * 37) % n]);
        for (std::size_t t = 0; t < tops.size(); ++t) {
            const qsizetype top = tops[t];
            // The first n views are built without a cache; the reversed and jumping passes share
            // one cache, so the cached state has to stay right whichever top it last served.
            const auto view = t < n ? charColumnCells(*c.data, top, 64, c.code)
                                    : charColumnCells(*c.data, top, 64, c.code, &cache, 1);
            for (std::size_t k = 0; k < view.size(); ++k)
                ASSERT_EQ(view[k], whole[std::size_t(top) + k])
                    << "code " << c.code << " top " << top << " cell " << k << " pass " << t / n;
        }
    }
}
