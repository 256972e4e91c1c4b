/*
 * Decides, without writing anything, whether a settings file can be saved, and prints the first
 * reason it cannot. settingsFileProblem checks the file itself when it exists; otherwise it climbs
 * from the file's folder to the nearest path that exists and checks that one. settingsStoreProblem
 * checks a QSettings store in a fixed order: its format error, then that path check, then its
 * access error. SettingsProblemReport keeps one flag, so only the first problem it receives is
 * printed.
 */
#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QSettings>

#include <unistd.h>

namespace quellmar {

namespace {

// access(2) tests the permissions of the process's real user, on the path in the file system's
// encoding.
bool writable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// Making a file or subfolder inside a folder needs both write and search permission on it, so both
// are tested.
bool enterable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

} // namespace

QString SettingsStoreProblem::reason() const
{
    switch (kind) {
    case FileIsFolder:
        return QStringLiteral("%1 is a folder, not a settings file").arg(path);
    case FileNotWritable:
        return QStringLiteral("%1 may not be written").arg(path);
    case FolderIsFile:
        return QStringLiteral("%1 is a file, where the settings need a folder").arg(path);
    case FolderNotWritable:
        return QStringLiteral("the folder %1 may not be written, so the settings file cannot be "
                              "made in it")
            .arg(path);
    case FileUnreadable:
        return QStringLiteral("%1 cannot be read as a settings file; it is kept as it is")
            .arg(path);
    case NotWritten:
        return QStringLiteral("writing %1 failed").arg(path);
    }
    // Reached only when kind holds a value that no case names; the bare path is then the reason.
    return path;
}

std::optional<SettingsStoreProblem> settingsFileProblem(const QString& fileName)
{
    const QFileInfo file(fileName);
    if (file.exists()) {
        if (file.isDir()) return SettingsStoreProblem{SettingsStoreProblem::FileIsFolder, fileName};
        if (!writable(fileName))
            return SettingsStoreProblem{SettingsStoreProblem::FileNotWritable, fileName};
        return std::nullopt;
    }
    // The file is made in its folder, and the folders missing on its way are made first: the
    // nearest one that exists must be a folder this user may write.
    QString folder = file.absolutePath();
    for (;;) {
        const QFileInfo info(folder);
        // A dangling link makes exists() false, so isSymLink() stops the climb there; isDir() is
        // then false, so it is reported as FolderIsFile.
        if (info.exists() || info.isSymLink()) {
            if (!info.isDir())
                return SettingsStoreProblem{SettingsStoreProblem::FolderIsFile, folder};
            if (!enterable(folder))
                return SettingsStoreProblem{SettingsStoreProblem::FolderNotWritable, folder};
            return std::nullopt;
        }
        const QString parent = QFileInfo(folder).absolutePath();
        // The climb ends when a path is its own parent, at the root; if nothing on the way exists,
        // no problem is reported.
        if (parent == folder) return std::nullopt;
        folder = parent;
    }
}

std::optional<SettingsStoreProblem> settingsStoreProblem(const QSettings& store)
{
    // A damaged file comes first, even when it is writable: it is kept as it is, so nothing would
    // be saved into it.
    if (store.status() == QSettings::FormatError)
        return SettingsStoreProblem{SettingsStoreProblem::FileUnreadable, store.fileName()};
    // The path checks run before the generic access error, so that a specific reason (a folder, no
    // permission) wins over NotWritten.
    if (auto problem = settingsFileProblem(store.fileName())) return problem;
    if (store.status() == QSettings::AccessError)
        return SettingsStoreProblem{SettingsStoreProblem::NotWritten, store.fileName()};
    return std::nullopt;
}

bool SettingsProblemReport::report(const std::optional<SettingsStoreProblem>& problem)
{
    // An empty problem neither prints nor sets the flag, so a later real problem is still
    // reported.
    if (!problem || m_reported) return false;
    m_reported = true;
    const QByteArray text = problem->reason().toUtf8();
    std::fprintf(m_out,
                 "quellmar: the settings cannot be saved: %s; what is changed in them during "
                 "this run is lost\n",
                 text.constData());
    // Flushed at once, so the line appears even if the stream is buffered.
    std::fflush(m_out);
    return true;
}

} // namespace quellmar
