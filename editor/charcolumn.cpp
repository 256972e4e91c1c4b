#include "editor/charcolumn.h"

#include "editor/textcodec.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

namespace quellmar {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

bool isEucRunByte(std::uint8_t b)
{
    return b == kEucSingleShift || isEucLead(b);
}

// Writes the cells of a decoded text into the window [from, end) of the cells.
class CellWriter
{
public:
    CellWriter(const ByteBuffer& data, qsizetype from, qsizetype count)
        : m_data(data), m_from(from), m_end(std::min(from + count, data.size()))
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
        const char bytes[2] = {char(sjis.first), char(sjis.second)};
        const QString text = sjisToQString(std::string_view(bytes, 2));
        set(i, CellKind::LeftHalf, text);
        set(i + 1, CellKind::RightHalf, text);
    }
    void kana(qsizetype i, std::uint8_t b)
    {
        const char byte = char(b);
        set(i, CellKind::Char, sjisToQString(std::string_view(&byte, 1)));
    }
    std::vector<CharCell> take() { return std::move(m_cells); }

private:
    const ByteBuffer& m_data;
    qsizetype m_from;
    qsizetype m_end;
    std::vector<CharCell> m_cells;
};

// The length of the run of bytes of `inRun` that ends just before `from`.
template <typename Pred> qsizetype runBefore(const ByteBuffer& data, qsizetype from, Pred inRun)
{
    qsizetype i = from;
    while (i > 0 && inRun(std::uint8_t(data[i - 1])))
        --i;
    return from - i;
}

void shiftJis(CellWriter& w, qsizetype i)
{
    if (i > 0 && runBefore(w.data(), i, isSjisLead) % 2 == 1) {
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
    if (i > 0 && runBefore(w.data(), i, isEucRunByte) % 2 == 1) {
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

void jis(CellWriter& w, qsizetype i)
{
    bool kanji = false;
    qsizetype switchAt = -1; // a switch to kanji that began above the view ends here
    // The nearest complete switch before the view decides the mode.
    for (qsizetype p = i - 1; p >= 0; --p) {
        const char* base = w.data().constData();
        const void* esc = memrchr(base, kEsc, std::size_t(p + 1));
        if (!esc) break;
        p = static_cast<const char*>(esc) - base;
        if (escapeAt(w, p, '(')) break;
        if (escapeAt(w, p, '$')) {
            if (p + 3 <= i) {
                kanji = true;
                if ((i - (p + 3)) % 2 == 1) {
                    w.pair(i - 1, jisToSjis({w.at(i - 1), w.at(i)}));
                    ++i;
                }
            } else {
                switchAt = p + 3;
            }
            break;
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
    int quiet = 0;
    while (sync > 0 && quiet < 7) {
        quiet = utf8SequenceLength(w.at(sync - 1)) == 0 ? quiet + 1 : 0;
        --sync;
    }
    if (quiet == 7) sync += 7;
    qsizetype p = sync;
    while (p < i) {
        const int n = utf8Unit(w, p);
        if (p + n > i) {
            utf8Sequence(w, p, n); // a sequence from above the view continues in it
            i = p + n;
            break;
        }
        p += n;
    }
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
                                      int code)
{
    from = std::clamp<qsizetype>(from, 0, data.size());
    CellWriter w(data, from, std::max<qsizetype>(count, 0));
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
