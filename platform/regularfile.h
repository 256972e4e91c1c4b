#pragma once
// Files that the program reads or writes by name are regular files: opening a FIFO or a device
// could block the thread that opens it, and reading one might never end.

#include "platform/types.h"
#include "platform/uniquefd.h"

#include <QString>

#include <sys/types.h>

#include <optional>

namespace quellmar {

// "a FIFO", "a directory", "a character device", "a block device", "a socket"; empty for a
// regular file.
QString fileKindName(mode_t mode);
// The kind of what `path` names, "a regular file" for a regular file; empty when it does not
// exist.
QString fileKindOf(const QString& path);

// Why `path` is not a regular file ("a FIFO, not a regular file"), or nullopt when it is one or
// does not exist.
std::optional<QString> notRegularReason(const QString& path);
// The same with the path in front: "/tmp/f is a FIFO, not a regular file".
std::optional<QString> notRegularFile(const QString& path);

// How replacing a file whole failed: the step, the system's error number where it set one, and
// the reason as a message shows it after the path ("a FIFO, not a regular file" for a target that
// is no regular file, else the system's text).
struct ReplaceFailure
{
    enum Step { NotRegular, Create, Write, Commit };
    Step step = NotRegular;
    int errnoValue = 0;
    QString reason;
};
// Writes `bytes` beside `path` and renames the new file over it once it is complete, so a failed
// write leaves the old file whole. A path that names something other than a regular file (a FIFO,
// a device) is refused before anything is written: the new file would take its place.
std::optional<ReplaceFailure> replaceFileWhole(const QString& path, const QByteArray& bytes);

// Opens `path` with `flags` (O_RDONLY, or O_WRONLY with O_CREAT and O_TRUNC) without blocking
// on a FIFO or a device, and keeps it only when it is a regular file; O_TRUNC is applied after
// that check. The error is a sentence naming the file and the reason.
Result<UniqueFd, QString> openRegularFile(const QString& path, int flags);

// Opens `path` for writing, created or truncated, so that no write can wait: a regular file, or
// a character device (/dev/full) that stays non-blocking. What could hold the writer (a FIFO
// without a reader, a socket) and what cannot be written (a directory) is refused.
Result<UniqueFd, QString> openWritableFile(const QString& path);

} // namespace quellmar
