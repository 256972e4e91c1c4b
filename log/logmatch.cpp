#include "log/logmatch.h"

#include "log/logfile.h"
#include "log/logrows.h"
#include "log/messages.h"
#include "platform/codepage.h"
#include "settings/commset.h"
#include "settings/replyruleform.h"

#include <QRegularExpression>

#include <cstring>
#include <tuple>

namespace quellmar {

namespace {

// Data shorter than this is searched byte by byte for the anchor's first byte.
constexpr qsizetype kShortData = 256;

// Shift-JIS lead bytes: a byte in these ranges starts a two-byte character.
bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

unsigned char lowerAscii(unsigned char b)
{
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

bool isDataKind(int kind)
{
    return kind == KindSend || kind == KindReceive;
}

// The contents column of a message record: its catalogue text and its data text.
QString messageText(int code, const char* data, qsizetype size)
{
    QString text = MessageText(std::uint32_t(code));
    // A message without data is its catalogue text alone.
    if (size > 0)
        text += QStringLiteral(" (") +
                recordDataText(sjisToQString(messageDataText(ByteBuffer(data, size)))) +
                QLatin1Char(')');
    return text;
}

LocalTime serializedTime(const char* p)
{
    const auto at = [p](int i) { return readLe16(p + 40 + 2 * i); };
    return {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
}

} // namespace

// dayOfWeek is left out of the key, so times differing only in it compare equal.
int compareLocalTime(const LocalTime& a, const LocalTime& b)
{
    const auto key = [](const LocalTime& t) {
        return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    };
    if (key(a) < key(b)) return -1;
    return key(b) < key(a) ? 1 : 0;
}

std::optional<LocalTime> parseLogTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?$)"));
    // Accepts '-' or '/' between date parts, then optionally ' ' or 'T', hours:minutes, seconds
    // and 1 to 3 fraction digits; missing parts are 0. The day is checked only against 1..31 and
    // the year not at all.
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const auto number = [&m](int i) { return m.captured(i).isEmpty() ? 0 : m.captured(i).toInt(); };
    LocalTime t;
    t.year = std::uint16_t(number(1));
    t.month = std::uint16_t(number(2));
    t.day = std::uint16_t(number(3));
    t.hour = std::uint16_t(number(4));
    t.minute = std::uint16_t(number(5));
    t.second = std::uint16_t(number(6));
    QString millis = m.captured(7);
    // Pads the fraction on the right to milliseconds: ".5" gives 500, ".05" gives 50.
    while (!millis.isEmpty() && millis.size() < 3)
        millis += QLatin1Char('0');
    t.milliseconds = std::uint16_t(millis.toInt());
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return std::nullopt;
    return t;
}

bool LogFilter::passes(int port, int kind, const LocalTime& time) const
{
    // Port 0 or 1 needs its own flag; any other port passes only when both flags are on. Kinds 0
    // to 2 work the same way against three flags.
    if (port >= 0 && port < 2) {
        if (!ports[std::size_t(port)]) return false;
    } else if (!(ports[0] && ports[1])) {
        return false;
    }
    if (kind >= 0 && kind < 3) {
        if (!kinds[std::size_t(kind)]) return false;
    } else if (!(kinds[0] && kinds[1] && kinds[2])) {
        return false;
    }
    if (from && compareLocalTime(time, *from) < 0) return false;
    if (to && compareLocalTime(time, *to) > 0) return false;
    return true;
}

// True when passes could reject nothing, so LogMatcher can skip reading port, kind and time.
bool LogFilter::takesEverything() const
{
    return ports[0] && ports[1] && kinds[0] && kinds[1] && kinds[2] && !from && !to;
}

std::optional<LogPattern> LogPattern::fromHex(const QString& text, QString* problem)
{
    const auto fail = [problem](const QString& why) -> std::optional<LogPattern> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    QString digits = text;
    digits.remove(QRegularExpression(QStringLiteral("\\s")));
    if (digits.isEmpty()) return fail(QStringLiteral("no bytes given"));
    static const QRegularExpression plainHex(QStringLiteral("^[0-9A-Fa-f?]*$"));
    // Any character other than hex digits and '?' sends the whole unstripped text to the
    // reply-rule parser as Shift-JIS.
    if (!plainHex.match(digits).hasMatch()) {
        // Quoted text, "*" or masks: the whole language of the reply rules.
        auto rule = MatchPattern::parse(qStringToSjis(text));
        if (!rule) {
            const std::optional<PatternProblem> where = patternProblem(text, PatternUse::Match);
            // The position shown is 1-based; without a patternProblem result it falls back to
            // character 1 and the parser's expectation.
            return fail(QStringLiteral("\"%1\": at character %2, expected %3")
                            .arg(text)
                            .arg(where ? where->index + 1 : 1)
                            .arg(where ? where->expected() : rule.error().expected()));
        }
        LogPattern pattern;
        pattern.m_rule = std::move(*rule);
        return pattern;
    }
    if (digits.size() % 2 != 0)
        return fail(QStringLiteral("\"%1\": an odd number of hex digits").arg(text));
    LogPattern pattern;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        Byte byte;
        // Only a pair of '?' is a wildcard; a single '?' beside a hex digit fails, as hexValue
        // gives -1 for it.
        if (digits[i] == QLatin1Char('?') && digits[i + 1] == QLatin1Char('?')) {
            byte.any = true;
        } else {
            const int high = hexValue(digits[i]);
            const int low = hexValue(digits[i + 1]);
            if (high < 0 || low < 0)
                return fail(QStringLiteral("\"%1\": \"%2\" is neither a hex byte nor ??")
                                .arg(text, digits.mid(i, 2)));
            byte.value = static_cast<unsigned char>(high * 16 + low);
        }
        pattern.m_bytes.push_back(byte);
    }
    // The longest run of fixed bytes leads the search.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= qsizetype(pattern.m_bytes.size()); ++i) {
        if (i < qsizetype(pattern.m_bytes.size()) && !pattern.m_bytes[std::size_t(i)].any) continue;
        if (i - runStart > pattern.m_anchorSize) {
            pattern.m_anchor = runStart;
            pattern.m_anchorSize = i - runStart;
        }
        runStart = i + 1;
    }
    for (qsizetype i = 0; i < pattern.m_anchorSize; ++i)
        pattern.m_anchorBytes.append(
            char(pattern.m_bytes[std::size_t(pattern.m_anchor + i)].value));
    return pattern;
}

LogPattern LogPattern::fromText(const QString& text, bool matchCase)
{
    LogPattern pattern;
    pattern.m_isText = true;
    pattern.m_matchCase = matchCase;
    pattern.m_text = text;
    const ByteBuffer bytes = qStringToSjis(text);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A double-byte character is never folded, as its trail byte may lie in the ASCII letter
        // range; a lead byte at the very end counts as a single byte.
        if (isLeadByte(b) && i + 1 < bytes.size()) {
            pattern.m_bytes.push_back({b, false, false});
            pattern.m_bytes.push_back({static_cast<unsigned char>(bytes[++i]), false, false});
            continue;
        }
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        // Folded bytes are stored lowercase and compared with the lowered data byte, so "Abc"
        // without matchCase also finds "aBC".
        const bool fold = !matchCase && letter;
        pattern.m_bytes.push_back({fold ? lowerAscii(b) : b, false, fold});
    }
    return pattern;
}

// The caller must provide m_bytes.size() readable bytes at p; wildcard bytes are skipped.
bool LogPattern::matchesAt(const char* p) const
{
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        const Byte& byte = m_bytes[i];
        if (byte.any) continue;
        const auto b = static_cast<unsigned char>(p[i]);
        if ((byte.fold ? lowerAscii(b) : b) != byte.value) return false;
    }
    return true;
}

qsizetype LogPattern::findText(const char* data, qsizetype size, qsizetype from) const
{
    const qsizetype length = qsizetype(m_bytes.size());
    // Walks the characters from the start, so that a match never begins on a second byte.
    for (qsizetype i = 0; i + length <= size;) {
        // Positions before `from` are stepped over, not jumped, so character boundaries stay those
        // seen from the start.
        if (i >= from && matchesAt(data + i)) return i;
        i += isLeadByte(static_cast<unsigned char>(data[i])) ? 2 : 1;
    }
    return -1;
}

qsizetype LogPattern::find(const char* data, qsizetype size, qsizetype from) const
{
    if (m_rule) {
        // The first start from which the pattern matches the bytes that follow.
        std::vector<Capture> captures;
        // Tries every start up to `size` itself, where the rule sees no bytes.
        for (qsizetype at = from; at <= size; ++at)
            if (m_rule->matches(data + at, std::size_t(size - at), RuleStartsWith, captures))
                return at;
        return -1;
    }
    const qsizetype length = qsizetype(m_bytes.size());
    // An empty pattern matches at `from` itself.
    if (length == 0) return from <= size ? from : -1;
    if (m_isText) return findText(data, size, from);
    if (m_anchorSize == 0) return from + length <= size ? from : -1; // wildcards only
    const char* end = data + size;
    // Searches for the anchor, which lies m_anchor bytes after the pattern's start, and works back
    // to that start from each hit.
    const char* p = data + from + m_anchor;
    const auto first = static_cast<unsigned char>(m_anchorBytes[0]);
    while (p < end) {
        // A record is mostly shorter than what memmem spends on preparing its needle: data
        // that short is looked through for the anchor's first byte instead.
        const void* hit = end - p < kShortData
                              ? std::memchr(p, first, std::size_t(end - p))
                              : ::memmem(p, std::size_t(end - p), m_anchorBytes.constData(),
                                         std::size_t(m_anchorSize));
        if (!hit) return -1;
        const char* at = static_cast<const char*>(hit);
        const char* start = at - m_anchor;
        // Hits only move right, so once a match here would run past the data, no later one fits.
        if (start + length > end) return -1;
        // memchr finds only the first byte, so the whole anchor is compared before the other bytes
        // and wildcards.
        if (std::memcmp(at, m_anchorBytes.constData(), std::size_t(m_anchorSize)) == 0 &&
            matchesAt(start))
            return start - data;
        // Resumes one byte after the hit, so overlapping candidates are still tried.
        p = at + 1;
    }
    return -1;
}

bool LogPattern::isFoundIn(const char* data, qsizetype size) const
{
    // Rule patterns use RuleContains over the whole data instead of the start-by-start search in
    // find.
    if (!m_rule) return find(data, size) >= 0;
    std::vector<Capture> captures;
    return m_rule->matches(data, std::size_t(size), RuleContains, captures);
}

bool LogPattern::matchesMessage(int code, const char* data, qsizetype size) const
{
    // Hex and rule patterns never match messages; text patterns use Qt's case handling on the
    // shown text, not the byte folding.
    if (!m_isText) return false;
    return messageText(code, data, size)
        .contains(m_text, m_matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool LogPattern::matches(const LogRecord& record) const
{
    if (isEmpty()) return true;
    if (record.kind == KindMessage)
        return matchesMessage(record.code, record.data.constData(), record.data.size());
    // Kinds other than message, send and receive match only the empty pattern.
    if (!isDataKind(record.kind)) return false;
    return isFoundIn(record.data.constData(), record.data.size());
}

bool LogPattern::matchesSerialized(const char* record, qsizetype size) const
{
    // Kind is field 2 at offset 8 and code field 4 at offset 16; a record shorter than the fixed
    // part never matches, even with an empty pattern.
    if (size < kRecordFixedSize) return false;
    if (isEmpty()) return true;
    const int kind = std::int32_t(readLe32(record + 8));
    const char* data = record + kRecordFixedSize;
    const qsizetype dataSize = size - kRecordFixedSize;
    if (kind == KindMessage)
        return matchesMessage(std::int32_t(readLe32(record + 16)), data, dataSize);
    if (!isDataKind(kind)) return false;
    return isFoundIn(data, dataSize);
}

bool LogMatcher::matchesSerialized(const char* record, qsizetype size) const
{
    if (size < kRecordFixedSize) return false;
    // Port is field 1 at offset 4; the filter is read only when it could reject something.
    if (!filter.takesEverything() &&
        !filter.passes(std::int32_t(readLe32(record + 4)), std::int32_t(readLe32(record + 8)),
                       serializedTime(record)))
        return false;
    return pattern.matchesSerialized(record, size);
}

} // namespace quellmar
