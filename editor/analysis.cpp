/*
 * Builds the data analysis text. It starts with two caret position lines, then reads the bytes at
 * the caret as 1-, 2-, 4- and 8-byte values, each multi-byte width little-endian first and then
 * big-endian. appendf is the single formatting path. readBytes assembles the integers, which the
 * width helpers print as signed, unsigned or bit-cast floating point. A width is printed only when
 * that many bytes remain from the caret on, so near the data's end the report is shorter.
 */
#include "editor/analysis.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>

namespace quellmar {

namespace {

// printf into the end of `out`; "%f" of a large double needs more than 300 characters.
__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring call consumes `args`, so the writing call needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A zero length (empty output) or a negative one (a formatting error) appends nothing.
    if (length > 0) {
        const std::size_t at = out.size();
        // The extra byte holds the NUL that vsnprintf writes; the second resize drops it again.
        out.resize(at + std::size_t(length) + 1);
        std::vsnprintf(out.data() + at, std::size_t(length) + 1, format, again);
        out.resize(at + std::size_t(length));
    }
    va_end(again);
}

// The first `count` bytes of `b` as one number, b[0] lowest (little-endian) or highest.
std::uint64_t readBytes(const unsigned char* b, int count, bool bigEndian)
{
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= std::uint64_t(b[bigEndian ? count - 1 - i : i]) << (8 * i);
    return v;
}

void appendTwoBytes(std::string& out, const unsigned char* b)
{
    appendf(out, "2Byte [0x%02X%02X]\r\n", b[0], b[1]);
    for (const bool big : {false, true}) {
        const auto v = std::uint16_t(readBytes(b, 2, big));
        // The int16_t cast reads the same bits as two's complement: 0xFFFE prints -2 as short and
        // 65534 as unsigned.
        appendf(out, "%c:short             :%d\r\n", big ? 'B' : 'L', std::int16_t(v));
        appendf(out, "%c:unsigned short    :%u\r\n", big ? 'B' : 'L', unsigned(v));
    }
    out += "\r\n";
}

void appendFourBytes(std::string& out, const unsigned char* b)
{
    appendf(out, "4Byte [0x%02X%02X%02X%02X]\r\n", b[0], b[1], b[2], b[3]);
    for (const bool big : {false, true}) {
        const auto v = std::uint32_t(readBytes(b, 4, big));
        const char order = big ? 'B' : 'L';
        appendf(out, "%c:long              :%d\r\n", order, std::int32_t(v));
        appendf(out, "%c:unsigned long     :%u\r\n", order, v);
        appendf(out, "%c:float             :%f\r\n", order, double(std::bit_cast<float>(v)));
    }
    out += "\r\n";
}

void appendEightBytes(std::string& out, const unsigned char* b)
{
    appendf(out, "8Byte [0x%02X%02X%02X%02X%02X%02X%02X%02X]\r\n", b[0], b[1], b[2], b[3], b[4],
            b[5], b[6], b[7]);
    for (const bool big : {false, true}) {
        // The 64 assembled bits are reinterpreted as a double, not converted from an integer.
        const double v = std::bit_cast<double>(readBytes(b, 8, big));
        appendf(out, "%c:double            :%f\r\n", big ? 'B' : 'L', v);
    }
    out += "\r\n";
}

} // namespace

std::string dataAnalysisReport(const ByteBuffer& data, std::int32_t caret)
{
    std::string out;
    appendf(out, "Cursor Position(Dec):%d\r\n", caret);
    // A negative caret prints as its two's complement bits, for example -1 as FFFFFFFF.
    appendf(out, "Cursor Position(Hex):%08X\r\n\r\n", std::uint32_t(caret));

    qsizetype available = 0;
    // Bytes from the caret to the end, capped at kAnalysisBytes. With size 10 and caret 7 this
    // gives 3, so only the 1-byte and 2-byte sections follow.
    if (caret >= 0 && caret < data.size())
        available = std::min<qsizetype>(data.size() - caret, kAnalysisBytes);
    if (available == 0) return out;
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData()) + caret;

    appendf(out, "1Byte [0x%02X]\r\n", b[0]);
    appendf(out, "char                :%d\r\n", int(std::int8_t(b[0])));
    appendf(out, "unsigned char       :%d\r\n", int(b[0]));
    out += "\r\n";
    if (available >= 2) appendTwoBytes(out, b);
    if (available >= 4) appendFourBytes(out, b);
    // available never exceeds kAnalysisBytes, so equality means all 8 bytes are present.
    if (available == kAnalysisBytes) appendEightBytes(out, b);
    return out;
}

} // namespace quellmar
