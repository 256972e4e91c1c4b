/*
 * Reads and writes log files: a 32-byte header whose first four bytes hold kLogFileMark in
 * little-endian order, then entries made of a 4-byte little-endian length and a record.
 * checkHeader consumes the header first, then EntryReader walks the entries, checking each length
 * before reading its bytes, and ReadLogFile or StreamLogFile turns the bytes into a LogRecord with
 * parseLogRecord. Writing goes the other way through appendRecord: LogFileWriter buffers the
 * output and writeFileWith puts the finished file in place. Every fault becomes a LogFileError,
 * which describeLogFileError and logFileErrorMessageId turn into text or a catalogue message.
 */
#include "log/logfile.h"

#include "log/logfileio.h"
#include "log/logstore.h"
#include "platform/regularfile.h"

#include <QFile>

#include <fcntl.h>

#include <algorithm>
#include <array>

namespace quellmar {

namespace {

// Entries longer than this arrive in pieces, so that memory grows only with bytes that exist.
constexpr qint64 kReadChunk = qint64(1) << 20;

// Fills kind, offset and the device's error text; entry, length and bytesLeft stay 0 unless the
// caller sets them.
LogFileError readError(LogFileError::Kind kind, const QIODevice& device, qint64 offset)
{
    LogFileError error;
    error.kind = kind;
    error.offset = offset;
    error.systemMessage = device.errorString();
    return error;
}

// Reads exactly `size` bytes into `out`; false when the device ends or fails first.
bool readExactly(QIODevice& device, qint64 size, ByteBuffer& out)
{
    // The buffer grows by at most kReadChunk beyond what has arrived: a 3 MiB length with 1.5 MiB
    // left grows to 1 MiB, then to 2 MiB, is cut to 1.5 MiB by the short read, and the next empty
    // read ends the loop.
    out.clear();
    while (out.size() < size) {
        const qint64 start = out.size();
        const qint64 piece = std::min(size - start, kReadChunk);
        out.resize(start + piece);
        const qint64 got = device.read(out.data() + start, piece);
        if (got <= 0) {
            // Drops the unfilled tail, so out.size() tells the caller how many bytes did arrive.
            out.resize(start);
            return false;
        }
        out.resize(start + got);
    }
    return true;
}

// Sequential devices have no position of their own, so the reader counts the bytes it took.
struct EntryReader
{
    QIODevice& device;
    // Starts after the header, which checkHeader has already taken from the device.
    qint64 offset = kLogFileHeaderSize;
    // 1-based number of the entry last begun; 0 before the first.
    int entry = 0;
    // The current entry's record bytes without the length field; replaced by each call to next.
    ByteBuffer bytes;

    // Reads the next entry into `bytes`; false at the clean end of the file.
    Result<bool, LogFileError> next();
    std::optional<LogFileError> checkLength(std::uint32_t length, qint64 offset) const;
};

// The tests run in this order, so the first that applies names the fault: a length of 0xFFFFFFF0
// with 100 bytes left is LengthPastEnd, not LengthTooLong. A sequential device has no known size,
// so there a length past the end shows only when readExactly runs short.
std::optional<LogFileError> EntryReader::checkLength(std::uint32_t length, qint64 offset) const
{
    LogFileError error;
    error.offset = offset;
    error.entry = entry;
    error.length = length;
    if (length == 0)
        error.kind = LogFileError::ZeroLength;
    else if (length < kRecordFixedSize)
        error.kind = LogFileError::LengthTooShort;
    else if (!device.isSequential() && length > device.size() - device.pos())
        error.kind = LogFileError::LengthPastEnd;
    else if (qint64(length) > kRecordFixedSize + kMaxRecordDataSize)
        error.kind = LogFileError::LengthTooLong;
    else
        return std::nullopt;
    error.bytesLeft = device.isSequential() ? 0 : device.size() - device.pos();
    return error;
}

Result<bool, LogFileError> EntryReader::next()
{
    // The length may come in several reads from a pipe; a read error reports the offset of the
    // first missing byte.
    const qint64 start = offset;
    char lengthBytes[4];
    qint64 got = 0;
    while (got < 4) {
        const qint64 n = device.read(lengthBytes + got, 4 - got);
        if (n < 0) return readError(LogFileError::ReadFailed, device, start + got);
        if (n == 0) break;
        got += n;
    }
    // No byte at all at an entry boundary is the clean end; a partial length is a ShortLength
    // fault.
    if (got == 0) return false;
    // Counted before the checks, so every entry fault carries the number of the entry it lies in.
    ++entry;
    if (got < 4) {
        LogFileError error = readError(LogFileError::ShortLength, device, start);
        error.entry = entry;
        return error;
    }
    const std::uint32_t length = readLe32(lengthBytes);
    if (auto error = checkLength(length, start)) return *error;
    // After checkLength, bytesLeft here reports how many record bytes did arrive.
    if (!readExactly(device, length, bytes)) {
        LogFileError error = readError(LogFileError::LengthPastEnd, device, start);
        error.entry = entry;
        error.length = length;
        error.bytesLeft = bytes.size();
        return error;
    }
    // Moves only after a whole entry, so the next entry's faults point at its own length field.
    offset = start + 4 + length;
    return true;
}

// Only the first four header bytes are checked; the other 28 are read and ignored.
Result<void, LogFileError> checkHeader(QIODevice& device)
{
    ByteBuffer header;
    if (!readExactly(device, kLogFileHeaderSize, header))
        return readError(LogFileError::ShortHeader, device, 0);
    if (readLe32(header.constData()) != kLogFileMark)
        return readError(LogFileError::WrongMark, device, 0);
    return Ok{};
}

} // namespace

ByteBuffer logFileHeader()
{
    ByteBuffer header(kLogFileHeaderSize, '\0');
    writeLe32(header.data(), kLogFileMark);
    return header;
}

namespace {

// Ten 32-bit fields (40 bytes) and eight 16-bit time fields (16 bytes) make the 56 fixed bytes of
// kRecordFixedSize, then the data; parseLogRecord reads them at the same offsets.
void appendRecord(ByteBuffer& out, const LogRecord& r)
{
    for (const std::int32_t v : {r.number, r.port, r.kind, r.subId, r.code, r.error, r.target,
                                 r.reserved, std::int32_t(r.address), r.remotePort})
        appendLe32(out, std::uint32_t(v));
    for (const std::uint16_t v : {r.time.year, r.time.month, r.time.dayOfWeek, r.time.day,
                                  r.time.hour, r.time.minute, r.time.second, r.time.milliseconds})
        appendLe16(out, v);
    out += r.data;
}

} // namespace

ByteBuffer serializeLogRecord(const LogRecord& r)
{
    ByteBuffer out;
    out.reserve(kRecordFixedSize + r.data.size());
    appendRecord(out, r);
    return out;
}

std::optional<LogRecord> parseLogRecord(const char* p, qsizetype size)
{
    if (size < kRecordFixedSize) return std::nullopt;
    const auto field = [p](int i) { return std::int32_t(readLe32(p + 4 * i)); };
    const auto time = [p](int i) { return readLe16(p + 40 + 2 * i); };
    LogRecord r;
    r.number = field(0);
    r.port = field(1);
    r.kind = field(2);
    r.subId = field(3);
    r.code = field(4);
    r.error = field(5);
    r.target = field(6);
    r.reserved = field(7);
    r.address = std::uint32_t(field(8));
    r.remotePort = field(9);
    r.time = {time(0), time(1), time(2), time(3), time(4), time(5), time(6), time(7)};
    r.data = ByteBuffer(p + kRecordFixedSize, size - kRecordFixedSize);
    return r;
}

void appendLogFileEntry(ByteBuffer& out, const LogRecord& record)
{
    // The length counts the record but not its own four bytes: 10 data bytes give 66.
    appendLe32(out, std::uint32_t(kRecordFixedSize + record.data.size()));
    appendRecord(out, record);
}

ByteBuffer logFileEntry(const LogRecord& record)
{
    ByteBuffer entry;
    entry.reserve(4 + kRecordFixedSize + record.data.size());
    appendLogFileEntry(entry, record);
    return entry;
}

LogFileError logOpenError(const FileFailure& failure)
{
    LogFileError error;
    // Only the NotRegular step becomes NotRegularFile; every other step becomes CannotOpen.
    error.kind = failure.step == FileFailure::NotRegular ? LogFileError::NotRegularFile
                                                         : LogFileError::CannotOpen;
    error.systemMessage = failure.reason;
    return error;
}

LogFileError logWriteError(const QString& path, const FileFailure& failure, qint64 written)
{
    LogFileError error;
    // A file that could not be made at all names the path in the text; a later failure keeps the
    // system's reason and the bytes written.
    if (failure.step == FileFailure::NotRegular || failure.step == FileFailure::Open) {
        error.kind = LogFileError::CannotCreate;
        error.systemMessage = describeFileFailure(path, failure);
        return error;
    }
    error.kind = LogFileError::WriteFailed;
    error.offset = written;
    error.systemMessage = failure.reason;
    return error;
}

Result<void, LogFileError>
writeFileWith(const LogStore& store, const QString& path,
              const std::function<Result<void, LogFileError>(QIODevice&)>& write)
{
    LogFileError error;
    // Checked before FileReplacement is built, so an empty store never touches the path.
    if (store.RecordCount() == 0) {
        error.kind = LogFileError::EmptyLog;
        return error;
    }
    FileReplacement file(path);
    if (const auto refused = file.open()) return logWriteError(path, *refused);
    auto written = write(file.device());
    // A failed write returns before commit is called.
    if (!written) return written;
    if (const auto failed = file.commit())
        return logWriteError(path, *failed, file.device().size());
    return Ok{};
}

Result<LogReadSummary, LogFileError> ReadLogFile(LogStore& store, QIODevice& device,
                                                 const ContinueReading& ask)
{
    // The header is checked before ClearLog, so a file with a wrong header leaves the store as it
    // was.
    if (auto header = checkHeader(device); !header) return header.error();
    store.ClearLog();
    LogReadSummary summary;
    EntryReader reader{device, kLogFileHeaderSize, 0, {}};
    int sinceQuestion = 0;
    for (;;) {
        auto more = reader.next();
        if (!more) return more.error();
        if (!*more) return summary;
        // checkLength has rejected every length below kRecordFixedSize, so parsing always yields a
        // record and the dereferences hold.
        std::optional<LogRecord> record =
            parseLogRecord(reader.bytes.constData(), reader.bytes.size());
        // With maxLog() of 1000, records 1 to 1000 are added; once the 1001st is read, ask(1000)
        // decides whether it and up to 1000 more follow. A false answer drops the record already
        // read.
        if (sinceQuestion >= store.maxLog()) {
            if (ask && !ask(summary.recordsRead)) {
                summary.stoppedByAnswer = true;
                return summary;
            }
            sinceQuestion = 0;
        }
        store.AddLog(std::move(*record), false);
        ++sinceQuestion;
        ++summary.recordsRead;
    }
}

LogStreamSummary StreamLogFile(QIODevice& device, const std::function<void(LogRecord&)>& take)
{
    LogStreamSummary summary;
    if (auto header = checkHeader(device); !header) {
        summary.fault = header.error();
        return summary;
    }
    EntryReader reader{device, kLogFileHeaderSize, 0, {}};
    for (;;) {
        auto more = reader.next();
        if (!more) {
            summary.fault = more.error();
            return summary;
        }
        if (!*more) return summary;
        std::optional<LogRecord> record =
            parseLogRecord(reader.bytes.constData(), reader.bytes.size());
        reader.bytes.clear(); // the record holds its own copy
        // Numbers by the index in the file, wrapping to 0 after LogStore::kNumberCount records,
        // instead of keeping the number the file stored.
        record->number = int(summary.records % LogStore::kNumberCount);
        take(*record);
        ++summary.records;
    }
}

Result<LogReadSummary, LogFileError> ReadLogFile(LogStore& store, const QString& path,
                                                 const ContinueReading& ask)
{
    auto file = openInputFile(path);
    if (!file) return logOpenError(file.error());
    return ReadLogFile(store, **file, ask);
}

Result<void, LogFileError> WriteLogFile(const LogStore& store, QIODevice& device)
{
    LogFileWriter writer(device);
    writer.append(logFileHeader());
    // Stops adding entries once a flush has failed; finish then reports how many bytes did go out.
    for (int i = 0; i < store.RecordCount() && writer.ok(); ++i)
        writer.append(logFileEntry(store.RecordAt(i)));
    return writer.finish();
}

Result<void, LogFileError> WriteLogFile(const LogStore& store, const QString& path)
{
    return writeFileWith(store, path,
                         [&store](QIODevice& device) { return WriteLogFile(store, device); });
}

QString describeLogFileError(const LogFileError& e)
{
    // Built for every kind but used only by the entry faults.
    const QString entry = QStringLiteral("entry %1 at offset %2: ").arg(e.entry).arg(e.offset);
    QString text;
    switch (e.kind) {
    case LogFileError::CannotOpen:
        text = QStringLiteral("cannot open the file");
        break;
    case LogFileError::NotRegularFile:
        return e.systemMessage;
    case LogFileError::ShortHeader:
        text = QStringLiteral("not a log file: shorter than its 32-byte header");
        break;
    case LogFileError::WrongMark:
        text = QStringLiteral("not a log file: the format mark is not 100");
        break;
    case LogFileError::ShortLength:
        text = entry + QStringLiteral("the file ends inside the entry length");
        break;
    case LogFileError::ZeroLength:
        text = entry + QStringLiteral("entry length 0");
        break;
    case LogFileError::LengthTooShort:
        text = entry +
               QStringLiteral("entry length %1 is below the 56 bytes of a record").arg(e.length);
        break;
    case LogFileError::LengthPastEnd:
        text =
            entry + QStringLiteral("entry length %1 is longer than the %2 bytes left in the file")
                        .arg(e.length)
                        .arg(e.bytesLeft);
        break;
    case LogFileError::LengthTooLong:
        text = entry + QStringLiteral("entry length %1 is longer than the %2 bytes of the largest "
                                      "record the program writes")
                           .arg(e.length)
                           .arg(kRecordFixedSize + kMaxRecordDataSize);
        break;
    case LogFileError::ReadFailed:
        text = QStringLiteral("read error at offset %1").arg(e.offset);
        break;
    case LogFileError::EmptyLog:
        return QStringLiteral("there are no log records; nothing was written");
    case LogFileError::CannotCreate:
        text = QStringLiteral("cannot create the file");
        break;
    case LogFileError::WriteFailed:
        text = QStringLiteral("write error after %1 bytes").arg(e.offset);
        break;
    }
    // Only these kinds carry a system reason worth showing.
    const bool systemMatters =
        e.kind == LogFileError::CannotOpen || e.kind == LogFileError::ReadFailed ||
        e.kind == LogFileError::CannotCreate || e.kind == LogFileError::WriteFailed;
    if (systemMatters && !e.systemMessage.isEmpty())
        text += QStringLiteral(" (%1)").arg(e.systemMessage);
    return text;
}

UiMessage logFileErrorMessageId(const LogFileError& error)
{
    switch (error.kind) {
    case LogFileError::EmptyLog:
        return UiMessage::LogNoData;
    case LogFileError::CannotCreate:
    case LogFileError::WriteFailed:
        return UiMessage::LogWriteError;
    // Every other kind, CannotOpen and NotRegularFile included, shows as a read error.
    default:
        return UiMessage::LogReadError;
    }
}

} // namespace quellmar
