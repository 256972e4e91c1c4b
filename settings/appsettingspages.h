#pragma once
// The pages of the other-settings dialog as plain state: the system page, the log page with its
// auto-save controls, the editor page with its four design copies, and what applying them does.

#include "settings/appsettings.h"

#include <QString>

#include <array>

namespace quellmar {

namespace pagelimit {
constexpr int kMaxLog = 4;
constexpr int kAutoSavePrefix = 32;
} // namespace pagelimit

enum OtherSettingsPage : int { PageSystem = 0, PageLog = 1, PageEditor = 2 };
constexpr int kOtherSettingsPageCount = 3;

// The popup menu animations: name shown, value stored.
struct MenuEffectEntry
{
    const char* name;
    int value;
};
inline constexpr std::array<MenuEffectEntry, 11> kMenuEffects{{{"(none)", 0},
                                                               {"Random select", 1},
                                                               {"Roll", 2},
                                                               {"Slide", 3},
                                                               {"Fade", 4},
                                                               {"Roll and stretch", 5},
                                                               {"Slide and stretch", 6},
                                                               {"Noise", 7},
                                                               {"Boxes", 8},
                                                               {"Circles", 9},
                                                               {"Holes", 10}}};

struct SystemForm
{
    int toolbarSize = 0;
    int trayMode = 0;
    int menuEffectIndex = 0; // entry of kMenuEffects; the first when the value is unknown
    int language = 0;        // LanguageChoice; automatic when the value is unknown

    static SystemForm load(const AppSettings& settings);
    void store(AppSettings& settings) const;
};

struct LogForm
{
    QString maxLogText;
    int autoSaveUnit = 0; // 0 off, 1 hourly, 2 every ten minutes
    QString autoSavePath;
    QString autoSavePrefix;
    int logFont = 0;

    static LogForm load(const AppSettings& settings);
    void store(AppSettings& settings) const;
    // The directory edit, its browse button and the prefix edit.
    bool autoSaveControlsEnabled() const { return autoSaveUnit != 0; }
};

// The windows of the editor page, in the order of its combo.
enum DesignWindow : int { DesignEditor = 0, DesignDetail = 1, DesignCom1 = 2, DesignCom2 = 3 };
constexpr int kDesignWindowCount = 4;

struct EditorForm
{
    std::array<DisplayDesign, kDesignWindowCount> designs; // copies of the four designs
    int window = DesignEditor;                             // the window chosen in the combo

    static EditorForm load(const AppSettings& settings);
    void store(AppSettings& settings) const;
    DisplayDesign& selected() { return designs[std::size_t(window)]; }
    const DisplayDesign& selected() const { return designs[std::size_t(window)]; }
};

struct OtherSettingsForms
{
    SystemForm system;
    LogForm log;
    EditorForm editor;

    static OtherSettingsForms load(const AppSettings& settings);
};

// What applying the other settings changed, so the window can act on each difference.
struct OtherSettingsChanges
{
    bool toolbarSize = false;
    bool language = false; // takes effect at the next start
    bool maxLog = false;   // the log rows are rebuilt
    bool logFont = false;
    bool autoSave = false; // unit, folder or prefix: the next records go where they now say
    bool editorDesign = false;
    bool detailDesign = false;
    std::array<bool, kPortCount> comDesign{};

    friend bool operator==(const OtherSettingsChanges&, const OtherSettingsChanges&) = default;
};

// Stores every page into a copy of `current`, compares, and replaces `current` with the copy.
OtherSettingsChanges applyOtherSettings(AppSettings& current, const OtherSettingsForms& forms);

} // namespace quellmar
