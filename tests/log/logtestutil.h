#pragma once
// Records, views and bytes that the log tests build their fixtures from.

#include "log/logrecord.h"
#include "log/logstore.h"

#include <QByteArray>
#include <QString>

#include <ostream>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\')
            *os << c;
        else
            *os << "\\x"
                << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
    }
    *os << '"';
}

namespace quellmar::test {

inline LocalTime timeOf(int year, int month, int day, int hour, int minute, int second,
                        int milliseconds, int dayOfWeek = 0)
{
    return {std::uint16_t(year),   std::uint16_t(month),       std::uint16_t(dayOfWeek),
            std::uint16_t(day),    std::uint16_t(hour),        std::uint16_t(minute),
            std::uint16_t(second), std::uint16_t(milliseconds)};
}

inline LogRecord dataRecord(int port, int kind, const QByteArray& data, int subId = 0)
{
    LogRecord r;
    r.port = port;
    r.kind = kind;
    r.subId = subId;
    r.data = data;
    r.time = timeOf(2015, 3, 7, 14, 37, 5, 123, 6);
    return r;
}

inline LogRecord messageRecord(int port, int code, const QByteArray& text = {})
{
    LogRecord r = dataRecord(port, 0, text);
    r.code = code;
    if (!text.isEmpty()) r.data.append('\0');
    return r;
}

// "41 42 0d" -> bytes; spaces are ignored.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A log view that only remembers its rows and how often the detail window was cleared.
struct RecordingView : LogRowSink
{
    std::vector<int> rows; // record numbers, oldest row first
    int removedFirst = 0;
    int clearedDetail = 0;

    void appendRow(const LogRecord& record) override { rows.push_back(record.number); }
    void removeFirstRow() override
    {
        rows.erase(rows.begin());
        ++removedFirst;
    }
    void removeAllRows() override { rows.clear(); }
    void clearDetail() override { ++clearedDetail; }
};

// The store's own row list, for comparing with what the view was told.
inline std::vector<int> storeRows(const LogStore& store)
{
    std::vector<int> rows;
    for (int i = 0; i < store.rowCount(); ++i)
        rows.push_back(store.recordOfRow(i)->number);
    return rows;
}

inline std::vector<int> storeNumbers(const LogStore& store)
{
    std::vector<int> numbers;
    for (int i = 0; i < store.RecordCount(); ++i)
        numbers.push_back(store.RecordAt(i).number);
    return numbers;
}

} // namespace quellmar::test
