#pragma once
// Log files (".vkl"): a 32-byte header with the mark 100, then entries of a 4-byte length and a
// serialised record. The same format serves saved logs and the real-time auto-save files. The
// CSV and text exports write the shown records in Shift-JIS.

#include "log/logrecord.h"
#include "log/messages.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class QIODevice;

namespace quellmar {

class CommSet;
class LogStore;

constexpr std::uint32_t kLogFileMark = 100;
constexpr qsizetype kLogFileHeaderSize = 32;
constexpr qsizetype kRecordFixedSize = 56; // the fields before the data bytes
// The most data bytes of a record the program writes: a read or a send is at most this long.
constexpr qint64 kMaxRecordDataSize = 0x7FFFFFFF;

// The bytes of one record without its length: ten 32-bit fields, the time, then the data.
ByteBuffer serializeLogRecord(const LogRecord& record);
// nullopt when `size` is below the fixed part. The data is everything after it.
std::optional<LogRecord> parseLogRecord(const char* bytes, qsizetype size);
ByteBuffer logFileHeader();

struct LogFileError
{
    enum Kind {
        CannotOpen,     // the file cannot be opened for reading
        NotRegularFile, // a FIFO, a device, a directory or a socket (systemMessage says which)
        ShortHeader,    // fewer than 32 bytes
        WrongMark,      // the first four bytes are not 100
        ShortLength,    // the file ends inside an entry's length
        ZeroLength,     // an entry length of 0
        LengthTooShort, // an entry length below 56
        LengthPastEnd,  // an entry longer than the rest of the file
        LengthTooLong,  // an entry longer than the largest record the program writes
        ReadFailed,     // the system reported a read error
        EmptyLog,       // nothing to save or export
        CannotCreate,   // the file cannot be created
        WriteFailed,    // a write or the closing flush failed
    };
    Kind kind = ReadFailed;
    qint64 offset = 0; // where the fault lies in the file
    int entry = 0;     // 1-based entry number for entry faults
    std::uint32_t length = 0;
    qint64 bytesLeft = 0;  // LengthPastEnd: the bytes after the length field
    QString systemMessage; // the device's error text, or what a path that is no file names
};

// One English sentence for the command line, e.g. "entry 3 at offset 212: length 4294967280 is
// longer than the 100 bytes left in the file".
QString describeLogFileError(const LogFileError& error);
// The catalogue message the window shows for it (no data, write error or read error).
UiMessage logFileErrorMessageId(const LogFileError& error);

struct FileFailure;
// A file to read that openInputFile refused (NotRegularFile) or could not open (CannotOpen).
LogFileError logOpenError(const FileFailure& failure);
// A file to write that FileReplacement refused or could not make (CannotCreate, the path named
// in the text), or not write or put in its place after `written` bytes (WriteFailed).
LogFileError logWriteError(const QString& path, const FileFailure& failure, qint64 written = 0);

// Asked when MAXLOG records have been read since the start or the last question and another
// record follows; true goes on reading (the oldest records give way), false stops without an
// error. `recordsRead` counts every record read so far. No function means "go on".
using ContinueReading = std::function<bool(int recordsRead)>;

struct LogReadSummary
{
    int recordsRead = 0;
    bool stoppedByAnswer = false;
};

// Replaces the store's content with the file's records, renumbered from 0, added as not live.
// The store is cleared only once the header is found valid, so a wrong file leaves the log as it
// was. On a fault inside the entries, the records read before it stay in the store. A path is
// opened with openInputFile: a regular file or a pipe with a writer, nothing that could wait.
Result<LogReadSummary, LogFileError> ReadLogFile(LogStore& store, const QString& path,
                                                 const ContinueReading& ask = {});
Result<LogReadSummary, LogFileError> ReadLogFile(LogStore& store, QIODevice& device,
                                                 const ContinueReading& ask = {});

// The whole store, oldest first. An empty store writes nothing and leaves the file untouched.
// The file is replaced whole once it is written (FileReplacement): a path that is no regular
// file is refused, and a failed write leaves the old file as it was.
Result<void, LogFileError> WriteLogFile(const LogStore& store, const QString& path);
Result<void, LogFileError> WriteLogFile(const LogStore& store, QIODevice& device);

// The records shown under the store's display settings; No. counts hidden records too.
// Reads a log file record by record, for a reader that keeps none of them: `take` gets each
// record in file order, numbered as ReadLogFile would number it (its index in the file modulo
// the store's 9999 numbers). Reading stops at the first fault, which is returned with the
// number of records handed over before it.
struct LogStreamSummary
{
    qint64 records = 0;
    std::optional<LogFileError> fault;
};
LogStreamSummary StreamLogFile(QIODevice& device, const std::function<void(LogRecord&)>& take);

// The CSV or text export written record by record, so that only the record at hand is held:
// the exports of a store are made of it.
class LogExportWriter
{
public:
    enum class Format { Csv, Text };
    LogExportWriter(QIODevice& device, Format format, const CommSet& display);
    ~LogExportWriter();
    LogExportWriter(const LogExportWriter&) = delete;
    LogExportWriter& operator=(const LogExportWriter&) = delete;

    // The record at `position` (1-based, counting hidden records too); hidden records write
    // nothing.
    void add(int position, const LogRecord& record);
    bool ok() const;
    Result<void, LogFileError> finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

Result<void, LogFileError> ExportCsv(const LogStore& store, const QString& path);
Result<void, LogFileError> ExportCsv(const LogStore& store, QIODevice& device);
Result<void, LogFileError> ExportText(const LogStore& store, const QString& path);
Result<void, LogFileError> ExportText(const LogStore& store, QIODevice& device);

// The real-time auto-save: unit 0 off, 1 one file per hour, 2 one file per ten minutes.
struct AutoSaveSettings
{
    int unit = 0;
    QString directory;
    QByteArray prefix; // Shift-JIS, as the settings keep texts
};

// directory/prefixYYYYMMDDHH.vkl (unit 1) or directory/prefixYYYYMMDDHHM0.vkl (unit 2), from the
// record's own time; empty for any other unit.
QString autoSaveFilePath(const AutoSaveSettings& settings, const LocalTime& time);
// Appends `record` to its auto-save file, creating the file with its header when it does not
// exist. Every failure is silent: false, and nothing else happens. A file that exists without a
// valid header (or that cannot be read) is never appended to nor overwritten, and a record that
// cannot be written whole leaves no part of itself in the file.
bool AutoSaveRecord(const AutoSaveSettings& settings, const LogRecord& record);

// AutoSaveRecord for a writer that saves record after record: the file name of the current
// hour or ten-minute slot is made once per slot, and the header of the file last appended to
// is not read again while the file is the one that append left (same file, same size). The
// file is still opened and closed for every append, so other programs may read, move or
// remove it at any time. One thread at a time.
class AutoSaver
{
public:
    explicit AutoSaver(const AutoSaveSettings& settings);
    bool save(const LogRecord& record);
    // Saves the first records of `records` that go to the same file with one append: how many
    // it took (at least one when there are any), all saved or, when it returns with
    // `saved` false, none of them.
    std::size_t saveRun(std::span<const LogRecord> records, bool& saved);
    // Why the last save failed: the system's errno, EBADMSG for a file that is not a log file
    // (a FIFO or a device of the file's name included), EINVAL for a unit without files.
    int lastError() const { return m_lastError; }

private:
    struct LastAppend
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
    };

    using SlotKey = std::array<std::uint16_t, 5>; // year, month, day, hour, minute / 10 or 0

    SlotKey slotOf(const LocalTime& time) const;
    bool appendRun(std::span<const LogRecord> records); // all of the same slot
    const QByteArray& pathFor(const LocalTime& time);
    bool fail(int cause);

    const int m_unit;
    QByteArray m_base; // directory and prefix as a file-system path
    SlotKey m_slot{};
    QByteArray m_path; // of m_slot; empty before the first record and for units without files
    ByteBuffer m_bytes;
    LastAppend m_last;
    int m_lastError = 0;
};

} // namespace quellmar
