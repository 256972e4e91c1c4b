/*
 * Streams a range of journal records into a device or a file, in one of three formats, by visiting
 * them with Journal::scan. The log format rebuilds each entry by putting its length back in front
 * of the serialised record. The CSV and text formats filter by the display settings, parse each
 * record and pass it to LogExportWriter. The file form writes through a FileReplacement that is
 * committed only for a complete export with at least one record.
 */
#include "log/journalexport.h"

#include "log/logfileio.h"
#include "log/logrows.h"
#include "platform/regularfile.h"

namespace quellmar {

namespace {

std::int32_t kindOf(const char* record)
{
    // Reads the little-endian 32-bit field at byte 8 of the serialised record, which scan hands
    // over without its length.
    return std::int32_t(readLe32(record + 8));
}

std::int32_t portOf(const char* record)
{
    // The field at byte 4 of the serialised record, read the same way.
    return std::int32_t(readLe32(record + 4));
}

} // namespace

Result<JournalExportSummary, LogFileError> exportJournal(const Journal& journal, qint64 from,
                                                         qint64 to, const LogMatcher& matcher,
                                                         JournalExportFormat format,
                                                         const CommSet& display, QIODevice& device,
                                                         const std::atomic_bool* cancel)
{
    JournalExportSummary summary;
    if (format == JournalExportFormat::Log) {
        LogFileWriter writer(device);
        writer.append(logFileHeader());
        ByteBuffer entry;
        // The one entry buffer is reused for every record the visitor takes.
        const bool whole = journal.scan(
            from, to,
            [&](qint64, const char* record, qsizetype size) {
                // The log format filters only by the matcher; the display settings are not applied
                // here.
                if (!matcher.matchesSerialized(record, size)) return true;
                entry.resize(0);
                // Scan drops the length, so it is written back in front of the record to give a
                // complete file entry.
                appendLe32(entry, std::uint32_t(size));
                entry.append(record, size);
                writer.append(entry);
                ++summary.records;
                return writer.ok();
            },
            cancel);
        // Scan also returns false when the visitor stops on a write failure, so only a stop with a
        // healthy writer counts as a cancel.
        summary.cancelled = !whole && writer.ok();
        if (auto done = writer.finish(); !done) return done.error();
        return summary;
    }
    LogExportWriter writer(device,
                           format == JournalExportFormat::Csv ? LogExportWriter::Format::Csv
                                                              : LogExportWriter::Format::Text,
                           display);
    const bool whole = journal.scan(
        from, to,
        [&](qint64 position, const char* record, qsizetype size) {
            // Hidden kinds are dropped before matching and parsing, so the record is never parsed.
            if (!isShownKind(display, portOf(record), kindOf(record))) return true;
            if (!matcher.matchesSerialized(record, size)) return true;
            const std::optional<LogRecord> parsed = parseLogRecord(record, size);
            // Positions are 0-based and the export numbers records from 1, clamped to the int
            // range. For example, position 0 becomes No. 1.
            writer.add(int(std::min<qint64>(position + 1, INT32_MAX)), *parsed);
            ++summary.records;
            return writer.ok();
        },
        cancel);
    summary.cancelled = !whole && writer.ok();
    if (auto done = writer.finish(); !done) return done.error();
    return summary;
}

Result<JournalExportSummary, LogFileError>
exportJournal(const Journal& journal, qint64 from, qint64 to, const LogMatcher& matcher,
              JournalExportFormat format, const CommSet& display, const QString& path,
              const std::atomic_bool* cancel)
{
    FileReplacement file(path);
    if (const auto refused = file.open()) return logWriteError(path, *refused);
    auto written =
        exportJournal(journal, from, to, matcher, format, display, file.device(), cancel);
    if (!written) return written;
    // This is checked before the cancel test, so a cancel before any record was written also
    // returns EmptyLog. The file is never committed.
    if (written->records == 0) {
        LogFileError error;
        error.kind = LogFileError::EmptyLog;
        return error;
    }
    // A cancelled export leaves the old file as it was.
    if (written->cancelled) return written;
    // On failure, the error carries the number of bytes that had been written to the device.
    if (const auto failed = file.commit())
        return logWriteError(path, *failed, file.device().size());
    return written;
}

} // namespace quellmar
