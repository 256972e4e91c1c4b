#pragma once
// The four column texts and the two colours of a log row, and the digests that the exports
// share with the rows.

#include "log/logrecord.h"

#include <QString>

#include <cstdint>
#include <string>

namespace quellmar {

class CommSet;

// Bits of a logShow flag word.
enum LogShowBit : int {
    ShowRecords = 1,
    ShowByteCount = 2,
    ShowHexDigest = 4,
    ShowAsciiDigest = 8,
};

// The logShow word of `port` and `kind`; 0 for a port other than 0/1 or a kind other than 0..2,
// which records read from a file may carry: such records are kept but never shown.
int logShowFlags(const CommSet& display, int port, int kind);
inline bool isShownKind(const CommSet& display, int port, int kind)
{
    return (logShowFlags(display, port, kind) & ShowRecords) != 0;
}

struct LogRowTexts
{
    QString number;
    QString id;
    QString time;
    QString contents;
    friend bool operator==(const LogRowTexts&, const LogRowTexts&) = default;
};

// dateFormat 1: "HH:MI:SS.SSS", anything else "YYYY/MM/DD HH:MI:SS.SSS".
LogRowTexts logRowTexts(const LogRecord& record, const CommSet& display);
QString logRowNumberText(const LogRecord& record);
QString logRowIdText(const LogRecord& record);
QString logRowTimeText(const LocalTime& time, int dateFormat);
QString logRowContentsText(const LogRecord& record, const CommSet& display);
// The four texts joined by TABs, with a line end, in UTF-8: a row as a line of text.
ByteBuffer logRowLine(const LogRecord& record, const CommSet& display);
// The same line appended to `line`: a printer of many rows gathers them in one string.
void appendLogRowLine(std::string& line, const LogRecord& record, const CommSet& display);

struct LogRowColors
{
    std::uint32_t text = 0; // 0x00BBGGRR
    std::uint32_t back = 0;
    friend bool operator==(const LogRowColors&, const LogRowColors&) = default;
};

// The port's background and the kind's text colour; black on white outside the two ports and
// three kinds.
LogRowColors logRowColors(const LogRecord& record, const CommSet& display);

// 16 cells of "%02X" (two spaces past `count`), one space after every odd cell: 40 characters.
ByteBuffer hexCells(const char* bytes, qsizetype count);
// 16 characters: the byte itself when printable ASCII, "." otherwise, a space past `count`.
ByteBuffer asciiCells(const char* bytes, qsizetype count);
// The two digests of the first 16 data bytes.
ByteBuffer hexDigest(const ByteBuffer& data);
ByteBuffer asciiDigest(const ByteBuffer& data);
// A message record's text: its data up to the first zero byte or the end.
ByteBuffer messageDataText(const ByteBuffer& data);
// "%u.%u.%u.%u" of an address held first octet in the low byte.
ByteBuffer ipv4Text(std::uint32_t address);

} // namespace quellmar
