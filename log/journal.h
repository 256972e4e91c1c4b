#pragma once
// A history of any size made of log files: a folder of real-time auto-save files, a list of
// files or one file, read as one sequence of records in time order. Nothing but an index of
// record offsets (8 bytes a record) stays in memory; records are read from the files when
// asked for. The index is built on a worker thread while the reader already shows the records
// indexed so far, and a folder that a running program still writes is followed: appended
// records and new files join the end.
//
// Nothing is passed over in silence: a file that cannot be opened, that is no regular file (a
// FIFO, a device, a link to one or to nothing; such a file is not opened), or that is damaged is
// a fault naming the file, and the records before the damage are used.
//
// The newest file may end inside a record that its writer is still writing (the auto-save
// writes each run of records with one write, so the rest follows within moments). Those bytes
// count as a record still being written only while the file changes: while its modification
// time is less than kWriterPause old and the reader has not seen it unchanged for longer than
// that. A file that rests longer with a piece of a record at its end (or with less than a
// header) is damaged there, like any file that is not the newest.

#include "log/logfile.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quellmar {

// Where a file of the journal is damaged; the records before it are in the journal.
struct JournalFault
{
    QString path;
    LogFileError error;
};

// One sentence: "PATH: entry 3 at offset 212: entry length 0".
QString describeJournalFault(const JournalFault& fault);

class Journal
{
public:
    // How long a file that ends inside a record is taken to be still written after its last
    // change.
    static constexpr std::chrono::milliseconds kWriterPause{1000};
    // How long settle() looks at a file that goes on changing.
    static constexpr std::chrono::milliseconds kSettleLimit{5000};

    // Folders and files; a folder stands for its ".vkl" files (not its sub-folders).
    explicit Journal(QStringList inputs);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Lists the inputs' files in time order: by the time of each file's first record, then by
    // name. False (with the reason) when an input does not exist or a folder cannot be read.
    bool open(QString* problem = nullptr);

    // Indexes every whole record not indexed yet, file after file; `progress` gets the bytes
    // done and the bytes to do after every piece. Stops early when `cancel` becomes true
    // (a later call goes on from there). One thread at a time may index.
    void index(const std::atomic_bool* cancel = nullptr,
               const std::function<void(qint64 done, qint64 total)>& progress = {});
    // Lists the folders again and indexes new files and what was appended to the newest file;
    // the number of records that joined.
    qint64 follow(const std::atomic_bool* cancel = nullptr);

    // Any thread, also while indexing.
    qint64 recordCount() const;
    // The record at `position` (0-based, oldest first), numbered with its position; nullopt
    // when the position is not indexed or the file changed under it.
    std::optional<LogRecord> record(qint64 position) const;
    QList<JournalFault> faults() const;
    QStringList files() const;
    QStringList inputs() const { return m_inputs; }
    qint64 bytesTotal() const;
    qint64 bytesIndexed() const;
    bool isIndexed() const;
    // Bytes of the newest file past its last whole record (a record still being written).
    qint64 pendingBytes() const;
    // Whether the newest file ends inside a record (or header) that may still come.
    bool hasUnfinishedRecord() const;
    // For a reader that looks once: while the newest file ends inside a record that may still
    // come, looks at it again (every 50 ms, for at most kSettleLimit) until the record is whole
    // or, the file having rested for kWriterPause, counts as damage. A file that still changes
    // after kSettleLimit keeps its unfinished record pending.
    void settle(const std::atomic_bool* cancel = nullptr);
    // The folders among the inputs that held no log file (*.vkl) when the journal was opened.
    QStringList emptyFolders() const;
    // The position of the first record at or after `time` (records in time order), or
    // recordCount() when none is.
    qint64 positionOfTime(const LocalTime& time) const;

    // Walks the records [from, to) in order, reading the files in large pieces; `take` gets
    // each position and serialised record (without its length) and returns false to stop.
    // False when stopped by `take` or `cancel`.
    using RecordVisitor = std::function<bool(qint64 position, const char* record, qsizetype size)>;
    bool scan(qint64 from, qint64 to, const RecordVisitor& take,
              const std::atomic_bool* cancel = nullptr) const;

private:
    struct File;
    struct Index;

    bool listInputs(QStringList& found, QString* problem, QStringList* empty = nullptr) const;
    void addFiles(const QStringList& paths);
    // Indexes what `file` holds past its indexed end; false when cancelled.
    bool indexFile(std::size_t fileIndex, const std::atomic_bool* cancel,
                   const std::function<void(qint64, qint64)>& progress);
    std::optional<std::pair<std::size_t, qint64>> locate(qint64 position) const;

    QStringList m_inputs;
    mutable std::mutex m_mutex; // guards everything below
    QStringList m_emptyFolders;
    std::vector<std::unique_ptr<File>> m_files;
    std::unique_ptr<Index> m_index;
    QList<JournalFault> m_faults;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesIndexed = 0;
};

} // namespace quellmar
