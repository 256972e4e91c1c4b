#pragma once
// The state of a find bar over the log or the journal: what it searches (a text with or without
// case, or hex bytes with "??"), the port and kind filters, and the sorted rows that match, with
// next and previous around the end.

#include "log/logmatch.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace quellmar {

struct LogSearchSettings
{
    QString text;
    bool hex = false;
    bool matchCase = false;
    int port = 0;                                // 0 both, 1 Port 1, 2 Port 2
    std::array<bool, 3> kinds{true, true, true}; // events, sent, received
    friend bool operator==(const LogSearchSettings&, const LogSearchSettings&) = default;
};

// The matcher of the settings; nullopt, with the reason, for hex that cannot be read.
std::optional<LogMatcher> makeLogMatcher(const LogSearchSettings& settings,
                                         QString* problem = nullptr);

// The rows that match, in ascending order.
class LogMatchList
{
public:
    void clear() { m_rows.clear(); }
    void assign(std::vector<qint64> rows) { m_rows = std::move(rows); }
    // `row` must come after every row in the list.
    void append(qint64 row) { m_rows.push_back(row); }
    // The rows before `count` leave; the others move up by `count` (the oldest rows went).
    void dropFront(qint64 count);

    qint64 count() const { return qint64(m_rows.size()); }
    bool contains(qint64 row) const;
    qint64 at(qint64 index) const { return m_rows[std::size_t(index)]; }
    // The index of `row` in the list, or of the first row after it.
    qint64 lowerBound(qint64 row) const;

    // The first match after `from` (forward) or before it, going round the end; `from` -1
    // starts before the first row. Nullopt when nothing matches; `wrapped` tells whether the
    // search went round.
    std::optional<qint64> next(qint64 from, bool forward, bool* wrapped = nullptr) const;

private:
    std::vector<qint64> m_rows;
};

} // namespace quellmar
