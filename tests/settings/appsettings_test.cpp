/*
 * Checks how the application settings travel through an INI-format QSettings file: the defaults
 * when nothing is stored, the exact key names under the CMN group, the clamping and fallback rules
 * on load, the version check that drops saved window layouts, and the stand-alone read of the
 * language. AppSettingsStore gives each test a fresh temporary folder, and its helpers each open
 * their own QSettings on the one file there. SettingsStoreProblems builds files and folders inside
 * its own temporary folder where the settings file would go. It checks that settingsFileProblem
 * and SaveAppSettings name the same problem, and that SettingsProblemReport writes only the first
 * one.
 */
#include "settings/appsettings.h"
#include "settings/language.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace quellmar;

namespace {

// Every test works on an INI file of its own; the user's settings are never touched.
class AppSettingsStore : public ::testing::Test
{
protected:
    // Stops the test at once if the temporary folder could not be made, since every path the
    // helpers use comes from it.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Each call makes a new QSettings on the same INI file; the caller owns it, and it writes its
    // changes out when destroyed.
    std::unique_ptr<QSettings> open() const
    {
        return std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("quellmar.ini")),
                                           QSettings::IniFormat);
    }

    // Writes one raw value under its full key, such as CMN/MAXLOG, without going through
    // SaveAppSettings, so tests can plant out-of-range or unreadable values.
    void store(const QString& key, const QVariant& value) const
    {
        auto settings = open();
        settings->setValue(key, value);
    }

    // Reads through LoadAppSettings on a fresh object, so each call sees whatever earlier store()
    // calls left in the file.
    AppSettings load() const
    {
        auto settings = open();
        return LoadAppSettings(*settings);
    }

private:
    // Removed with its contents when the fixture is destroyed, so nothing carries over from one
    // test to the next.
    QTemporaryDir m_dir;
};

// The nine key suffixes of a display design, in the order of DisplayDesign's fields; a key is a
// window prefix, E, D, C1 or C2, followed by one of these.
const char* const kDesignSuffixes[] = {"ASCII", "ADDRCK", "ADDR", "MODE", "BACK",
                                       "TEXT",  "FONT",   "HEAD", "TCODE"};

// Settings in which every stored integer differs from its default and from every other one.
AppSettings distinctSettings()
{
    AppSettings s = defaultAppSettings();
    s.maxLog = 4321;
    s.autoSaveUnit = 2;
    // The non-ASCII text, comma, equals sign, semicolon and hash check that the INI format gives
    // these strings back unchanged.
    s.autoSavePath = QString::fromUtf8("/tmp/ログ, saved=here");
    s.autoSavePrefix = QString::fromUtf8("ﾛｸﾞ;#1");
    s.logFont = 3;
    // The designs get 100 to 108, 110 to 118, 120 to 128 and 130 to 138, in the order editor,
    // detail, port 1, port 2; the fifth and sixth fields are colours, hence the unsigned casts.
    int next = 100;
    for (DisplayDesign* d : {&s.editorDesign, &s.detailDesign, &s.comDesign[0], &s.comDesign[1]}) {
        *d = DisplayDesign{next,
                           next + 1,
                           next + 2,
                           next + 3,
                           std::uint32_t(next + 4),
                           std::uint32_t(next + 5),
                           next + 6,
                           next + 7,
                           next + 8};
        next += 10;
    }
    // Overrides the 134 the loop gave port 2's back colour with a colour that has high bytes set.
    s.comDesign[1].backColor = 0x00FFEEDD;
    s.uiTheme = 32830;
    s.toolbarSize = 1;
    s.trayMode = 2;
    s.menuEffect = 10;
    s.language = LanguageEnglish;
    return s;
}

} // namespace

TEST_F(AppSettingsStore, DefaultsWhenNothingIsStored)
{
    const AppSettings s = load();
    EXPECT_EQ(s, defaultAppSettings());
    EXPECT_FALSE(s.autoScroll);
    EXPECT_EQ(s.maxLog, 1000);
    EXPECT_EQ(s.autoSaveUnit, 0);
    // With nothing stored, the auto-save path is the process's working folder at the time of
    // loading.
    EXPECT_EQ(s.autoSavePath, QDir::currentPath());
    EXPECT_EQ(s.autoSavePrefix, QStringLiteral("AUTOSAVE"));
    EXPECT_EQ(s.logFont, 0);
    EXPECT_EQ(s.uiTheme, 32827);
    EXPECT_EQ(s.toolbarSize, 0);
    EXPECT_EQ(s.trayMode, 0);
    EXPECT_EQ(s.menuEffect, 0);
    EXPECT_EQ(s.language, LanguageAutomatic);
    // The version comes from the build's test version macro, not from the file.
    EXPECT_EQ(s.version, QStringLiteral(QUELLMAR_TEST_VERSION));
    // All four designs share the same defaults except the editor's back colour.
    const DisplayDesign view{1, 1, 1, 1, 0x00E3E3E3, 0x00000000, 1, 1, 1};
    DisplayDesign editor = view;
    editor.backColor = 0x00E1FFFF;
    EXPECT_EQ(s.editorDesign, editor);
    EXPECT_EQ(s.detailDesign, view);
    EXPECT_EQ(s.comDesign[0], view);
    EXPECT_EQ(s.comDesign[1], view);
}

TEST_F(AppSettingsStore, EveryStoredValueReadsBackUnchanged)
{
    AppSettings written = distinctSettings();
    // autoScroll is set only here, so the check below can show that it is not written and loads as
    // false.
    written.autoScroll = true;
    {
        auto settings = open();
        SaveAppSettings(*settings, written);
    }
    AppSettings read = load();
    EXPECT_FALSE(read.autoScroll); // not stored
    read.autoScroll = true;
    EXPECT_EQ(read, written);
    // Spot check of the field order: detail is the second design, based at 110, and showHeader is
    // its eighth field, so 110 + 7 = 117.
    EXPECT_EQ(read.detailDesign.showHeader, 117);
}

TEST_F(AppSettingsStore, ValuesAreStoredUnderTheirNamesInTheCommonGroup)
{
    const AppSettings s = distinctSettings();
    {
        auto settings = open();
        SaveAppSettings(*settings, s);
    }
    // LANG is 2 because distinctSettings picks LanguageEnglish, which the language test below also
    // reads back from a stored 2.
    std::map<QString, int> integers = {{"MAXLOG", 4321}, {"AUTO", 2},     {"LOGFONT", 3},
                                       {"UI", 32830},    {"TOOLSIZE", 1}, {"TASKTRY", 2},
                                       {"CONTEXT", 10},  {"LANG", 2}};
    int next = 100;
    // Builds the 36 design keys for editor, detail and the two ports, using the values
    // distinctSettings laid out.
    for (const char* prefix : {"E", "D", "C1", "C2"}) {
        for (int i = 0; i < 9; ++i)
            integers[QLatin1String(prefix) + QLatin1String(kDesignSuffixes[i])] = next + i;
        next += 10;
    }
    // Overrides the loop's 134 for C2BACK with the colour that distinctSettings set.
    integers["C2BACK"] = 0x00FFEEDD;
    // 8 plain integers plus 4 designs of 9 keys each; if two names clashed, the map would shrink
    // and this check would fail.
    ASSERT_EQ(integers.size(), 8u + 36u);

    auto settings = open();
    settings->beginGroup(QStringLiteral("CMN"));
    QStringList expectedKeys = {"PATH", "FILE", "VER"};
    for (const auto& [name, value] : integers) {
        expectedKeys << name;
        // Compares the values as text, so the check does not depend on the QVariant type the INI
        // reader hands back.
        EXPECT_EQ(settings->value(name).toString(), QString::number(value)) << name.toStdString();
    }
    EXPECT_EQ(settings->value(QStringLiteral("PATH")).toString(), s.autoSavePath);
    EXPECT_EQ(settings->value(QStringLiteral("FILE")).toString(), s.autoSavePrefix);
    EXPECT_EQ(settings->value(QStringLiteral("VER")).toString(), programVersion());
    // The full key list must match exactly, so any extra key written, such as autoScroll, fails
    // the test.
    QStringList keys = settings->allKeys();
    keys.sort();
    expectedKeys.sort();
    EXPECT_EQ(keys, expectedKeys);
}

TEST_F(AppSettingsStore, MaxLogIsClampedAfterLoading)
{
    // maxLog is held to 10 through 9999 on load: values below 10, including 0 and negatives,
    // become 10, and 20000 becomes 9999.
    const struct
    {
        QVariant stored;
        int loaded;
    } cases[] = {
        {5, 10}, {-3, 10}, {0, 10}, {10, 10}, {1000, 1000}, {9999, 9999}, {20000, 9999},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same key, so the cases do not affect one another.
        store(QStringLiteral("CMN/MAXLOG"), c.stored);
        EXPECT_EQ(load().maxLog, c.loaded) << c.stored.toString().toStdString();
    }
}

TEST_F(AppSettingsStore, UnreadableValuesGiveTheirDefaults)
{
    // Text, an empty string, a number past the int range and a list each fall back to their own
    // default, and no other field moves, so the whole struct equals the defaults.
    store(QStringLiteral("CMN/MAXLOG"), QStringLiteral("many"));
    store(QStringLiteral("CMN/EBACK"), QStringLiteral("yellow"));
    store(QStringLiteral("CMN/DHEAD"), QString());
    store(QStringLiteral("CMN/UI"), QStringLiteral("99999999999"));
    store(QStringLiteral("CMN/PATH"), QStringList{"a", "b"});
    EXPECT_EQ(load(), defaultAppSettings());
}

TEST_F(AppSettingsStore, ColoursAboveTheSignedRangeReadTheSame)
{
    // Both spellings of the all-ones colour load as 0xFFFFFFFF, so the unsigned text and the
    // signed -1 are treated alike.
    store(QStringLiteral("CMN/DTEXT"), QStringLiteral("4294967295")); // written as unsigned
    store(QStringLiteral("CMN/DBACK"), -1);                           // written as signed
    const AppSettings s = load();
    EXPECT_EQ(s.detailDesign.textColor, 0xFFFFFFFFu);
    EXPECT_EQ(s.detailDesign.backColor, 0xFFFFFFFFu);
}

TEST_F(AppSettingsStore, AnotherVersionDiscardsTheSavedWindowLayoutsOnce)
{
    // Any stored version other than this build's, even an unreadable one, removes both layout
    // keys; the same version, or no VER at all, keeps them.
    const struct
    {
        const char* storedVersion; // nullptr: no "VER" stored
        bool layoutKept;
    } cases[] = {
        {"0.0.0-older", false},
        {"Nothing", false},
        {QUELLMAR_TEST_VERSION, true},
        {nullptr, true},
    };
    for (const auto& c : cases) {
        {
            auto settings = open();
            // Clears whatever the previous case left, so every case starts from the same file.
            settings->clear();
            settings->setValue(QStringLiteral("ProfUIS227/Bars/State"), 42);
            settings->setValue(QStringLiteral("layout/state"), QByteArray("\x01\x02", 2));
            // MAXLOG under CMN must outlive the layout removal, which shows that only the layout
            // keys go.
            settings->setValue(QStringLiteral("CMN/MAXLOG"), 77);
            if (c.storedVersion)
                settings->setValue(QStringLiteral("CMN/VER"), QString::fromUtf8(c.storedVersion));
        }
        const AppSettings s = load();
        EXPECT_EQ(s.maxLog, 77);
        auto settings = open();
        EXPECT_EQ(settings->contains(QStringLiteral("ProfUIS227/Bars/State")), c.layoutKept)
            << (c.storedVersion ? c.storedVersion : "(none)");
        EXPECT_EQ(settings->contains(QStringLiteral("layout/state")), c.layoutKept);
        EXPECT_EQ(settings->value(QStringLiteral("CMN/MAXLOG")).toInt(), 77);

        // Saving records this version, so the next start keeps the layout.
        SaveAppSettings(*settings, s);
        // Writes a layout key after the save, then drops the object so the following load reads
        // the saved version from the file.
        settings->setValue(QStringLiteral("layout/state"), 1);
        settings.reset();
        load();
        EXPECT_TRUE(open()->contains(QStringLiteral("layout/state")));
    }
}

TEST(AppSettings, FontSettingsGivePointSizes)
{
    // Settings 0 to 3 give 12, 14, 16 and 18 points, two apart; anything outside that range, such
    // as 4 or -1, gives 12.
    const int expected[][2] = {{0, 12}, {1, 14}, {2, 16}, {3, 18}, {4, 12}, {-1, 12}};
    for (const auto& [setting, points] : expected)
        EXPECT_EQ(fontPointSize(setting), points) << setting;
}

// The language is read alone before any window exists; what is not a choice means automatic.
TEST_F(AppSettingsStore, TheStoredLanguageChoiceIsReadAlone)
{
    // Only 1 and 2 are choices, Japanese and English; no value, 0, other numbers and text all read
    // as automatic.
    const struct
    {
        QVariant stored;
        int choice;
    } cases[] = {
        {QVariant(), LanguageAutomatic},
        {0, LanguageAutomatic},
        {1, LanguageJapanese},
        {2, LanguageEnglish},
        {3, LanguageAutomatic},
        {-1, LanguageAutomatic},
        {QStringLiteral("en"), LanguageAutomatic},
    };
    for (const auto& c : cases) {
        // An invalid QVariant stores nothing, so the first case reads a file with no LANG key;
        // each later case overwrites LANG.
        if (c.stored.isValid()) store(QStringLiteral("CMN/LANG"), c.stored);
        auto settings = open();
        EXPECT_EQ(storedLanguageChoice(*settings), c.choice) << c.stored.toString().toStdString();
    }
}

// Where the settings file would be kept: a folder of the test's own stands for the home folder.
class SettingsStoreProblems : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Turns a relative path into one inside the temporary folder.
    QString path(const char* relative) const { return m_dir.filePath(QString::fromUtf8(relative)); }
    // Creates an empty file, failing the test if it cannot be opened for writing.
    void makeFile(const char* relative) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

private:
    QTemporaryDir m_dir;
};

using Problem = SettingsStoreProblem;

TEST_F(SettingsStoreProblems, AFileOrFolderInTheWayIsFoundBeforeAnythingIsLost)
{
    // Makes a folder where the settings file itself would go, a plain file named config where a
    // folder is needed, and a good/.config folder that lacks only the last folders.
    ASSERT_TRUE(QDir().mkpath(path("home/.config/korvane/Quellmar.conf")));
    makeFile("config");
    ASSERT_TRUE(QDir().mkpath(path("good/.config")));
    const struct
    {
        const char* name;
        QString fileName;
        // nullopt means no problem: missing folders, even a missing home folder, are made when
        // saving.
        std::optional<Problem> problem;
    } cases[] = {
        {"the settings file is a folder", path("home/.config/korvane/Quellmar.conf"),
         Problem{Problem::FileIsFolder, path("home/.config/korvane/Quellmar.conf")}},
        {"the config folder variable names a file", path("config/korvane/Quellmar.conf"),
         Problem{Problem::FolderIsFile, path("config")}},
        {"folders that do not exist yet are made", path("good/.config/korvane/Quellmar.conf"),
         std::nullopt},
        {"a home folder that does not exist is made", path("gone/.config/korvane/Quellmar.conf"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The problem gives its kind and the path at fault: the settings file that is a folder, or
        // the file that sits where a folder is needed.
        EXPECT_EQ(settingsFileProblem(c.fileName), c.problem);
        // Saving says the same, and the settings that could be saved are there to be read.
        QSettings store(c.fileName, QSettings::IniFormat);
        AppSettings settings = defaultAppSettings();
        settings.maxLog = 4321;
        // SaveAppSettings returns the same problem the check found, or nullopt when the write
        // worked.
        EXPECT_EQ(SaveAppSettings(store, settings), c.problem);
        if (!c.problem) {
            QSettings again(c.fileName, QSettings::IniFormat);
            // Reading back 4321 rather than the default 1000 shows that the save really reached
            // the file.
            EXPECT_EQ(LoadAppSettings(again).maxLog, 4321);
        }
    }
}

TEST_F(SettingsStoreProblems, FoldersAndFilesThisUserMayNotWriteAreFound)
{
    // Permission bits do not hold back root, so the cases could not fail and the test is skipped.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write every file and folder";
    ASSERT_TRUE(QDir().mkpath(path("readonly")));
    makeFile("readonly.conf");
    // readonly may be listed and entered but not written to; readonly.conf may only be read.
    ASSERT_TRUE(QFile::setPermissions(path("readonly"), QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(path("readonly.conf"), QFile::ReadOwner));
    // For a home that is missing inside readonly, the problem names readonly, the deepest folder
    // that exists, because the missing folders cannot be made in it.
    const struct
    {
        const char* name;
        QString fileName;
        Problem problem;
    } cases[] = {
        {"a read-only home", path("readonly/.config/korvane/Quellmar.conf"),
         Problem{Problem::FolderNotWritable, path("readonly")}},
        {"a home that is missing in a read-only folder",
         path("readonly/gone/.config/korvane/Quellmar.conf"),
         Problem{Problem::FolderNotWritable, path("readonly")}},
        {"a read-only file", path("readonly.conf"),
         Problem{Problem::FileNotWritable, path("readonly.conf")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settingsFileProblem(c.fileName), c.problem);
        QSettings store(c.fileName, QSettings::IniFormat);
        EXPECT_EQ(SaveAppSettings(store, defaultAppSettings()), c.problem);
    }
    // Gives the owner write access back so the temporary folder and its contents can be removed
    // when the fixture ends.
    QFile::setPermissions(path("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(SettingsProblemReport, TellsTheFirstProblemOnceOnStandardError)
{
    // A temporary file takes the place of standard error, so the text written can be read back.
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    SettingsProblemReport report(out);
    // With no problem nothing is written, and report returns false.
    EXPECT_FALSE(report.report(std::nullopt));
    EXPECT_TRUE(report.report(Problem{Problem::FileIsFolder, QStringLiteral("/h/Quellmar.conf")}));
    // A second problem, even of another kind, is not written; report returns true only for the
    // first one.
    EXPECT_FALSE(report.report(Problem{Problem::NotWritten, QStringLiteral("/h/Quellmar.conf")}));
    EXPECT_TRUE(report.reported());
    std::rewind(out);
    char text[512] = {};
    const std::size_t size = std::fread(text, 1, sizeof text - 1, out);
    std::fclose(out);
    // The message names the path and the kind of problem, here a folder, and ends with a newline.
    EXPECT_EQ(std::string(text, size),
              "quellmar: the settings cannot be saved: /h/Quellmar.conf is a folder, not a "
              "settings file; what is changed in them during this run is lost\n");
}
