#include "platform/regularfile.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quellmar {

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
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
    return S_ISREG(status.st_mode) ? QStringLiteral("a regular file")
                                   : fileKindName(status.st_mode);
}

namespace {

QString notRegularText(mode_t mode)
{
    return QStringLiteral("%1, not a regular file").arg(fileKindName(mode));
}

QString notRegularText(const QString& path, mode_t mode)
{
    return QStringLiteral("%1 is %2").arg(path, notRegularText(mode));
}

} // namespace

std::optional<QString> notRegularReason(const QString& path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt;
    return notRegularText(status.st_mode);
}

std::optional<QString> notRegularFile(const QString& path)
{
    if (auto reason = notRegularReason(path)) return QStringLiteral("%1 is %2").arg(path, *reason);
    return std::nullopt;
}

std::optional<ReplaceFailure> replaceFileWhole(const QString& path, const QByteArray& bytes)
{
    if (auto refused = notRegularReason(path))
        return ReplaceFailure{ReplaceFailure::NotRegular, 0, *refused};
    QSaveFile file(path);
    const auto failed = [&file](ReplaceFailure::Step step) {
        const int cause = errno;
        return ReplaceFailure{step, cause, file.errorString()};
    };
    if (!file.open(QIODevice::WriteOnly)) return failed(ReplaceFailure::Create);
    if (file.write(bytes) != bytes.size()) return failed(ReplaceFailure::Write);
    if (!file.commit()) return failed(ReplaceFailure::Commit);
    return std::nullopt;
}

Result<UniqueFd, QString> openRegularFile(const QString& path, int flags)
{
    // Looked at before the open as well: opening a terminal device already changes its lines.
    if (auto refused = notRegularFile(path)) return *refused;
    const QByteArray name = QFile::encodeName(path);
    const bool truncate = (flags & O_TRUNC) != 0;
    UniqueFd fd(
        ::open(name.constData(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.isValid()) {
        // A FIFO made since the look: O_NONBLOCK gives ENXIO for a write end without a reader.
        const int cause = errno;
        if (auto refused = notRegularFile(path)) return *refused;
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(cause)));
    }
    struct stat status
    {
    };
    if (::fstat(fd.get(), &status) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode)) return notRegularText(path, status.st_mode);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (truncate && ::ftruncate(fd.get(), 0) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

Result<UniqueFd, QString> openWritableFile(const QString& path)
{
    struct stat status
    {
    };
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    UniqueFd fd(::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid())
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (::fstat(fd.get(), &status) != 0 || !S_ISCHR(status.st_mode))
        return notRegularText(path, status.st_mode);
    return fd;
}

} // namespace quellmar
