#pragma once
// Log file entries written by hand: each record as its 32-bit little-endian length and its
// serialized bytes, as a log file or an auto-save file holds them after the header.

#include "log/logfile.h"

#include <vector>

namespace quellmar::test {

inline QByteArray logFileEntries(const std::vector<LogRecord>& records)
{
    QByteArray out;
    for (const LogRecord& r : records) {
        const ByteBuffer bytes = serializeLogRecord(r);
        appendLe32(out, std::uint32_t(bytes.size()));
        out += bytes;
    }
    return out;
}

} // namespace quellmar::test
