#include "editor/charcolumn.h"

#include "editor/textcodec.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace quellmar {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

bool isEucRunByte(std::uint8_t b)
{
    return b == kEucSingleShift || isEucLead(b);
}

// The text of a Shift-JIS pair, converted once per thread and pair.
QString sjisPairText(BytePair sjis)
{
    thread_local std::unordered_map<std::uint16_t, QString> known;
    const auto key = std::uint16_t(sjis.first << 8 | sjis.second);
    const auto it = known.find(key);
    if (it != known.end()) return it->second;
    const char bytes[2] = {char(sjis.first), char(sjis.second)};
    return known.emplace(key, sjisToQString(std::string_view(bytes, 2))).first->second;
}

// Writes the cells of a decoded text into the window [from, end) of the cells.
class CellWriter
{
public:
    CellWriter(const ByteBuffer& data, qsizetype from, qsizetype count, CharColumnCache& cache)
        : cache(cache), m_data(data), m_from(from), m_end(std::min(from + count, data.size()))
    {
        m_cells.resize(std::size_t(std::max<qsizetype>(m_end - from, 0)));
    }
    const ByteBuffer& data() const { return m_data; }
    std::uint8_t at(qsizetype i) const { return std::uint8_t(m_data[i]); }
    qsizetype size() const { return m_data.size(); }
    qsizetype end() const { return m_end; }

    void set(qsizetype i, CellKind kind, const QString& text = {})
    {
        if (i >= m_from && i < m_end) m_cells[std::size_t(i - m_from)] = CharCell{kind, text};
    }
    void single(qsizetype i)
    {
        const std::uint8_t b = at(i);
        if (isPrintable(b))
            set(i, CellKind::Char, QString(QChar(b)));
        else
            set(i, CellKind::Dot);
    }
    void pair(qsizetype i, BytePair sjis)
    {
        if (i + 1 < m_from || i >= m_end) return;
        const QString text = sjisPairText(sjis);
        set(i, CellKind::LeftHalf, text);
        set(i + 1, CellKind::RightHalf, text);
    }
    void kana(qsizetype i, std::uint8_t b)
    {
        const char byte = char(b);
        set(i, CellKind::Char, sjisToQString(std::string_view(&byte, 1)));
    }
    std::vector<CharCell> take() { return std::move(m_cells); }

    CharColumnCache& cache;

private:
    const ByteBuffer& m_data;
    qsizetype m_from;
    qsizetype m_end;
    std::vector<CharCell> m_cells;
};

// A top further than this from the remembered one is searched afresh.
constexpr qsizetype kCacheReach = qsizetype(1) << 20;
// A UTF-8 walk from the remembered unit is worth it only over a short way.
constexpr qsizetype kUtf8CacheReach = qsizetype(1) << 16;

// The length of the run of bytes of `inRun` that ends just before `from`.
template <typename Pred> qsizetype runBefore(CellWriter& w, qsizetype from, Pred inRun)
{
    CharColumnCache& c = w.cache;
    if (c.runEnd >= 0) {
        if (from >= c.runStart && from <= c.runEnd) return from - c.runStart;
        if (from > c.runEnd && from - c.runEnd <= kCacheReach) {
            qsizetype i = c.runEnd;
            while (i < from && inRun(w.at(i)))
                ++i;
            if (i == from) {
                c.runEnd = from;
                return from - c.runStart;
            }
        }
    }
    qsizetype i = from;
    while (i > 0 && inRun(w.at(i - 1)))
        --i;
    c.runStart = i;
    c.runEnd = from;
    return from - i;
}

void shiftJis(CellWriter& w, qsizetype i)
{
    if (i > 0 && runBefore(w, i, isSjisLead) % 2 == 1) {
        w.pair(i - 1, {w.at(i - 1), w.at(i)});
        ++i;
    }
    while (i < w.end()) {
        const std::uint8_t b = w.at(i);
        if (isSjisLead(b) && i + 1 < w.size()) {
            w.pair(i, {b, w.at(i + 1)});
            i += 2;
        } else {
            if (isHalfWidthKana(b))
                w.kana(i, b);
            else
                w.single(i);
            ++i;
        }
    }
}

void euc(CellWriter& w, qsizetype i)
{
    if (i > 0 && runBefore(w, i, isEucRunByte) % 2 == 1) {
        if (w.at(i - 1) == kEucSingleShift)
            w.set(i, CellKind::Blank);
        else
            w.pair(i - 1, eucToSjis({w.at(i - 1), w.at(i)}));
        ++i;
    }
    while (i < w.end()) {
        const std::uint8_t b = w.at(i);
        if (b == kEucSingleShift && i + 1 < w.size()) {
            const std::uint8_t kana = w.at(i + 1);
            if (isHalfWidthKana(kana))
                w.kana(i, kana);
            else
                w.set(i, CellKind::Dot);
            w.set(i + 1, CellKind::Blank);
            i += 2;
        } else if (isEucLead(b) && i + 1 < w.size()) {
            w.pair(i, eucToSjis({b, w.at(i + 1)}));
            i += 2;
        } else {
            w.single(i);
            ++i;
        }
    }
}

bool escapeAt(const CellWriter& w, qsizetype i, char c1)
{
    return w.at(i) == kEsc && i + 2 < w.size() && w.at(i + 1) == std::uint8_t(c1) &&
           w.at(i + 2) == 'B';
}

// The last ESC before `end` that starts a complete switch, at or after `begin`; -1: none.
qsizetype lastJisSwitch(const CellWriter& w, qsizetype begin, qsizetype end)
{
    const char* base = w.data().constData();
    while (end > begin) {
        const void* esc = memrchr(base + begin, kEsc, std::size_t(end - begin));
        if (!esc) return -1;
        const qsizetype p = static_cast<const char*>(esc) - base;
        if (escapeAt(w, p, '(') || escapeAt(w, p, '$')) return p;
        end = p;
    }
    return -1;
}

qsizetype nearestJisSwitch(CellWriter& w, qsizetype from)
{
    CharColumnCache& c = w.cache;
    if (c.jisSearched >= 0) {
        if (from >= c.jisSearched && from - c.jisSearched <= kCacheReach) {
            const qsizetype found = lastJisSwitch(w, c.jisSearched, from);
            if (found >= 0) c.jisSwitch = found;
            c.jisSearched = from;
            return c.jisSwitch;
        }
        if (from < c.jisSearched && c.jisSwitch < from) {
            c.jisSearched = from;
            return c.jisSwitch;
        }
    }
    c.jisSwitch = lastJisSwitch(w, 0, from);
    c.jisSearched = from;
    return c.jisSwitch;
}

void jis(CellWriter& w, qsizetype i)
{
    bool kanji = false;
    qsizetype switchAt = -1; // a switch to kanji that began above the view ends here
    // The nearest complete switch before the view decides the mode.
    const qsizetype p = nearestJisSwitch(w, i);
    if (p >= 0 && escapeAt(w, p, '$')) {
        if (p + 3 <= i) {
            kanji = true;
            if ((i - (p + 3)) % 2 == 1) {
                w.pair(i - 1, jisToSjis({w.at(i - 1), w.at(i)}));
                ++i;
            }
        } else {
            switchAt = p + 3;
        }
    }
    while (i < w.end()) {
        if (i == switchAt) kanji = true;
        if (!kanji) {
            if (escapeAt(w, i, '$')) {
                w.single(i), w.single(i + 1), w.single(i + 2);
                kanji = true;
                i += 3;
            } else {
                w.single(i++);
            }
        } else if (escapeAt(w, i, '(')) {
            w.single(i), w.single(i + 1), w.single(i + 2);
            kanji = false;
            i += 3;
        } else if (i + 1 < w.size()) {
            w.pair(i, jisToSjis({w.at(i), w.at(i + 1)}));
            i += 2;
        } else {
            w.set(i++, CellKind::Dot);
        }
    }
}

// A sequence of `n` bytes at `p` inside the data: its text, and whether it takes two cells.
void utf8Sequence(CellWriter& w, qsizetype p, int n)
{
    const QString text = QString::fromUtf8(w.data().constData() + p, n);
    const auto sjis = text.size() <= 2
                          ? utf8ToSjis(std::string_view(w.data().constData() + p, std::size_t(n)))
                          : std::nullopt;
    const bool valid =
        !text.isEmpty() && !text.contains(QChar::ReplacementCharacter) && text.size() <= 2;
    const QString shown = valid ? text : QStringLiteral("?");
    // Two cells when the system code page takes two bytes for it; a character it lacks by its
    // width on screen.
    const bool wide =
        valid && (sjis ? sjis->size() >= 2 : text.front().unicode() >= 0x1100 || text.size() == 2);
    if (wide) {
        w.set(p, CellKind::LeftHalf, shown);
        w.set(p + 1, CellKind::RightHalf, shown);
    } else {
        w.set(p, CellKind::Char, shown);
        w.set(p + 1, CellKind::Blank);
    }
    for (qsizetype k = p + 2; k < p + n; ++k)
        w.set(k, CellKind::Blank);
}

// The length of the unit that starts at `i`: a whole sequence, or one byte.
int utf8Unit(const CellWriter& w, qsizetype i)
{
    const int n = utf8SequenceLength(w.at(i));
    return n >= 2 && i + n <= w.size() ? n : 1;
}

void utf8(CellWriter& w, qsizetype i)
{
    // A unit starts after seven bytes that start no sequence: no sequence is longer than eight
    // bytes. Walk forward from the nearest such point (or the start) to the view.
    qsizetype sync = i;
    CharColumnCache& c = w.cache;
    if (c.utf8Unit >= 0 && c.utf8Unit <= i && i - c.utf8Unit <= kUtf8CacheReach) {
        sync = c.utf8Unit;
    } else {
        int quiet = 0;
        while (sync > 0 && quiet < 7) {
            quiet = utf8SequenceLength(w.at(sync - 1)) == 0 ? quiet + 1 : 0;
            --sync;
        }
        if (quiet == 7) sync += 7;
    }
    qsizetype p = sync;
    while (p < i) {
        const int n = utf8Unit(w, p);
        if (p + n > i) {
            c.utf8Unit = p;
            utf8Sequence(w, p, n); // a sequence from above the view continues in it
            i = p + n;
            break;
        }
        p += n;
    }
    if (p == i) c.utf8Unit = i;
    while (i < w.end()) {
        const int n = utf8Unit(w, i);
        if (n >= 2)
            utf8Sequence(w, i, n);
        else
            w.single(i);
        i += n;
    }
}

} // namespace

std::vector<CharCell> charColumnCells(const ByteBuffer& data, qsizetype from, qsizetype count,
                                      int code, CharColumnCache* cache, std::uint64_t revision)
{
    from = std::clamp<qsizetype>(from, 0, data.size());
    CharColumnCache scratch;
    if (cache && (cache->revision != revision || cache->code != code)) {
        *cache = CharColumnCache{};
        cache->revision = revision;
        cache->code = code;
    }
    CellWriter w(data, from, std::max<qsizetype>(count, 0), cache ? *cache : scratch);
    switch (code) {
    case CharShiftJis:
        shiftJis(w, from);
        break;
    case CharJis:
        jis(w, from);
        break;
    case CharEuc:
        euc(w, from);
        break;
    case CharUtf8:
        utf8(w, from);
        break;
    default:
        for (qsizetype i = from; i < w.end(); ++i)
            w.single(i);
        break;
    }
    return w.take();
}

} // namespace quellmar
