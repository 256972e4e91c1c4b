#pragma once
// Whether the user's settings store can keep what the window saves, and the report of a store
// that cannot: once a run, on standard error, so that settings are never lost without a word.

#include <QString>

#include <cstdio>
#include <optional>

class QSettings;

namespace quellmar {

// Why the settings cannot be saved, and the file or folder at fault.
struct SettingsStoreProblem
{
    enum Kind {
        FileIsFolder,    // the settings file is a folder
        FileNotWritable, // the settings file may not be written
        FolderIsFile, // a folder on the file's way is a file (a config folder variable names one)
        FolderNotWritable, // the file is to be made in a folder that may not be written
        FileUnreadable,    // the file is damaged: it is kept as it is, and nothing is saved
        NotWritten,        // writing failed for another reason (a full disk)
    };
    Kind kind = NotWritten;
    QString path;
    // The reason in English, naming `path`: "/home/u/.config/korvane/Quellmar.conf is a folder".
    QString reason() const;
    friend bool operator==(const SettingsStoreProblem&, const SettingsStoreProblem&) = default;
};

// Why a settings file at `fileName` could not be written, found without writing anything: the
// file or the folders above it. nullopt when it can be (the folders that are missing are made).
std::optional<SettingsStoreProblem> settingsFileProblem(const QString& fileName);

// The problem of `store`: its status (a write that failed, a damaged file) and what its file
// and folders say; nullopt when what it holds can be saved.
std::optional<SettingsStoreProblem> settingsStoreProblem(const QSettings& store);

// Reports a store's problem once a run: the first problem is printed to `out` ("quellmar: the
// settings cannot be saved: REASON; ...") and is the one to show; later ones are not.
class SettingsProblemReport
{
public:
    explicit SettingsProblemReport(std::FILE* out = stderr) : m_out(out) {}
    // True the first time a problem is given (it was printed then), false after and for none.
    bool report(const std::optional<SettingsStoreProblem>& problem);
    bool reported() const { return m_reported; }

private:
    std::FILE* m_out;
    bool m_reported = false;
};

} // namespace quellmar
