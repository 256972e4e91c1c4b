/*
 * Resolves paths against the explorer's roots. The path's folder (its own for a folder, the parent
 * for a file) is matched to the longest containing root, and the remainder is split into folder
 * steps. Comparison uses cleaned paths, but the returned root keeps the caller's spelling.
 */
#include "editor/explorerpath.h"

#include <QDir>
#include <QFileInfo>

namespace quellmar {

QStringList explorerRoots()
{
    return {QDir::rootPath(), QDir::homePath()};
}

bool isSendablePath(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

std::optional<ExplorerTarget> explorerTarget(const QString& path, const QStringList& roots)
{
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    ExplorerTarget target;
    QString folder = QDir::cleanPath(info.absoluteFilePath());
    if (!info.isDir()) {
        target.file = info.fileName();
        folder = QDir::cleanPath(info.absolutePath());
    }
    qsizetype best = -1;
    for (const QString& r : roots) {
        const QString root = QDir::cleanPath(r);
        // Root "/" contains every folder.
        const bool inside = folder == root || root == QStringLiteral("/") ||
                            folder.startsWith(root + QLatin1Char('/'));
        if (inside && root.size() > best) {
            best = root.size();
            target.root = r;
        }
    }
    if (best < 0) return std::nullopt;
    // Root /home/u with folder /home/u/a/b leaves /a/b, giving steps a and b. With root "/" and
    // folder /etc/x, mid(1) leaves etc/x.
    const QString rest = folder.mid(best);
    target.steps = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return target;
}

} // namespace quellmar
