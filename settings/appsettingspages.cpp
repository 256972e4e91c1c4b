/*
 * Converts between AppSettings and the plain state of the dialog's three pages. Each load turns a
 * stored value into one its control can show, and each store writes the page back.
 * applyOtherSettings runs all three stores on a copy and reports which settings differ.
 */
#include "settings/appsettingspages.h"

#include "settings/language.h"
#include "settings/pagetext.h"

#include <algorithm>

namespace quellmar {

SystemForm SystemForm::load(const AppSettings& settings)
{
    SystemForm form;
    // Any stored value other than 1 shows as 0, the large toolbar.
    form.toolbarSize = settings.toolbarSize == 1 ? 1 : 0;
    form.trayMode = settings.trayMode >= 0 && settings.trayMode <= 2 ? settings.trayMode : 0;
    const auto* entry =
        std::find_if(kMenuEffects.begin(), kMenuEffects.end(),
                     [&](const MenuEffectEntry& e) { return e.value == settings.menuEffect; });
    // The form keeps an index into kMenuEffects, not the stored value; an unknown value such as 11
    // selects index 0, "(none)".
    form.menuEffectIndex = entry == kMenuEffects.end() ? 0 : int(entry - kMenuEffects.begin());
    form.language = settings.language >= 0 && settings.language < kLanguageChoiceCount
                        ? settings.language
                        : int(LanguageAutomatic);
    return form;
}

void SystemForm::store(AppSettings& settings) const
{
    // The toolbar size and tray mode go back unchecked, so they rely on the controls keeping them
    // at 0..1 and 0..2.
    settings.toolbarSize = toolbarSize;
    settings.trayMode = trayMode;
    settings.language = std::clamp(language, 0, kLanguageChoiceCount - 1);
    settings.menuEffect =
        kMenuEffects[std::size_t(std::clamp(menuEffectIndex, 0, int(kMenuEffects.size()) - 1))]
            .value;
}

LogForm LogForm::load(const AppSettings& settings)
{
    LogForm form;
    form.maxLogText = QString::number(settings.maxLog);
    form.autoSaveUnit = std::clamp(settings.autoSaveUnit, 0, 2);
    form.autoSavePath = settings.autoSavePath;
    // The prefix is cut to 32 characters, the page's limit, both on load and on store.
    form.autoSavePrefix = settings.autoSavePrefix.left(pagelimit::kAutoSavePrefix);
    form.logFont = std::clamp(settings.logFont, 0, 3);
    return form;
}

void LogForm::store(AppSettings& settings) const
{
    // The typed count is clamped into 10..9999, so "5" stores as 10.
    settings.maxLog = std::clamp(parseDecimalText(maxLogText), kMinMaxLog, kMaxMaxLog);
    settings.autoSaveUnit = autoSaveUnit;
    settings.autoSavePath = autoSavePath;
    settings.autoSavePrefix = autoSavePrefix.left(pagelimit::kAutoSavePrefix);
    settings.logFont = logFont;
}

EditorForm EditorForm::load(const AppSettings& settings)
{
    EditorForm form;
    // This order must match the DesignWindow enum, which store uses to put each copy back.
    form.designs = {settings.editorDesign, settings.detailDesign, settings.comDesign[0],
                    settings.comDesign[1]};
    return form;
}

void EditorForm::store(AppSettings& settings) const
{
    settings.editorDesign = designs[DesignEditor];
    settings.detailDesign = designs[DesignDetail];
    settings.comDesign[0] = designs[DesignCom1];
    settings.comDesign[1] = designs[DesignCom2];
}

OtherSettingsForms OtherSettingsForms::load(const AppSettings& settings)
{
    return {SystemForm::load(settings), LogForm::load(settings), EditorForm::load(settings)};
}

OtherSettingsChanges applyOtherSettings(AppSettings& current, const OtherSettingsForms& forms)
{
    // The stores write into a copy, so each comparison below is made against the settings before
    // the change. Fields that no page writes, such as autoScroll and version, carry over
    // unchanged.
    AppSettings working = current;
    forms.system.store(working);
    forms.log.store(working);
    forms.editor.store(working);
    OtherSettingsChanges changes;
    changes.toolbarSize = working.toolbarSize != current.toolbarSize;
    changes.language = working.language != current.language;
    changes.maxLog = working.maxLog != current.maxLog;
    changes.logFont = working.logFont != current.logFont;
    changes.autoSave = working.autoSaveUnit != current.autoSaveUnit ||
                       working.autoSavePath != current.autoSavePath ||
                       working.autoSavePrefix != current.autoSavePrefix;
    changes.editorDesign = !(working.editorDesign == current.editorDesign);
    changes.detailDesign = !(working.detailDesign == current.detailDesign);
    for (std::size_t p = 0; p < kPortCount; ++p)
        changes.comDesign[p] = !(working.comDesign[p] == current.comDesign[p]);
    // current is replaced only after every difference has been recorded.
    current = working;
    return changes;
}

} // namespace quellmar
