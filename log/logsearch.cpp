/*
 * Turns find-bar settings into a LogMatcher and keeps the matching rows as a sorted index list.
 * makeLogMatcher fails only on unreadable hex; the list relies on rows arriving in ascending order
 * so its binary searches hold.
 */
#include "log/logsearch.h"

#include <algorithm>

namespace quellmar {

std::optional<LogMatcher> makeLogMatcher(const LogSearchSettings& settings, QString* problem)
{
    LogMatcher matcher;
    // Any other port value leaves both ports on.
    if (settings.port == 1 || settings.port == 2)
        matcher.filter.ports = {settings.port == 1, settings.port == 2};
    matcher.filter.kinds = settings.kinds;
    // An empty pattern matches every record, so only the filters decide.
    if (settings.text.isEmpty()) return matcher;
    if (!settings.hex) {
        matcher.pattern = LogPattern::fromText(settings.text, settings.matchCase);
        return matcher;
    }
    const std::optional<LogPattern> pattern = LogPattern::fromHex(settings.text, problem);
    if (!pattern) return std::nullopt;
    matcher.pattern = *pattern;
    return matcher;
}

void LogMatchList::dropFront(qint64 count)
{
    // Example: rows {2, 5, 9}, count 5 keeps {5, 9}, which become {0, 4}.
    const auto first = std::lower_bound(m_rows.begin(), m_rows.end(), count);
    m_rows.erase(m_rows.begin(), first);
    for (qint64& row : m_rows)
        row -= count;
}

bool LogMatchList::contains(qint64 row) const
{
    return std::binary_search(m_rows.begin(), m_rows.end(), row);
}

qint64 LogMatchList::lowerBound(qint64 row) const
{
    return std::lower_bound(m_rows.begin(), m_rows.end(), row) - m_rows.begin();
}

std::optional<qint64> LogMatchList::next(qint64 from, bool forward, bool* wrapped) const
{
    if (wrapped) *wrapped = false;
    if (m_rows.empty()) return std::nullopt;
    if (forward) {
        // Strictly after `from`, so the current match is skipped; `from` -1 yields the first row.
        const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), from);
        if (it != m_rows.end()) return *it;
        if (wrapped) *wrapped = true;
        return m_rows.front();
    }
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), from);
    // With `from` -1 or no row before it, the search wraps to the last row.
    if (from >= 0 && it != m_rows.begin()) return *(it - 1);
    if (wrapped) *wrapped = true;
    return m_rows.back();
}

} // namespace quellmar
