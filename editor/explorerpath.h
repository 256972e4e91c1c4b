#pragma once
// The send data explorer's rules on paths: what can be sent, and where a refresh leads the
// tree back to.

#include <QString>
#include <QStringList>

#include <optional>

namespace quellmar {

// The top items of the explorer's tree: the file system's root and the home folder.
QStringList explorerRoots();
// An existing file that is not a folder.
bool isSendablePath(const QString& path);

// Where a refresh selects again: the root that holds `path` (the longest one) and the folder
// names below it, down to the folder of a file. Nothing when the path is empty, does not exist
// or lies under no root.
struct ExplorerTarget
{
    QString root;
    QStringList steps; // folder names from the root down
    QString file;      // the name of the file that was selected, if it was one
    friend bool operator==(const ExplorerTarget&, const ExplorerTarget&) = default;
};
std::optional<ExplorerTarget> explorerTarget(const QString& path, const QStringList& roots);

} // namespace quellmar
