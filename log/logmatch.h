#pragma once
// What a search in the log looks for: bytes (in the pattern language of the reply rules: hex
// with "??" for any byte, quoted text, "*", masked bytes) or text in the records' character code
// (Shift-JIS, with or without case), and which records it looks at (ports, kinds, a time
// range). The log view's find bar, the journal and `log find` share it.

#include "log/logrecord.h"
#include "settings/replypattern.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace quellmar {

// Which records a search or a filter takes: ports 1 and 2, the three kinds, and an inclusive
// time range. A record of another port or kind number passes only while every port and kind
// is on.
struct LogFilter
{
    std::array<bool, 2> ports{true, true};
    std::array<bool, 3> kinds{true, true, true}; // message, send, receive
    std::optional<LocalTime> from;
    std::optional<LocalTime> to;

    bool passes(int port, int kind, const LocalTime& time) const;
    bool passes(const LogRecord& record) const
    {
        return passes(record.port, record.kind, record.time);
    }
    bool takesEverything() const;
};

// -1, 0 or 1 as `a` is before, at or after `b`; the day of the week is not compared.
int compareLocalTime(const LocalTime& a, const LocalTime& b);

// "2026-12-13 14:05:09.250", "2026/12/13 14:05", "2026-12-13T14:05:09" or "2026-12-13" (the
// day's start); nullopt for anything else or an impossible date or time.
std::optional<LocalTime> parseLogTime(const QString& text);

// A sequence of bytes with wildcards, or a text. An empty pattern matches every record.
class LogPattern
{
public:
    LogPattern() = default;

    // Bytes as a reply rule's match pattern gives them, found anywhere in a record. Hex digits
    // two per byte and "??" for any byte, spaces ignored ("48454c4c4f", "48 ?? 4C"), are
    // searched directly; quoted text ("\"NAK\""), "*" and masked bytes ("4F/F0") go through the
    // rules' matcher. Nullopt (with the reason in `problem`) for an odd digit, a single "?" or
    // anything the rules' language cannot read (its place and what was expected there).
    static std::optional<LogPattern> fromHex(const QString& text, QString* problem = nullptr);
    // A text, searched in the Shift-JIS bytes of sent and received data and in the shown text
    // of messages. Without case, ASCII letters match either case; a match always starts on a
    // character, never on the second byte of a double-byte character.
    static LogPattern fromText(const QString& text, bool matchCase);

    bool isEmpty() const { return m_bytes.empty() && m_text.isEmpty() && !m_rule; }
    bool isText() const { return m_isText; }

    // The first match in `data` starting at or after `from`, -1 for none.
    qsizetype find(const char* data, qsizetype size, qsizetype from = 0) const;
    // Whether `data` holds a match anywhere.
    bool isFoundIn(const char* data, qsizetype size) const;
    // Whether a record matches: data records by their bytes, messages (text only) by the text
    // the log view shows.
    bool matches(const LogRecord& record) const;
    // The same for a serialised record (as in a log file, without its length), read in place.
    bool matchesSerialized(const char* record, qsizetype size) const;

private:
    struct Byte
    {
        unsigned char value = 0;
        bool any = false;  // "??"
        bool fold = false; // an ASCII letter of a text without case
    };

    qsizetype findText(const char* data, qsizetype size, qsizetype from) const;
    bool matchesAt(const char* p) const;
    bool matchesMessage(int code, const char* data, qsizetype size) const;

    std::vector<Byte> m_bytes;
    // A pattern beyond hex and "??": the rules' matcher does the search.
    std::optional<MatchPattern> m_rule;
    QString m_text;
    bool m_isText = false;
    bool m_matchCase = true;
    // The longest run without wildcards, searched first.
    qsizetype m_anchor = 0;
    qsizetype m_anchorSize = 0;
    QByteArray m_anchorBytes;
};

// A pattern and a filter together: what a record must fulfil to be found.
struct LogMatcher
{
    LogPattern pattern;
    LogFilter filter;

    bool matches(const LogRecord& record) const
    {
        return filter.passes(record) && pattern.matches(record);
    }
    bool matchesSerialized(const char* record, qsizetype size) const;
};

} // namespace quellmar
