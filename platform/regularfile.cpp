#include "platform/regularfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quellmar {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// stat() of the path, links followed; the errno value when it fails.
int statOf(const QString& path, struct stat& status)
{
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? 0 : errno;
}

const QString& loopName()
{
    static const QString name = QStringLiteral("a loop of symbolic links");
    return name;
}

QString notRegularText(const QString& kind)
{
    return QStringLiteral("%1, not a regular file").arg(kind);
}

FileFailure notRegular(const QString& reason)
{
    return FileFailure{FileFailure::NotRegular, 0, reason};
}

FileFailure systemFailure(FileFailure::Step step, int error)
{
    return FileFailure{step, error, systemText(error)};
}

} // namespace

QString fileKindName(mode_t mode)
{
    if (S_ISREG(mode)) return {};
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISDIR(mode)) return QStringLiteral("a directory");
    if (S_ISCHR(mode)) return QStringLiteral("a character device");
    if (S_ISBLK(mode)) return QStringLiteral("a block device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("not a file");
}

QString fileKindOf(const QString& path)
{
    struct stat status
    {
    };
    const int error = statOf(path, status);
    if (error == ELOOP) return loopName();
    if (error != 0) return {};
    return S_ISREG(status.st_mode) ? QStringLiteral("a regular file")
                                   : fileKindName(status.st_mode);
}

std::optional<QString> notRegularReason(const QString& path)
{
    struct stat status
    {
    };
    const int error = statOf(path, status);
    if (error == ELOOP) return notRegularText(loopName());
    if (error != 0 || S_ISREG(status.st_mode)) return std::nullopt;
    return notRegularText(fileKindName(status.st_mode));
}

std::optional<QString> notRegularFile(const QString& path)
{
    if (auto reason = notRegularReason(path)) return QStringLiteral("%1 is %2").arg(path, *reason);
    return std::nullopt;
}

QString describeFileFailure(const QString& path, const FileFailure& failure)
{
    if (failure.step == FileFailure::NotRegular)
        return QStringLiteral("%1 is %2").arg(path, failure.reason);
    return QStringLiteral("%1: %2").arg(path, failure.reason);
}

FileReplacement::FileReplacement(const QString& path) : m_path(path), m_file(path) {}

// QSaveFile removes a new file that was not committed.
FileReplacement::~FileReplacement() = default;

std::optional<FileFailure> FileReplacement::open()
{
    if (auto refused = notRegularReason(m_path)) return notRegular(*refused);
    if (!m_file.open(QIODevice::WriteOnly)) {
        const int cause = errno;
        return FileFailure{FileFailure::Open, cause, m_file.errorString()};
    }
    return std::nullopt;
}

std::optional<FileFailure> FileReplacement::commit()
{
    // What took the path's place while the file was written is not replaced either.
    if (auto refused = notRegularReason(m_path)) {
        m_file.cancelWriting();
        return notRegular(*refused);
    }
    // QSaveFile commits a file whose last write the system cut short (a full disk, the file size
    // limit): the new file, written from its start in order, must hold every byte written
    // before it takes the old one's place.
    const bool flushed = m_file.flush();
    const int flushCause = errno;
    if (!flushed || m_file.error() != QFileDevice::NoError || m_file.size() != m_file.pos()) {
        const QString reason = m_file.errorString();
        m_file.cancelWriting();
        return FileFailure{FileFailure::Write, flushed ? 0 : flushCause, reason};
    }
    if (!m_file.commit()) {
        const int cause = errno;
        return FileFailure{FileFailure::Commit, cause, m_file.errorString()};
    }
    return std::nullopt;
}

std::optional<FileFailure> replaceFileWhole(const QString& path, const QByteArray& bytes)
{
    FileReplacement file(path);
    if (auto failed = file.open()) return failed;
    if (file.device().write(bytes) != bytes.size()) {
        const int cause = errno;
        return FileFailure{FileFailure::Write, cause, file.device().errorString()};
    }
    return file.commit();
}

Result<UniqueFd, FileFailure> openRegularFile(const QString& path, int flags)
{
    // Looked at before the open as well: opening a terminal device already changes its lines.
    if (auto refused = notRegularReason(path)) return notRegular(*refused);
    const QByteArray name = QFile::encodeName(path);
    const bool truncate = (flags & O_TRUNC) != 0;
    UniqueFd fd(
        ::open(name.constData(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.isValid()) {
        // A FIFO made since the look: O_NONBLOCK gives ENXIO for a write end without a reader.
        const int cause = errno;
        if (auto refused = notRegularReason(path)) return notRegular(*refused);
        return systemFailure(FileFailure::Open, cause);
    }
    struct stat status
    {
    };
    if (::fstat(fd.get(), &status) != 0) return systemFailure(FileFailure::Open, errno);
    if (!S_ISREG(status.st_mode)) return notRegular(notRegularText(fileKindName(status.st_mode)));
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (truncate && ::ftruncate(fd.get(), 0) != 0) return systemFailure(FileFailure::Write, errno);
    return fd;
}

Result<std::unique_ptr<QFile>, FileFailure> openInputFile(const QString& path)
{
    struct stat status
    {
    };
    const int error = statOf(path, status);
    if (error == 0 && !S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))
        return notRegular(notRegularText(fileKindName(status.st_mode)));
    if (error == ELOOP) return notRegular(notRegularText(loopName()));
    const QByteArray name = QFile::encodeName(path);
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) return systemFailure(FileFailure::Open, errno);
    if (::fstat(fd.get(), &status) != 0) return systemFailure(FileFailure::Open, errno);
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))
        return notRegular(notRegularText(fileKindName(status.st_mode)));
    // An empty FIFO answers a read without waiting: with the end of its input when no program
    // holds its write end, else "try again". A byte that came meanwhile is handed back below.
    char first = 0;
    ssize_t probed = 0;
    if (S_ISFIFO(status.st_mode)) {
        do {
            probed = ::read(fd.get(), &first, 1);
        } while (probed < 0 && errno == EINTR);
        if (probed == 0) return notRegular(QStringLiteral("a FIFO without a writer"));
        if (probed < 0 && errno != EAGAIN) return systemFailure(FileFailure::Open, errno);
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return FileFailure{FileFailure::Open, 0, file->errorString()};
    fd.release();
    if (probed == 1) file->ungetChar(first);
    return file;
}

} // namespace quellmar
