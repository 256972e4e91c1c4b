/*
 * Reads and writes the per-user settings in a QSettings store under one group, each value under a
 * fixed key. A value that is missing or not of the expected kind leaves the default from
 * defaultAppSettings in place. The four display designs go through two visitor templates that the
 * read and the write share, so both use one list of keys. Loading also discards saved window
 * layouts written by another program version. The overloads without a store open the user's own
 * store, and setAsideUnusableSettingsStore must run before any of them so that its path
 * redirection takes effect.
 */
#include "settings/appsettings.h"

#include "platform/regularfile.h"
#include "settings/language.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#ifndef QUELLMAR_VERSION
// With no version given at build time, the version equals kNoVersion, so saved window layouts are
// discarded at every start.
#define QUELLMAR_VERSION "Nothing"
#endif

namespace quellmar {

namespace {

// Marks an unknown version; a layout is never kept under it, even when the stored and current
// versions match.
const QString kNoVersion = QStringLiteral("Nothing");

// The nine values of a display design, each under its prefix ("E", "D", "C1", "C2") and suffix.
template <typename Design, typename Visit> void forEachDesignValue(Design& design, Visit&& visit)
{
    // The key is prefix plus suffix, for example "C1" and "BACK" give "C1BACK". One list serves
    // both read and write, so a field added here is stored and loaded alike.
    visit("ASCII", design.showAscii);
    visit("ADDRCK", design.showAddress);
    visit("ADDR", design.addressDigits);
    visit("MODE", design.groupSize);
    visit("BACK", design.backColor);
    visit("TEXT", design.textColor);
    visit("FONT", design.fontSize);
    visit("HEAD", design.showHeader);
    visit("TCODE", design.charCode);
}

template <typename Settings, typename Visit> void forEachDesign(Settings& settings, Visit&& visit)
{
    // Designed for both const and non-const settings, so the save path can walk the same list.
    visit("E", settings.editorDesign);
    visit("D", settings.detailDesign);
    visit("C1", settings.comDesign[0]);
    visit("C2", settings.comDesign[1]);
}

// A stored integer; numbers written as unsigned 32-bit values (colours) read the same.
std::optional<std::int32_t> storedInt(const QVariant& value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // The accepted range runs from the int32 minimum to the uint32 maximum. Above the int32
    // maximum the value wraps: 4294967295 reads as -1, whose uint32 form is 0xFFFFFFFF again. Text
    // that is not a number gives nullopt.
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > qlonglong(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return std::int32_t(std::uint32_t(number));
}

template <typename Field> void readInt(const QSettings& store, const QString& name, Field& field)
{
    // When storedInt gives nullopt, the field keeps the value it had, normally the default.
    if (const auto number = storedInt(store.value(name))) field = Field(*number);
}

void readText(const QSettings& store, const QString& name, QString& field)
{
    const QVariant value = store.value(name);
    // Only a string value is taken; any other type leaves the field as it was.
    if (value.typeId() == QMetaType::QString) field = value.toString();
}

template <typename Field> void writeInt(QSettings& store, const QString& name, Field field)
{
    // A uint32 colour above the int32 maximum is written as a negative int; storedInt maps it back
    // to the same bits.
    store.setValue(name, int(std::int32_t(field)));
}

void readValues(const QSettings& store, AppSettings& settings)
{
    readInt(store, QStringLiteral("MAXLOG"), settings.maxLog);
    readInt(store, QStringLiteral("AUTO"), settings.autoSaveUnit);
    readText(store, QStringLiteral("PATH"), settings.autoSavePath);
    readText(store, QStringLiteral("FILE"), settings.autoSavePrefix);
    readInt(store, QStringLiteral("LOGFONT"), settings.logFont);
    forEachDesign(settings, [&](const char* prefix, DisplayDesign& design) {
        // The inner lambda's auto& takes both the int and the uint32 fields, and readInt converts
        // to each field's own type.
        forEachDesignValue(design, [&](const char* suffix, auto& field) {
            readInt(store, QLatin1String(prefix) + QLatin1String(suffix), field);
        });
    });
    readInt(store, QStringLiteral("UI"), settings.uiTheme);
    readInt(store, QStringLiteral("TOOLSIZE"), settings.toolbarSize);
    readInt(store, QStringLiteral("TASKTRY"), settings.trayMode);
    readInt(store, QStringLiteral("CONTEXT"), settings.menuEffect);
    readInt(store, QStringLiteral("LANG"), settings.language);
}

// Saved window layouts belong to the program version that wrote them: a different version, or
// one whose version is unknown, starts with the default layout.
void resetLayoutOfOtherVersion(QSettings& store, const QString& currentVersion)
{
    store.beginGroup(QLatin1String(kAppSettingsGroup));
    // Starting from the current version makes a missing VER count as a match, so layouts are kept
    // unless the current version is itself "Nothing".
    QString storedVersion = currentVersion;
    readText(store, QStringLiteral("VER"), storedVersion);
    // The group is closed before the removals, because the layout groups sit at the store's root,
    // beside "CMN".
    store.endGroup();
    if (storedVersion == currentVersion && storedVersion != kNoVersion) return;
    store.remove(QLatin1String(kDockingLayoutGroup));
    store.remove(QLatin1String(kWindowLayoutGroup));
}

} // namespace

int fontPointSize(int fontSetting)
{
    switch (fontSetting) {
    case 1:
        return 14;
    case 2:
        return 16;
    case 3:
        return 18;
    default:
        return 12;
    }
}

QString programVersion()
{
    const QString version = QStringLiteral(QUELLMAR_VERSION);
    return version.isEmpty() ? kNoVersion : version;
}

AppSettings defaultAppSettings()
{
    AppSettings settings;
    settings.autoSavePath = QDir::currentPath();
    // A trailing slash is dropped, but the root "/" (size 1) is kept whole.
    if (settings.autoSavePath.size() > 1 && settings.autoSavePath.endsWith(QLatin1Char('/')))
        settings.autoSavePath.chop(1);
    settings.version = programVersion();
    return settings;
}

AppSettings LoadAppSettings(QSettings& store)
{
    AppSettings settings = defaultAppSettings();
    store.beginGroup(QLatin1String(kAppSettingsGroup));
    readValues(store, settings);
    store.endGroup();
    // Only maxLog is clamped here: a stored 0 becomes 10 and 20000 becomes 9999. Other values are
    // taken as read.
    settings.maxLog = std::clamp(settings.maxLog, kMinMaxLog, kMaxMaxLog);
    // readValues never reads VER, so settings.version is still this program's version; the next
    // save writes it as the version of the last write.
    resetLayoutOfOtherVersion(store, settings.version);
    return settings;
}

std::optional<SettingsStoreProblem> SaveAppSettings(QSettings& store, const AppSettings& settings)
{
    store.beginGroup(QLatin1String(kAppSettingsGroup));
    writeInt(store, QStringLiteral("MAXLOG"), settings.maxLog);
    writeInt(store, QStringLiteral("AUTO"), settings.autoSaveUnit);
    store.setValue(QStringLiteral("PATH"), settings.autoSavePath);
    store.setValue(QStringLiteral("FILE"), settings.autoSavePrefix);
    writeInt(store, QStringLiteral("LOGFONT"), settings.logFont);
    forEachDesign(settings, [&](const char* prefix, const DisplayDesign& design) {
        forEachDesignValue(design, [&](const char* suffix, const auto& field) {
            writeInt(store, QLatin1String(prefix) + QLatin1String(suffix), field);
        });
    });
    // VER is stored as text, matching the readText that resetLayoutOfOtherVersion uses.
    store.setValue(QStringLiteral("VER"), settings.version);
    writeInt(store, QStringLiteral("UI"), settings.uiTheme);
    writeInt(store, QStringLiteral("TOOLSIZE"), settings.toolbarSize);
    writeInt(store, QStringLiteral("TASKTRY"), settings.trayMode);
    writeInt(store, QStringLiteral("CONTEXT"), settings.menuEffect);
    writeInt(store, QStringLiteral("LANG"), settings.language);
    store.endGroup();
    // The sync comes before the check, so a failure to write the file shows in the problem
    // returned.
    store.sync();
    return settingsStoreProblem(store);
}

int storedLanguageChoice(QSettings& store)
{
    int choice = LanguageAutomatic;
    store.beginGroup(QLatin1String(kAppSettingsGroup));
    readInt(store, QStringLiteral("LANG"), choice);
    store.endGroup();
    // A negative value, or one at or past kLanguageChoiceCount, falls back to automatic.
    return choice >= 0 && choice < kLanguageChoiceCount ? choice : int(LanguageAutomatic);
}

AppSettings LoadAppSettings()
{
    // The organisation and application names select the user's own store;
    // setAsideUnusableSettingsStore builds its file path from the same pair.
    QSettings store(QStringLiteral("korvane"), QStringLiteral("Quellmar"));
    return LoadAppSettings(store);
}

std::optional<SettingsStoreProblem> SaveAppSettings(const AppSettings& settings)
{
    QSettings store(QStringLiteral("korvane"), QStringLiteral("Quellmar"));
    return SaveAppSettings(store, settings);
}

int storedLanguageChoice()
{
    QSettings store(QStringLiteral("korvane"), QStringLiteral("Quellmar"));
    return storedLanguageChoice(store);
}

std::optional<QString> setAsideUnusableSettingsStore()
{
    // Where QSettings keeps the user's store of "korvane"/"Quellmar" on this system.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/korvane/Quellmar.conf");
    const auto refused = notRegularFile(path);
    // No value means the path is a regular file or does not exist yet, and the store is used as
    // normal.
    if (!refused) return std::nullopt;
    // Static, so the folder outlives this call and every later QSettings, and goes only at program
    // exit.
    static QTemporaryDir standIn;
    // Both formats are redirected, so a user-scope store opened in either format after this call
    // lands in the empty folder.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, standIn.path());
    return QStringLiteral("the settings store %1: the settings are neither read from it nor saved "
                          "to it in this run")
        .arg(*refused);
}

} // namespace quellmar
