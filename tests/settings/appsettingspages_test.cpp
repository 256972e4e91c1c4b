/*
 * Checks the option-page forms that sit between the dialog and AppSettings. Each form is loaded
 * from the settings, edited through its fields, and written back either by store() or by
 * applyOtherSettings, which also reports which groups changed. The cases cover the log count's
 * lower limit, the auto-save controls, out-of-range menu animations, and the per-window design
 * copies held by the editor form.
 */
#include "settings/appsettingspages.h"
#include "settings/language.h"

#include <gtest/gtest.h>

using namespace quellmar;

TEST(OtherSettingsForms, TheLogCountIsRaisedToTenAndAutoSaveControlsFollowTheUnit)
{
    const struct
    {
        const char* text;
        int stored;
    } counts[] = {{"3", 10}, {"", 10}, {"10", 10}, {"9999", 9999}, {"500x", 500}};
    for (const auto& c : counts) {
        AppSettings settings;
        LogForm form = LogForm::load(settings);
        form.maxLogText = c.text;
        form.store(settings);
        EXPECT_EQ(settings.maxLog, c.stored) << c.text;
    }
    LogForm form;
    for (int unit : {0, 1, 2}) {
        form.autoSaveUnit = unit;
        EXPECT_EQ(form.autoSaveControlsEnabled(), unit != 0);
    }
}

TEST(OtherSettingsForms, AnUnknownMenuAnimationShowsNoneAndStoresZero)
{
    const struct
    {
        int stored, index, after;
    } cases[] = {{0, 0, 0}, {4, 4, 4}, {10, 10, 10}, {11, 0, 0}, {-3, 0, 0}};
    for (const auto& c : cases) {
        AppSettings settings;
        settings.menuEffect = c.stored;
        const SystemForm form = SystemForm::load(settings);
        EXPECT_EQ(form.menuEffectIndex, c.index);
        form.store(settings);
        EXPECT_EQ(settings.menuEffect, c.after);
    }
    EXPECT_STREQ(kMenuEffects[0].name, "(none)");
}

TEST(OtherSettingsForms, ApplyNamesEachDifference)
{
    AppSettings current;
    OtherSettingsForms forms = OtherSettingsForms::load(current);
    // Forms loaded from the same settings and not edited report no change.
    EXPECT_EQ(applyOtherSettings(current, forms), OtherSettingsChanges{});

    forms.system.toolbarSize = 1;
    forms.system.language = LanguageEnglish;
    forms.log.maxLogText = "50";
    forms.log.logFont = 2;
    // Edits the detail and port 2 designs by switching window between edits, so the editor and
    // port 1 designs stay untouched.
    forms.editor.window = DesignDetail;
    forms.editor.selected().groupSize = 2;
    forms.editor.window = DesignCom2;
    forms.editor.selected().backColor = rgb(1, 1, 1);
    const AppSettings before = current;
    const OtherSettingsChanges changes = applyOtherSettings(current, forms);
    OtherSettingsChanges expected;
    expected.toolbarSize = true;
    expected.language = true;
    expected.maxLog = true;
    expected.logFont = true;
    expected.detailDesign = true;
    expected.comDesign = {false, true};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(current.toolbarSize, 1);
    EXPECT_EQ(current.language, LanguageEnglish);
    EXPECT_EQ(current.maxLog, 50);
    EXPECT_EQ(current.detailDesign.groupSize, 2);
    EXPECT_EQ(current.editorDesign, before.editorDesign);
    EXPECT_EQ(current.comDesign[1].backColor, rgb(1, 1, 1));
}

TEST(OtherSettingsForms, EachWindowKeepsItsOwnDesignCopy)
{
    AppSettings settings;
    EditorForm form = EditorForm::load(settings);
    // selected() returns the copy for the current window, so an edit made while Detail is chosen
    // stays with Detail when the window changes.
    form.window = DesignDetail;
    form.selected().groupSize = 0;
    form.window = DesignEditor;
    EXPECT_EQ(form.selected().groupSize, settings.editorDesign.groupSize);
    form.window = DesignDetail;
    EXPECT_EQ(form.selected().groupSize, 0);
    EXPECT_EQ(settings.detailDesign.groupSize, 1) << "the settings are untouched before apply";
}
