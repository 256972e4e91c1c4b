#include "log/journal.h"

#include "platform/regularfile.h"
#include "platform/uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <tuple>

namespace quellmar {

namespace {

// The piece the index and the scans read at once: large enough for few system calls, small
// enough to stay in the processor's cache between the copy out of the page cache and the walk
// over its records.
constexpr qint64 kPieceSize = qint64(256) << 10;

qint64 preadAll(int fd, char* buffer, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, std::size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? done : -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file of the journal for reading: a regular file, or nothing (a FIFO or a device is not even
// opened).
UniqueFd openForReading(const QString& path)
{
    auto opened = openRegularFile(path, O_RDONLY);
    return opened ? std::move(*opened) : UniqueFd();
}

// The time of a file's first record, when it has a valid header and a first record.
std::optional<LocalTime> firstRecordTime(const QString& path)
{
    UniqueFd fd = openForReading(path);
    if (!fd.isValid()) return std::nullopt;
    char bytes[kLogFileHeaderSize + 4 + kRecordFixedSize];
    if (preadAll(fd.get(), bytes, sizeof bytes, 0) != qint64(sizeof bytes)) return std::nullopt;
    if (readLe32(bytes) != kLogFileMark || readLe32(bytes + kLogFileHeaderSize) < kRecordFixedSize)
        return std::nullopt;
    const char* time = bytes + kLogFileHeaderSize + 4 + 40;
    const auto at = [time](int i) { return readLe16(time + 2 * i); };
    return LocalTime{at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
}

// Files by the time of their first record; files without one (empty or not log files) first.
QStringList inTimeOrder(const QStringList& paths)
{
    struct Keyed
    {
        bool hasTime;
        LocalTime time;
        QString path;
    };
    std::vector<Keyed> keyed;
    for (const QString& path : paths) {
        const std::optional<LocalTime> time = firstRecordTime(path);
        keyed.push_back({time.has_value(), time.value_or(LocalTime{}), path});
    }
    const auto key = [](const Keyed& k) {
        const LocalTime& t = k.time;
        return std::tie(k.hasTime, t.year, t.month, t.day, t.hour, t.minute, t.second,
                        t.milliseconds, k.path);
    };
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&key](const Keyed& a, const Keyed& b) { return key(a) < key(b); });
    QStringList ordered;
    for (const Keyed& k : keyed)
        ordered << k.path;
    return ordered;
}

LogFileError entryError(LogFileError::Kind kind, qint64 offset, int entry, std::uint32_t length,
                        qint64 bytesLeft)
{
    LogFileError error;
    error.kind = kind;
    error.offset = offset;
    error.entry = entry;
    error.length = length;
    error.bytesLeft = bytesLeft;
    return error;
}

} // namespace

QString describeJournalFault(const JournalFault& fault)
{
    return fault.path + QStringLiteral(": ") + describeLogFileError(fault.error);
}

namespace {

// What the reader saw of a file the last time it changed.
struct Look
{
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds since the epoch
    std::chrono::steady_clock::time_point since;
};

qint64 modifiedNs(const struct stat& status)
{
    return qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// Whether a file that ends inside a record may still be being written: it changed less than
// kWriterPause ago, by its modification time and by what this reader saw of it.
bool stillWritten(Look& look, const struct stat& status)
{
    const auto now = std::chrono::steady_clock::now();
    if (look.size != status.st_size || look.modified != modifiedNs(status)) {
        look.size = status.st_size;
        look.modified = modifiedNs(status);
        look.since = now;
    }
    const qint64 age = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() -
                       look.modified;
    const qint64 pause =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Journal::kWriterPause).count();
    return age < pause && now - look.since < Journal::kWriterPause;
}

} // namespace

struct Journal::File
{
    QString path;
    qint64 size = 0;          // as last seen
    qint64 end = 0;           // after the last indexed record; 0 before the header was read
    int entries = 0;          // entries indexed
    bool done = false;        // nothing more is read from it
    qint64 firstPosition = 0; // the journal position of its first record
    qint64 count = 0;
    qint64 pending = 0;      // bytes past the last whole record
    bool unfinished = false; // they may be a record still being written
    bool visited = false;
    Look look; // when the file last changed, while it ends inside a record
};

// The offsets of the records in their files, in blocks that never move once made.
struct Journal::Index
{
    static constexpr qint64 kBlockSize = qint64(1) << 16;
    std::vector<std::unique_ptr<qint64[]>> blocks;
    qint64 count = 0;

    void append(const std::vector<qint64>& offsets)
    {
        for (const qint64 offset : offsets) {
            if (count % kBlockSize == 0)
                blocks.push_back(std::make_unique_for_overwrite<qint64[]>(kBlockSize));
            blocks.back()[count % kBlockSize] = offset;
            ++count;
        }
    }
    qint64 at(qint64 position) const
    {
        return blocks[std::size_t(position / kBlockSize)][position % kBlockSize];
    }
};

Journal::Journal(QStringList inputs)
    : m_inputs(std::move(inputs)), m_index(std::make_unique<Index>())
{}

Journal::~Journal() = default;

bool Journal::listInputs(QStringList& found, QString* problem, QStringList* empty) const
{
    QSet<QString> seen;
    for (const QString& input : m_inputs) {
        const QFileInfo info(input);
        const QString kind = fileKindOf(input); // links followed
        if (kind.isEmpty()) {
            if (problem) *problem = QStringLiteral("%1: no such file or folder").arg(input);
            return false;
        }
        if (!info.isDir() && kind != QLatin1String("a regular file")) {
            if (problem)
                *problem = QStringLiteral("%1 is %2: not a file nor a folder (a pipe or a device "
                                          "cannot be read as a journal; save it to a file first)")
                               .arg(input, kind);
            return false;
        }
        QStringList paths;
        if (info.isDir()) {
            QDir dir(input);
            if (!dir.isReadable()) {
                if (problem) *problem = QStringLiteral("%1: the folder cannot be read").arg(input);
                return false;
            }
            // Every entry of the name, also what cannot be read or is no file (a FIFO, a device,
            // a link to nothing): indexing names each of those instead of passing over it.
            const QStringList names =
                dir.entryList({QStringLiteral("*.vkl"), QStringLiteral("*.VKL")},
                              QDir::Files | QDir::System, QDir::Name);
            for (const QString& name : names)
                paths << dir.filePath(name);
            if (empty && names.isEmpty()) *empty << input;
        } else {
            paths << input;
        }
        for (const QString& path : paths) {
            // A link to nothing has no canonical path: it stands for itself.
            const QFileInfo file(path);
            const QString canonical = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath()
                                                                         : file.canonicalFilePath();
            if (seen.contains(canonical)) continue;
            seen.insert(canonical);
            found << path;
        }
    }
    return true;
}

void Journal::addFiles(const QStringList& paths)
{
    std::lock_guard lock(m_mutex);
    for (const QString& path : paths) {
        auto file = std::make_unique<File>();
        file->path = path;
        file->firstPosition = std::numeric_limits<qint64>::max(); // until it is indexed
        m_files.push_back(std::move(file));
    }
}

bool Journal::open(QString* problem)
{
    QStringList found;
    QStringList empty;
    if (!listInputs(found, problem, &empty)) return false;
    m_emptyFolders = empty;
    addFiles(inTimeOrder(found));
    return true;
}

bool Journal::indexFile(std::size_t fileIndex, const std::atomic_bool* cancel,
                        const std::function<void(qint64, qint64)>& progress)
{
    File& file = *m_files[fileIndex];
    bool last = false;
    {
        std::lock_guard lock(m_mutex);
        last = fileIndex + 1 == m_files.size();
        if (file.end == 0 && file.count == 0) file.firstPosition = m_index->count;
        // Records join only at the end of the journal: a file that grew after later files
        // were indexed keeps the records it had.
        if (file.firstPosition + file.count != m_index->count) {
            file.done = true;
            return true;
        }
    }
    const auto fault = [&](LogFileError error, qint64 rest) {
        std::lock_guard lock(m_mutex);
        m_faults.append({file.path, error});
        file.done = true;
        file.pending = 0;
        file.unfinished = false;
        m_bytesIndexed += std::max<qint64>(rest, 0);
    };
    auto opened = openRegularFile(file.path, O_RDONLY);
    if (!opened) {
        // What is no regular file (a FIFO, a device, a link to one) is named, and not opened.
        fault(logOpenError(opened.error()), 0);
        return true;
    }
    const UniqueFd fd = std::move(*opened);
    struct stat status
    {
    };
    if (::fstat(fd.get(), &status) != 0) {
        LogFileError error;
        error.kind = LogFileError::ReadFailed;
        error.systemMessage = systemText(errno);
        fault(error, 0);
        return true;
    }
    const qint64 size = status.st_size;
    {
        std::lock_guard lock(m_mutex);
        m_bytesTotal += size - file.size;
        file.size = size;
        file.visited = true;
    }
    // The newest file may end inside a record its writer is still writing; see stillWritten.
    const auto waitForRest = [&](qint64 rest) {
        if (!last || !stillWritten(file.look, status)) return false;
        std::lock_guard lock(m_mutex);
        file.pending = rest;
        file.unfinished = true;
        return true;
    };
    if (file.end == 0) {
        if (size < kLogFileHeaderSize) {
            if (waitForRest(size)) return true;
            fault(entryError(LogFileError::ShortHeader, 0, 0, 0, size), size);
            return true;
        }
        char header[kLogFileHeaderSize];
        if (preadAll(fd.get(), header, kLogFileHeaderSize, 0) != kLogFileHeaderSize) {
            fault(entryError(LogFileError::ReadFailed, 0, 0, 0, 0), size);
            return true;
        }
        if (readLe32(header) != kLogFileMark) {
            fault(entryError(LogFileError::WrongMark, 0, 0, 0, 0), size);
            return true;
        }
        std::lock_guard lock(m_mutex);
        file.end = kLogFileHeaderSize;
        m_bytesIndexed += kLogFileHeaderSize;
    }

    ByteBuffer buffer(kPieceSize, Qt::Uninitialized);
    std::vector<qint64> offsets;
    qint64 offset = file.end;
    int entries = file.entries;
    while (offset < size) {
        if (cancel && cancel->load()) return false;
        const qint64 want = std::min(kPieceSize, size - offset);
        const qint64 got = preadAll(fd.get(), buffer.data(), want, offset);
        if (got < want) {
            LogFileError error = entryError(LogFileError::ReadFailed,
                                            offset + std::max<qint64>(got, 0), entries + 1, 0, 0);
            error.systemMessage = got < 0 ? systemText(errno) : QStringLiteral("the file shrank");
            fault(error, size - offset);
            return true;
        }
        offsets.clear();
        qint64 p = 0;
        std::optional<LogFileError> damage;
        bool tail = false;
        std::uint32_t tailLength = 0;
        while (p + 4 <= got) {
            const std::uint32_t length = readLe32(buffer.constData() + p);
            const qint64 at = offset + p;
            const qint64 left = size - at - 4;
            if (length == 0 || length < kRecordFixedSize ||
                qint64(length) > kRecordFixedSize + kMaxRecordDataSize) {
                const auto kind = length == 0                 ? LogFileError::ZeroLength
                                  : length < kRecordFixedSize ? LogFileError::LengthTooShort
                                                              : LogFileError::LengthTooLong;
                damage = entryError(kind, at, entries + 1, length, left);
                break;
            }
            if (qint64(length) > left) {
                tail = true;
                tailLength = length;
                break;
            }
            offsets.push_back(at);
            ++entries;
            p += 4 + qint64(length);
        }
        // A piece that ends inside an entry's length goes on at that entry; an entry longer
        // than the piece is skipped without reading its data.
        const qint64 next = offset + p;
        if (!damage && !tail && next + 4 > size && next < size) tail = true;
        {
            std::lock_guard lock(m_mutex);
            m_index->append(offsets);
            file.count += qint64(offsets.size());
            file.entries = entries;
            file.end = next;
            m_bytesIndexed += std::min(next, size) - offset;
        }
        offset = next;
        if (progress) progress(bytesIndexed(), bytesTotal());
        if (damage) {
            fault(*damage, size - offset);
            return true;
        }
        if (tail) {
            if (waitForRest(size - offset)) return true;
            const qint64 left = size - offset - 4;
            fault(entryError(left < 0 ? LogFileError::ShortLength : LogFileError::LengthPastEnd,
                             offset, entries + 1, tailLength, std::max<qint64>(left, 0)),
                  size - offset);
            return true;
        }
    }
    std::lock_guard lock(m_mutex);
    file.pending = 0;
    file.unfinished = false;
    if (!last) file.done = true;
    return true;
}

void Journal::index(const std::atomic_bool* cancel,
                    const std::function<void(qint64, qint64)>& progress)
{
    for (std::size_t i = 0;; ++i) {
        {
            std::lock_guard lock(m_mutex);
            if (i >= m_files.size()) return;
            if (m_files[i]->done) continue;
        }
        if (!indexFile(i, cancel, progress)) return;
    }
}

qint64 Journal::follow(const std::atomic_bool* cancel)
{
    const qint64 before = recordCount();
    QStringList found;
    if (listInputs(found, nullptr)) {
        QSet<QString> known;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& file : m_files)
                known.insert(QFileInfo(file->path).canonicalFilePath());
        }
        QStringList fresh;
        for (const QString& path : found)
            if (!known.contains(QFileInfo(path).canonicalFilePath())) fresh << path;
        if (!fresh.isEmpty()) addFiles(inTimeOrder(fresh));
    }
    index(cancel);
    return recordCount() - before;
}

qint64 Journal::recordCount() const
{
    std::lock_guard lock(m_mutex);
    return m_index->count;
}

QList<JournalFault> Journal::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

QStringList Journal::files() const
{
    std::lock_guard lock(m_mutex);
    QStringList paths;
    for (const auto& file : m_files)
        paths << file->path;
    return paths;
}

qint64 Journal::bytesTotal() const
{
    std::lock_guard lock(m_mutex);
    return m_bytesTotal;
}

qint64 Journal::bytesIndexed() const
{
    std::lock_guard lock(m_mutex);
    return m_bytesIndexed;
}

bool Journal::isIndexed() const
{
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const File& file = *m_files[i];
        if (file.done) continue;
        if (i + 1 < m_files.size() || !file.visited || file.end + file.pending < file.size)
            return false;
    }
    return true;
}

qint64 Journal::pendingBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_files.empty() ? 0 : m_files.back()->pending;
}

bool Journal::hasUnfinishedRecord() const
{
    std::lock_guard lock(m_mutex);
    return !m_files.empty() && m_files.back()->unfinished;
}

void Journal::settle(const std::atomic_bool* cancel)
{
    constexpr auto kStep = std::chrono::milliseconds(50);
    const auto end = std::chrono::steady_clock::now() + kSettleLimit;
    while (hasUnfinishedRecord() && std::chrono::steady_clock::now() < end) {
        if (cancel && cancel->load()) return;
        std::this_thread::sleep_for(kStep);
        index(cancel);
    }
}

QStringList Journal::emptyFolders() const
{
    std::lock_guard lock(m_mutex);
    return m_emptyFolders;
}

std::optional<std::pair<std::size_t, qint64>> Journal::locate(qint64 position) const
{
    if (position < 0 || position >= m_index->count) return std::nullopt;
    const auto it = std::upper_bound(
        m_files.begin(), m_files.end(), position,
        [](qint64 p, const std::unique_ptr<File>& file) { return p < file->firstPosition; });
    // Files without records share their first position with the next one: step back to the
    // file that holds the position.
    auto file = it;
    do {
        --file;
    } while ((*file)->count == 0 && file != m_files.begin());
    return std::make_pair(std::size_t(file - m_files.begin()), m_index->at(position));
}

std::optional<LogRecord> Journal::record(qint64 position) const
{
    QString path;
    qint64 offset = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto place = locate(position);
        if (!place) return std::nullopt;
        path = m_files[place->first]->path;
        offset = place->second;
    }
    const UniqueFd fd = openForReading(path);
    if (!fd.isValid()) return std::nullopt;
    char lengthBytes[4];
    if (preadAll(fd.get(), lengthBytes, 4, offset) != 4) return std::nullopt;
    const std::uint32_t length = readLe32(lengthBytes);
    if (length < kRecordFixedSize || qint64(length) > kRecordFixedSize + kMaxRecordDataSize)
        return std::nullopt;
    ByteBuffer bytes(qsizetype(length), Qt::Uninitialized);
    if (preadAll(fd.get(), bytes.data(), length, offset + 4) != qint64(length)) return std::nullopt;
    std::optional<LogRecord> record = parseLogRecord(bytes.constData(), bytes.size());
    if (record) record->number = std::int32_t(std::min<qint64>(position, INT32_MAX));
    return record;
}

qint64 Journal::positionOfTime(const LocalTime& time) const
{
    qint64 low = 0;
    qint64 high = recordCount();
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        const std::optional<LogRecord> r = record(middle);
        const auto t = std::make_tuple(
            r ? r->time.year : 0, r ? r->time.month : 0, r ? r->time.day : 0, r ? r->time.hour : 0,
            r ? r->time.minute : 0, r ? r->time.second : 0, r ? r->time.milliseconds : 0);
        const auto w = std::make_tuple(time.year, time.month, time.day, time.hour, time.minute,
                                       time.second, time.milliseconds);
        if (t < w)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool Journal::scan(qint64 from, qint64 to, const RecordVisitor& take,
                   const std::atomic_bool* cancel) const
{
    from = std::max<qint64>(from, 0);
    to = std::min(to, recordCount());
    ByteBuffer buffer;
    ByteBuffer large;
    while (from < to) {
        QString path;
        qint64 offset = 0;
        qint64 fileEnd = 0; // the first position after the file
        {
            std::lock_guard lock(m_mutex);
            const auto place = locate(from);
            if (!place) return true;
            const File& file = *m_files[place->first];
            path = file.path;
            offset = place->second;
            fileEnd = std::min(file.firstPosition + file.count, to);
        }
        const UniqueFd fd = openForReading(path);
        if (!fd.isValid()) {
            from = fileEnd; // the file went away: its records are skipped
            continue;
        }
        if (buffer.isEmpty()) buffer.resize(kPieceSize);
        while (from < fileEnd) {
            if (cancel && cancel->load()) return false;
            const qint64 got = preadAll(fd.get(), buffer.data(), kPieceSize, offset);
            if (got < 4) break;
            qint64 p = 0;
            while (from < fileEnd && p + 4 <= got) {
                const std::uint32_t length = readLe32(buffer.constData() + p);
                if (length < kRecordFixedSize) {
                    from = fileEnd; // changed under the index
                    break;
                }
                const char* record = nullptr;
                if (p + 4 + qint64(length) <= got) {
                    record = buffer.constData() + p + 4;
                } else if (p == 0) {
                    // An entry longer than the piece is read on its own.
                    large.resize(qsizetype(length));
                    if (preadAll(fd.get(), large.data(), length, offset + 4) != qint64(length)) {
                        from = fileEnd;
                        break;
                    }
                    record = large.constData();
                } else {
                    break; // read on from this entry
                }
                if (!take(from, record, qsizetype(length))) return false;
                ++from;
                p += 4 + qint64(length);
            }
            offset += p;
            if (p == 0) break;
        }
        from = std::max(from, fileEnd);
    }
    return true;
}

} // namespace quellmar
