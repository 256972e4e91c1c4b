#include "editor/textcodec.h"

#include "platform/codepage.h"

#include <array>
#include <bitset>
#include <iconv.h>
#include <memory>
#include <mutex>

namespace quellmar {

namespace {

constexpr char kToKanji[] = "\x1B$B";
constexpr bool isJisByte(std::uint8_t b)
{
    return b >= 0x21 && b <= 0x7E;
}
constexpr char kToAscii[] = "\x1B(B";

// The full-width katakana and marks "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソ
// タチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜" that the half-width bytes
// 0xA1..0xDF stand for, as JIS X 0208 row and cell.
constexpr std::array<std::uint16_t, 63> kFullWidthKana = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,
};

void appendPair(ByteBuffer& out, BytePair pair)
{
    out.append(char(pair.first));
    out.append(char(pair.second));
}

// Converts one short unit with `cd`; nullopt when it is not a whole character of the source.
std::optional<ByteBuffer> convertUnit(iconv_t cd, const char* input, std::size_t size)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input);
    std::size_t inLeft = size;
    char buffer[16];
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == std::size_t(-1) || inLeft != 0)
        return std::nullopt;
    return ByteBuffer(buffer, qsizetype(out - buffer));
}

// The Shift-JIS pairs that are one character of the system code page and come back as the same
// two bytes from it: only these keep their bytes through the text of the edit box. Some pairs
// of the code page share their character with another pair and would come back as that one.
class SjisPairs
{
public:
    static const SjisPairs& instance()
    {
        static SjisPairs pairs;
        return pairs;
    }
    bool isCharacter(BytePair pair) const
    {
        return m_valid[std::size_t(pair.first) << 8 | pair.second];
    }

private:
    SjisPairs()
    {
        const iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
        const iconv_t toSjis = iconv_open("CP932", "UTF-8");
        if (toUtf8 != iconv_t(-1) && toSjis != iconv_t(-1)) {
            for (int first = 0x81; first <= 0xFC; ++first) {
                if (!isSjisLead(std::uint8_t(first))) continue;
                for (int second = 0x40; second <= 0xFC; ++second) {
                    const char pair[2] = {char(first), char(second)};
                    const auto utf8 = convertUnit(toUtf8, pair, 2);
                    if (!utf8) continue;
                    const auto back =
                        convertUnit(toSjis, utf8->constData(), std::size_t(utf8->size()));
                    m_valid[std::size_t(first) << 8 | std::size_t(second)] =
                        back && *back == ByteBuffer(pair, 2);
                }
            }
        }
        if (toUtf8 != iconv_t(-1)) iconv_close(toUtf8);
        if (toSjis != iconv_t(-1)) iconv_close(toSjis);
    }
    std::bitset<65536> m_valid;
};

bool isSjisCharacter(BytePair pair)
{
    return SjisPairs::instance().isCharacter(pair);
}

// A control byte other than TAB and the line breaks: kept in the text as it is.
constexpr bool isControl(std::uint8_t b)
{
    return b < 0x20 || b == 0x7F;
}

// Walks the data of TextFromData: the bytes, the index of the next one, and the text so far.
struct DataWalk
{
    const std::uint8_t* bytes = nullptr;
    qsizetype size = 0;
    qsizetype i = 0;
    LineEnd lineEnd = LineEnd::CrLf;
    TextFromDataResult result;

    bool more() const { return i < size; }
    std::uint8_t at(qsizetype k) const { return bytes[k]; }
    bool hasNext() const { return i + 1 < size; }
    bool startsWith(const char (&sequence)[4]) const
    {
        return size - i >= 3 && at(i) == std::uint8_t(sequence[0]) &&
               at(i + 1) == std::uint8_t(sequence[1]) && at(i + 2) == std::uint8_t(sequence[2]);
    }
    void copy(qsizetype count)
    {
        result.text.append(reinterpret_cast<const char*>(bytes + i), count);
        i += count;
    }
    TextFromDataResult fail()
    {
        result.failed = true;
        result.position = i;
        return std::move(result);
    }
    // The line end of the data (CR LF, or LF) is the text's line break, CR LF. Every other
    // control byte, TAB, a lone CR and a LF that is not the line end among them, stays in the
    // text as it is, so that it goes back into the data unchanged. False for other bytes.
    bool lineRule()
    {
        const std::uint8_t b = at(i);
        if (!isControl(b)) return false;
        if (lineEnd == LineEnd::Lf && b == '\n') {
            result.text.append("\r\n");
            ++i;
        } else if (lineEnd == LineEnd::CrLf && b == '\r' && hasNext() && at(i + 1) == '\n') {
            copy(2);
        } else {
            copy(1);
        }
        return true;
    }
};

TextFromDataResult asciiToText(DataWalk w)
{
    while (w.more()) {
        if (isPrintable(w.at(w.i)))
            w.copy(1);
        else if (!w.lineRule())
            return w.fail();
    }
    return std::move(w.result);
}

TextFromDataResult sjisToText(DataWalk w)
{
    while (w.more()) {
        const std::uint8_t b = w.at(w.i);
        if (isPrintable(b) || isHalfWidthKana(b))
            w.copy(1);
        else if (isSjisLead(b) && w.hasNext() && isSjisCharacter({b, w.at(w.i + 1)}))
            w.copy(2);
        else if (isSjisLead(b) || !w.lineRule())
            return w.fail();
    }
    return std::move(w.result);
}

TextFromDataResult jisToText(DataWalk w)
{
    bool kanji = false;
    while (w.more()) {
        if (!kanji) {
            if (w.startsWith(kToKanji)) {
                kanji = true;
                w.i += 3;
            } else if (isPrintable(w.at(w.i))) {
                w.copy(1);
            } else if (w.at(w.i) == 0x1B || !w.lineRule()) {
                // An escape that is not ESC $ B switches to a set the text cannot show.
                return w.fail();
            }
        } else if (w.startsWith(kToAscii)) {
            kanji = false;
            w.i += 3;
        } else if (w.hasNext()) {
            // Both bytes in 0x21..0x7E and a character of the code page; a pair that is
            // not (a control byte in kanji mode among them) is no text.
            const BytePair jis{w.at(w.i), w.at(w.i + 1)};
            const BytePair sjis = jisToSjis(jis);
            if (!isJisByte(jis.first) || !isJisByte(jis.second) || !isSjisCharacter(sjis))
                return w.fail();
            appendPair(w.result.text, sjis);
            w.i += 2;
        } else {
            return w.fail();
        }
    }
    return std::move(w.result);
}

TextFromDataResult eucToText(DataWalk w)
{
    while (w.more()) {
        const std::uint8_t b = w.at(w.i);
        if (b == kEucSingleShift || isEucLead(b)) {
            if (!w.hasNext()) return w.fail();
            const std::uint8_t next = w.at(w.i + 1);
            // A single shift takes half-width katakana only; a pair takes two EUC bytes
            // that are a character of the code page.
            if (b == kEucSingleShift) {
                if (!isHalfWidthKana(next)) return w.fail();
                w.result.text.append(char(next));
            } else {
                const BytePair sjis = eucToSjis({b, next});
                if (!isEucLead(next) || !isSjisCharacter(sjis)) return w.fail();
                appendPair(w.result.text, sjis);
            }
            w.i += 2;
        } else if (isPrintable(b)) {
            w.copy(1);
        } else if (!w.lineRule()) {
            return w.fail();
        }
    }
    return std::move(w.result);
}

// A sequence that Shift-JIS cannot show stops the walk like any other byte that is not text:
// dropping it would lose it when the text goes back into the editor.
TextFromDataResult utf8ToText(DataWalk w)
{
    while (w.more()) {
        const std::uint8_t b = w.at(w.i);
        const int length = utf8SequenceLength(b);
        if (isPrintable(b)) {
            w.copy(1);
        } else if (length > 0) {
            if (w.size - w.i < length) return w.fail();
            const std::string_view sequence(reinterpret_cast<const char*>(w.bytes + w.i),
                                            std::size_t(length));
            const auto sjis = utf8ToSjis(sequence);
            // Also a character that comes back from Shift-JIS as another one.
            if (!sjis ||
                sjisToUtf8(std::string_view(sjis->constData(), std::size_t(sjis->size()))) !=
                    ByteBuffer(sequence.data(), length))
                return w.fail();
            w.result.text.append(*sjis);
            w.i += length;
        } else if (b >= 0x80 || !w.lineRule()) {
            return w.fail();
        }
    }
    return std::move(w.result);
}

// Writes one character of the text in JIS, switching between kanji and ASCII mode as needed.
struct JisWriter
{
    ByteBuffer out;
    bool kanji = false;

    void pair(BytePair jis)
    {
        if (!kanji) out.append(kToKanji);
        kanji = true;
        appendPair(out, jis);
    }
    void single(const char* bytes, qsizetype count)
    {
        if (kanji) out.append(kToAscii);
        kanji = false;
        out.append(bytes, count);
    }
};

ByteBuffer textToJis(const ByteBuffer& text, const ByteBuffer& lineEnd)
{
    JisWriter w;
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') {
            w.single(lineEnd.constData(), lineEnd.size());
            i += 2;
        } else if (isSjisLead(t[i]) && i + 1 < n) {
            w.pair(sjisToJis({t[i], t[i + 1]}));
            i += 2;
        } else if (isHalfWidthKana(t[i])) {
            w.pair(halfWidthKanaToJis(t[i]));
            ++i;
        } else {
            w.single(text.constData() + i, 1);
            ++i;
        }
    }
    // Text in JIS ends in ASCII mode, as the system's converters write it.
    if (w.kanji) w.out.append(kToAscii);
    return w.out;
}

// Shift-JIS, EUC-JP and UTF-8 write each character by itself.
ByteBuffer textToData(const ByteBuffer& text, std::int32_t code, const ByteBuffer& lineEnd)
{
    ByteBuffer out;
    out.reserve(text.size());
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const bool pair = isSjisLead(t[i]) && i + 1 < n && code != CharAscii;
        const bool kana = isHalfWidthKana(t[i]) && (code == CharEuc || code == CharUtf8);
        const qsizetype count = pair ? 2 : 1;
        const std::string_view unit(text.constData() + i, std::size_t(count));
        if (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') {
            out.append(lineEnd);
            i += 2;
            continue;
        }
        if (code == CharEuc && pair) {
            appendPair(out, sjisToEuc({t[i], t[i + 1]}));
        } else if (code == CharEuc && kana) {
            out.append(char(kEucSingleShift));
            out.append(char(t[i]));
        } else if (code == CharUtf8 && (pair || kana)) {
            // A pair that the code page lacks stays as it is rather than being lost.
            const auto utf8 = sjisToUtf8(unit);
            out.append(utf8 ? *utf8 : ByteBuffer(unit.data(), qsizetype(unit.size())));
        } else {
            out.append(unit.data(), qsizetype(unit.size()));
        }
        i += count;
    }
    return out;
}

} // namespace

int utf8SequenceLength(std::uint8_t b)
{
    if (b == 0xFF) return 8;
    if (b == 0xFE) return 7;
    if ((b & 0xFE) == 0xFC) return 6;
    if ((b & 0xFC) == 0xF8) return 5;
    if ((b & 0xF8) == 0xF0) return 4;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xE0) == 0xC0) return 2;
    return 0;
}

BytePair sjisToJis(BytePair sjis)
{
    const int c1 = sjis.first;
    const int c2 = sjis.second;
    const int row = c1 <= 0x9F ? 2 * (c1 - 0x70) : 2 * (c1 - 0xB0);
    if (c2 >= 0x9F) return {std::uint8_t(row), std::uint8_t(c2 - 0x7E)};
    return {std::uint8_t(row - 1), std::uint8_t(c2 - 0x1F - (c2 >= 0x80 ? 1 : 0))};
}

BytePair jisToSjis(BytePair jis)
{
    const int j1 = jis.first;
    const int j2 = jis.second;
    const int c1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    int c2;
    if (j1 & 1)
        c2 = j2 + (j2 >= 0x60 ? 0x20 : 0x1F);
    else
        c2 = j2 + 0x7E;
    return {std::uint8_t(c1), std::uint8_t(c2)};
}

BytePair sjisToEuc(BytePair sjis)
{
    const BytePair jis = sjisToJis(sjis);
    return {std::uint8_t(jis.first + 0x80), std::uint8_t(jis.second + 0x80)};
}

BytePair eucToSjis(BytePair euc)
{
    return jisToSjis({std::uint8_t(euc.first - 0x80), std::uint8_t(euc.second - 0x80)});
}

BytePair halfWidthKanaToJis(std::uint8_t kana)
{
    if (!isHalfWidthKana(kana)) return {};
    const std::uint16_t jis = kFullWidthKana[std::size_t(kana - 0xA1)];
    return {std::uint8_t(jis >> 8), std::uint8_t(jis & 0xFF)};
}

std::optional<ByteBuffer> sjisToUtf8(std::string_view sjis)
{
    return convertCode(sjis, "CP932", "UTF-8");
}

std::optional<ByteBuffer> utf8ToSjis(std::string_view utf8)
{
    return convertCode(utf8, "UTF-8", "CP932");
}

TextFromDataResult TextFromData(const ByteBuffer& data, std::int32_t code, LineEnd lineEnd)
{
    DataWalk walk;
    walk.lineEnd = lineEnd;
    walk.bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    walk.size = data.size();
    switch (code) {
    case CharShiftJis:
        return sjisToText(walk);
    case CharJis:
        return jisToText(walk);
    case CharEuc:
        return eucToText(walk);
    case CharUtf8:
        return utf8ToText(walk);
    default:
        return asciiToText(walk);
    }
}

ByteBuffer DataFromText(const ByteBuffer& text, std::int32_t code, LineEnd lineEnd)
{
    const ByteBuffer end = lineEnd == LineEnd::Lf ? ByteBuffer("\n") : ByteBuffer("\r\n");
    if (code == CharJis) return textToJis(text, end);
    if (code < CharAscii || code > CharUtf8) code = CharAscii;
    return textToData(text, code, end);
}

} // namespace quellmar
