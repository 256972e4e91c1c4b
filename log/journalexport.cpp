#include "log/journalexport.h"

#include "log/logfileio.h"
#include "log/logrows.h"

#include <QSaveFile>

namespace quellmar {

namespace {

std::int32_t kindOf(const char* record)
{
    return std::int32_t(readLe32(record + 8));
}

std::int32_t portOf(const char* record)
{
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
        const bool whole = journal.scan(
            from, to,
            [&](qint64, const char* record, qsizetype size) {
                if (!matcher.matchesSerialized(record, size)) return true;
                entry.resize(0);
                appendLe32(entry, std::uint32_t(size));
                entry.append(record, size);
                writer.append(entry);
                ++summary.records;
                return writer.ok();
            },
            cancel);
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
            if (!isShownKind(display, portOf(record), kindOf(record))) return true;
            if (!matcher.matchesSerialized(record, size)) return true;
            const std::optional<LogRecord> parsed = parseLogRecord(record, size);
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
    QSaveFile file(path);
    LogFileError error;
    if (!file.open(QIODevice::WriteOnly)) {
        error.kind = LogFileError::CannotCreate;
        error.systemMessage = file.errorString();
        return error;
    }
    auto written = exportJournal(journal, from, to, matcher, format, display, file, cancel);
    if (!written) return written;
    if (written->records == 0 || written->cancelled) {
        file.cancelWriting();
        if (written->records == 0) {
            error.kind = LogFileError::EmptyLog;
            return error;
        }
        return written;
    }
    if (!file.commit()) {
        error.kind = LogFileError::WriteFailed;
        error.offset = file.size();
        error.systemMessage = file.errorString();
        return error;
    }
    return written;
}

} // namespace quellmar
