#pragma once
// The per-user settings: log size, real-time auto-save, log font, the look of the hex display
// windows, toolbar size, tray icon, menu animation, theme and language. They live in the user's
// settings store (QSettings of "korvane"/"Quellmar", group "CMN"), apart from any communication
// set.

#include "settings/commset.h"
#include "settings/settingsstore.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QSettings;

namespace quellmar {

// Colours the defaults take where the desktop's system colours would be read.
constexpr std::uint32_t kEditorBackColor = rgb(255, 255, 225); // tooltip background
constexpr std::uint32_t kViewBackColor = rgb(227, 227, 227);   // 3D light
constexpr std::uint32_t kViewTextColor = rgb(0, 0, 0);         // window text

constexpr int kMinMaxLog = 10;
constexpr int kMaxMaxLog = 9999;

// The group that holds the settings, and the two groups of saved window layouts that a new
// program version discards: the docking layout and the main window's own layout.
inline constexpr char kAppSettingsGroup[] = "CMN";
inline constexpr char kDockingLayoutGroup[] = "ProfUIS227";
inline constexpr char kWindowLayoutGroup[] = "layout";

// The look of one hex display window.
struct DisplayDesign
{
    int showAscii = 1;     // show the character column
    int showAddress = 1;   // show the address column
    int addressDigits = 1; // 0: 4 hex digits, 1: 8 hex digits
    int groupSize = 1;     // bytes per hex group: 0: 1, 1: 2, 2: 4
    std::uint32_t backColor = kViewBackColor;
    std::uint32_t textColor = kViewTextColor;
    int fontSize = 1;   // 0 = 12, 1 = 14, 2 = 16, 3 = 18 points
    int showHeader = 1; // show the header line
    int charCode = 1;   // character column: 0 ASCII, 1 SHIFTJIS, 2 JIS, 3 EUC, 4 UTF8

    friend bool operator==(const DisplayDesign&, const DisplayDesign&) = default;
};

struct AppSettings
{
    bool autoScroll = false; // the log view's auto-scroll; not stored
    int maxLog = 1000;       // log records kept, kMinMaxLog..kMaxMaxLog
    int autoSaveUnit = 0;    // real-time auto-save: 0 off, 1 one file per hour, 2 per ten minutes
    QString autoSavePath;    // directory of the auto-save files
    QString autoSavePrefix = QStringLiteral("AUTOSAVE");
    int logFont = 0; // log rows: 0 = 12, 1 = 14, 2 = 16, 3 = 18 points
    DisplayDesign editorDesign{.backColor = kEditorBackColor}; // send data editor
    DisplayDesign detailDesign;                                // detail log data window
    std::array<DisplayDesign, kPortCount> comDesign;           // COM control panes
    QString version;     // the program's version; stored as the version of the last write
    int uiTheme = 32827; // 32827..32830
    int toolbarSize = 0; // 0 large, 1 small; takes effect at the next start
    int trayMode = 0;    // 0 no tray icon, 1 tray icon and taskbar, 2 tray icon only when minimised
    int menuEffect = 0;  // popup menu animation, 0 (none) .. 10
    int language = 0;    // LanguageChoice: 0 automatic, 1 Japanese, 2 English; at the next start

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The point size of a font setting (logFont, DisplayDesign::fontSize); unknown values give 12.
int fontPointSize(int fontSetting);

// The version of this program, which decides whether saved window layouts still fit.
QString programVersion();

// The defaults: the current directory for auto-save files, the program's version.
AppSettings defaultAppSettings();

// Reads every stored value of `store` (opened at the application's root), with the defaults for
// missing or unreadable ones; clamps maxLog. When the stored version differs from this
// program's, or is "Nothing", the saved window layouts are removed from `store`.
AppSettings LoadAppSettings(QSettings& store);
// Writes every stored value, the version of this program included, and syncs the store; why
// they could not be kept (settingsstore.h), or nullopt when they were.
std::optional<SettingsStoreProblem> SaveAppSettings(QSettings& store, const AppSettings& settings);

// The stored language choice alone (LanguageChoice), read before any window exists.
int storedLanguageChoice(QSettings& store);

// The same with the user's own settings store.
AppSettings LoadAppSettings();
std::optional<SettingsStoreProblem> SaveAppSettings(const AppSettings& settings);
int storedLanguageChoice();

// The user's settings store is a file that QSettings reads whole when it is opened and replaces
// when it saves: a FIFO or a device of its name (or a link to one) would hold the program in that
// first read, and a save would put a new file in its place. Such a store is set aside for this
// run: an empty store in a temporary folder stands in, so the settings are neither read from it
// nor saved to it. Returns the warning to show, or nullopt when the store is a regular file or
// does not exist yet. Called before the first QSettings of the user's store.
std::optional<QString> setAsideUnusableSettingsStore();

} // namespace quellmar
