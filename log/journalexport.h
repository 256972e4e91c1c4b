#pragma once
// Exports of a journal's records, streamed record by record: the log file format (each entry
// copied as it is in its file), the CSV or the text export. Records are numbered by their
// position in the journal.

#include "log/journal.h"
#include "log/logmatch.h"

#include <atomic>

class QIODevice;

namespace quellmar {

class CommSet;

enum class JournalExportFormat { Log, Csv, Text };

struct JournalExportSummary
{
    qint64 records = 0; // records written
    bool cancelled = false;
};

// The records [from, to) that `matcher` takes; the CSV and text exports leave out what
// `display` hides, as the log's exports do.
Result<JournalExportSummary, LogFileError> exportJournal(const Journal& journal, qint64 from,
                                                         qint64 to, const LogMatcher& matcher,
                                                         JournalExportFormat format,
                                                         const CommSet& display, QIODevice& device,
                                                         const std::atomic_bool* cancel = nullptr);

// The same into a file, which is replaced only when the export is complete and wrote at least
// one record (EmptyLog otherwise: an existing file is left as it was). A path that is no regular
// file (a FIFO, a device, a link to one) is refused with CannotCreate and left as it is.
Result<JournalExportSummary, LogFileError>
exportJournal(const Journal& journal, qint64 from, qint64 to, const LogMatcher& matcher,
              JournalExportFormat format, const CommSet& display, const QString& path,
              const std::atomic_bool* cancel = nullptr);

} // namespace quellmar
