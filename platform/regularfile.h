#pragma once
// Files that the program reads or writes by name are regular files: opening a FIFO or a device
// could block the thread that opens it, reading one might never end, and a new file written in
// its place would replace a node of the system (as root, /dev/null itself). Symbolic links are
// followed, so a link to a device counts as the device.
//
// Every file the program writes by name goes through this header: FileReplacement (or
// replaceFileWhole) for a file written whole, openRegularFile for the auto-save's appends. Every
// file it reads by name goes through openRegularFile, or openInputFile where a pipe is welcome.

#include "platform/types.h"
#include "platform/uniquefd.h"

#include <QSaveFile>
#include <QString>

#include <sys/types.h>

#include <memory>
#include <optional>

class QFile;

namespace quellmar {

// "a FIFO", "a directory", "a character device", "a block device", "a socket"; empty for a
// regular file.
QString fileKindName(mode_t mode);
// The kind of what `path` names, "a regular file" for a regular file, "a loop of symbolic links"
// for one; empty when it does not exist.
QString fileKindOf(const QString& path);

// Why `path` is not a regular file ("a FIFO, not a regular file", "a loop of symbolic links, not
// a regular file"), or nullopt when it is one or does not exist.
std::optional<QString> notRegularReason(const QString& path);
// The same with the path in front: "/tmp/f is a FIFO, not a regular file".
std::optional<QString> notRegularFile(const QString& path);

// Why a file could not be opened, written or put in its place: the step, the system's error
// number where it set one, and the reason as a message shows it after the path ("a FIFO, not a
// regular file" for a path that is no regular file, else the system's text).
struct FileFailure
{
    enum Step { NotRegular, Open, Write, Commit };
    Step step = NotRegular;
    int errnoValue = 0;
    QString reason;
};
// One sentence: "/tmp/f is a FIFO, not a regular file", "/tmp/x: Permission denied".
QString describeFileFailure(const QString& path, const FileFailure& failure);

// A file written by name and replaced whole: the bytes go into a new file beside it, which takes
// the file's place on commit(), so a failed or cancelled write leaves the old file whole. A path
// that names something other than a regular file (a FIFO, a device, a directory, a socket, a
// loop of symbolic links, or a link to one of them) is refused before anything is written, and
// again just before the new file would take its place. A link to a regular file keeps being a
// link: the file it points to is replaced.
class FileReplacement
{
public:
    explicit FileReplacement(const QString& path);
    ~FileReplacement(); // without commit(), nothing changes
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    std::optional<FileFailure> open();
    // The new file; valid after a successful open().
    QIODevice& device() { return m_file; }
    // Puts the new file in the path's place.
    std::optional<FileFailure> commit();

private:
    QString m_path;
    QSaveFile m_file;
};

// `bytes` as the whole content of `path`, through a FileReplacement.
std::optional<FileFailure> replaceFileWhole(const QString& path, const QByteArray& bytes);

// Opens `path` with `flags` (O_RDONLY, O_RDWR, O_WRONLY with O_APPEND, ...) without blocking on a
// FIFO or a device, and keeps it only when it is a regular file: what is no regular file is not
// even opened (opening a terminal already changes its lines). The descriptor blocks again once it
// is known to be a regular file; O_TRUNC is applied only then.
Result<UniqueFd, FileFailure> openRegularFile(const QString& path, int flags);

// Opens `path` for reading from start to end: a regular file, or a pipe or FIFO that a writer
// feeds (a shell's pipe as /dev/stdin). Nothing waits for input that cannot come: a FIFO without
// a writer, a terminal, /dev/ptmx or any other device, a directory and a socket are refused.
// A FIFO's reads may wait for its writer, as reading any pipe does.
Result<std::unique_ptr<QFile>, FileFailure> openInputFile(const QString& path);

} // namespace quellmar
