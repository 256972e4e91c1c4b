// The real-time auto-save: records appended to the file of their hour or ten-minute slot, the
// file opened and closed for every append (of one record, or of the records that wait together
// for the same file).

#include "log/logfile.h"
#include "log/logfileio.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"
#include "platform/uniquefd.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quellmar {

namespace {

// "YYYYMMDDHH.vkl" (unit 1) or "YYYYMMDDHHM0.vkl" (unit 2) into `stamp`; false for any other
// unit.
bool slotStamp(int unit, const LocalTime& t, char (&stamp)[32])
{
    if (unit == 1)
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d.vkl", t.year, t.month, t.day, t.hour);
    else if (unit == 2)
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%d0.vkl", t.year, t.month, t.day,
                      t.hour, t.minute / 10);
    else
        return false;
    return true;
}

// The directory, a separator when it has none at its end, and the prefix.
QString pathBase(const AutoSaveSettings& settings)
{
    QString path = settings.directory;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path + sjisToQString(settings.prefix);
}

bool hasValidHeader(int fd)
{
    char header[kLogFileHeaderSize];
    return ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) &&
           readLe32(header) == kLogFileMark;
}

// Writes all of `bytes`; the number written when a write fails.
std::size_t writeAll(int fd, const ByteBuffer& bytes)
{
    std::size_t written = 0;
    while (written < std::size_t(bytes.size())) {
        const ssize_t n = ::write(fd, bytes.constData() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += std::size_t(n);
    }
    return written;
}

} // namespace

QString autoSaveFilePath(const AutoSaveSettings& settings, const LocalTime& time)
{
    char stamp[32];
    if (!slotStamp(settings.unit, time, stamp)) return {};
    return pathBase(settings) + QString::fromLatin1(stamp);
}

bool AutoSaveRecord(const AutoSaveSettings& settings, const LogRecord& record)
{
    return AutoSaver(settings).save(record);
}

AutoSaver::AutoSaver(const AutoSaveSettings& settings)
    : m_unit(settings.unit), m_base(QFile::encodeName(pathBase(settings)))
{}

AutoSaver::SlotKey AutoSaver::slotOf(const LocalTime& t) const
{
    return {t.year, t.month, t.day, t.hour, std::uint16_t(m_unit == 2 ? t.minute / 10 : 0)};
}

const QByteArray& AutoSaver::pathFor(const LocalTime& t)
{
    const SlotKey slot = slotOf(t);
    if (m_path.isEmpty() || slot != m_slot) {
        char stamp[32];
        m_path = slotStamp(m_unit, t, stamp) ? m_base + stamp : QByteArray();
        m_slot = slot;
    }
    return m_path;
}

bool AutoSaver::fail(int cause)
{
    m_lastError = cause;
    return false;
}

bool AutoSaver::save(const LogRecord& record)
{
    bool saved = false;
    saveRun(std::span<const LogRecord>(&record, 1), saved);
    return saved;
}

std::size_t AutoSaver::saveRun(std::span<const LogRecord> records, bool& saved)
{
    saved = false;
    if (records.empty()) return 0;
    // The records of one file, and not much more than a megabyte of them at a time.
    constexpr qsizetype kRunBytes = 1 << 20;
    const SlotKey slot = slotOf(records.front().time);
    std::size_t count = 1;
    qsizetype runBytes = records.front().data.size();
    while (count < records.size() && runBytes < kRunBytes && slotOf(records[count].time) == slot) {
        runBytes += records[count].data.size();
        ++count;
    }
    saved = appendRun(records.first(count));
    return count;
}

bool AutoSaver::appendRun(std::span<const LogRecord> records)
{
    const QByteArray& path = pathFor(records.front().time);
    if (path.isEmpty()) return fail(EINVAL);
    // The slot's file, when it is one: a FIFO or a device of its name is not even opened, and
    // is no log file to append to.
    auto existing = openRegularFile(QFile::decodeName(path), O_RDWR | O_APPEND);
    if (!existing && existing.error().step == FileFailure::NotRegular) return fail(EBADMSG);
    const bool created = !existing && existing.error().errnoValue == ENOENT;
    UniqueFd file = existing ? std::move(*existing) : UniqueFd();
    if (created) {
        // O_EXCL: nothing that appeared meanwhile, a link included, is followed.
        file.reset(
            ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    }
    if (!file.isValid()) return fail(created ? errno : existing.error().errnoValue);
    struct stat status
    {
    };
    const bool known = ::fstat(file.get(), &status) == 0;
    m_bytes.resize(0); // keeps its room for the next record
    if (created) {
        m_bytes = logFileHeader();
    } else if (!known || status.st_dev != m_last.device || status.st_ino != m_last.inode ||
               status.st_size != m_last.size) {
        // Not the file as the last append left it: someone else may have made it.
        if (!hasValidHeader(file.get())) return fail(EBADMSG);
    }
    for (const LogRecord& record : records)
        appendLogFileEntry(m_bytes, record);
    errno = 0;
    const std::size_t written = writeAll(file.get(), m_bytes);
    if (written < std::size_t(m_bytes.size())) {
        const int cause = errno != 0 ? errno : ENOSPC;
        // A torn entry would hide every later one from a reader: take back what was written.
        if (created) {
            ::unlink(path.constData());
        } else if (written > 0) {
            const off_t end = ::lseek(file.get(), 0, SEEK_CUR);
            if (end >= off_t(written)) [[maybe_unused]]
                const int cut = ::ftruncate(file.get(), end - off_t(written));
        }
        m_last = {};
        return fail(cause);
    }
    if (!known) {
        m_last = {};
        return true;
    }
    const off_t before = created ? 0 : status.st_size;
    m_last = {status.st_dev, status.st_ino, before + off_t(m_bytes.size())};
    return true;
}

} // namespace quellmar
