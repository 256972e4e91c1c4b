#pragma once
// Paths that name no regular file, made in a test's own folder: what a command must refuse
// where it expects a file, without waiting on it and without putting a file in its place. Device
// nodes need root (mknod); a test of them skips with kDeviceNodesNeedRoot otherwise. Each path's
// name ends with the caller's suffix (".vkl"), so a folder of logs lists them too.

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace quellmar::test {

struct OddPath
{
    std::string label; // "FIFO", "link to a FIFO", ...
    QString path;
    QString kind; // what the program calls it: "a FIFO", "a character device", ...
};

inline constexpr char kDeviceNodesNeedRoot[] =
    "device nodes are made with mknod, which needs root; run the tests as root to check them";

inline bool canMakeDeviceNodes()
{
    return ::geteuid() == 0;
}

namespace detail {

inline QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

inline void link(std::vector<OddPath>& out, const QString& folder, const OddPath& target,
                 const QString& suffix)
{
    const QString path = folder + QStringLiteral("/link-to-") +
                         QString::fromStdString(target.label).replace(u' ', u'-') + suffix;
    if (::symlink(native(target.path).constData(), native(path).constData()) == 0)
        out.push_back({"link to " + target.label, path, target.kind});
}

} // namespace detail

// A FIFO without a writer, a directory, a socket and a loop of symbolic links, each also behind
// a symbolic link (the loop is one already).
inline std::vector<OddPath> makeOddPaths(const QString& folder, const QString& suffix)
{
    std::vector<OddPath> made;
    const auto name = [&](const char* stem) {
        return folder + u'/' + QLatin1String(stem) + suffix;
    };
    const QString fifo = name("fifo");
    if (::mkfifo(detail::native(fifo).constData(), 0600) == 0)
        made.push_back({"FIFO", fifo, QStringLiteral("a FIFO")});
    const QString directory = name("directory");
    if (QDir().mkpath(directory))
        made.push_back({"directory", directory, QStringLiteral("a directory")});
    const QString socketPath = name("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = detail::native(socketPath);
    if (std::size_t(socketName.size()) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, socketName.constData(), std::size_t(socketName.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            made.push_back({"socket", socketPath, QStringLiteral("a socket")});
        if (fd >= 0) ::close(fd);
    }
    const QString loopA = name("loop-a");
    const QString loopB = name("loop-b");
    if (::symlink(detail::native(loopB).constData(), detail::native(loopA).constData()) == 0 &&
        ::symlink(detail::native(loopA).constData(), detail::native(loopB).constData()) == 0)
        made.push_back({"loop of links", loopA, QStringLiteral("a loop of symbolic links")});
    const std::vector<OddPath> targets(made.begin(),
                                       made.begin() + std::min<std::size_t>(made.size(), 3));
    for (const OddPath& target : targets)
        detail::link(made, folder, target, suffix);
    return made;
}

// A character device of the kind of /dev/null, one of the kind of /dev/ptmx and a block device,
// each also behind a symbolic link; empty unless the test runs as root. The nodes are never
// opened by a correct program: what they stand for does not matter.
inline std::vector<OddPath> makeDeviceNodes(const QString& folder, const QString& suffix)
{
    std::vector<OddPath> made;
    if (!canMakeDeviceNodes()) return made;
    const struct
    {
        const char* label;
        const char* stem;
        mode_t type;
        unsigned major;
        unsigned minor;
        const char* kind;
    } nodes[] = {
        {"null device", "null", S_IFCHR, 1, 3, "a character device"},
        {"pseudo-terminal multiplexer", "ptmx", S_IFCHR, 5, 2, "a character device"},
        {"block device", "loop", S_IFBLK, 7, 0, "a block device"},
    };
    for (const auto& node : nodes) {
        const QString path = folder + u'/' + QLatin1String(node.stem) + suffix;
        if (::mknod(detail::native(path).constData(), node.type | 0666,
                    makedev(node.major, node.minor)) != 0)
            continue;
        const OddPath made1{node.label, path, QString::fromLatin1(node.kind)};
        made.push_back(made1);
        detail::link(made, folder, made1, suffix);
    }
    return made;
}

// A regular file that this test cannot read, named `name` in `folder`: one without permissions,
// or for root (whom permissions do not stop) a link to a write-only attribute of the kernel.
// Empty when there is none.
inline QString makeUnreadableFile(const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name;
    if (::geteuid() != 0) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("secret") != 6) return {};
        file.close();
        return ::chmod(detail::native(path).constData(), 0) == 0 ? path : QString();
    }
    const char* writeOnly = "/sys/bus/pci/drivers_probe";
    if (::access(writeOnly, F_OK) != 0) return {};
    return ::symlink(writeOnly, detail::native(path).constData()) == 0 ? path : QString();
}

// What `path` is without following a link (its type and, for a link, its target): equal before
// and after a command shows that nothing took its place.
inline std::string nodeOf(const QString& path)
{
    struct stat status
    {
    };
    if (::lstat(detail::native(path).constData(), &status) != 0) return "<missing>";
    std::string text = std::to_string(status.st_mode & S_IFMT) + ' ' +
                       std::to_string(status.st_rdev) + ' ' + std::to_string(status.st_ino);
    if (S_ISLNK(status.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(detail::native(path).constData(), target, sizeof target);
        if (n > 0) text += " -> " + std::string(target, std::size_t(n));
    }
    return text;
}

} // namespace quellmar::test
