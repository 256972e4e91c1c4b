#include "settings/language.h"
#include "support/programrun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

constexpr Language ja = Language::Japanese;
constexpr Language en = Language::English;

// Japanese for a Japanese locale and for none at all, English for any other language.
TEST(ProgramLanguage, TheLocaleNamesItsLanguage)
{
    const struct
    {
        const char* locale;
        Language language;
    } cases[] = {
        {"", ja},
        {"C", ja},
        {"POSIX", ja},
        {"C.UTF-8", ja},
        {"C.utf8", ja},
        {"ja", ja},
        {"ja_JP", ja},
        {"ja_JP.UTF-8", ja},
        {"ja_JP.eucJP", ja},
        {"ja_JP@x", ja},
        {"en_US.UTF-8", en},
        {"en", en},
        {"de_DE.UTF-8", en},
        {"zh_CN.UTF-8", en},
        {"jam_JM", en},
        {"Japanese", en},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageOfLocaleName(QString::fromLatin1(c.locale)), c.language) << c.locale;
}

// QUELLMAR_LANG first, then the choice of the other settings, then the locale.
TEST(ProgramLanguage, TheOverrideComesBeforeTheChoiceAndTheChoiceBeforeTheLocale)
{
    const struct
    {
        const char* override;
        int choice;
        const char* locale;
        Language language;
    } cases[] = {
        {"", LanguageAutomatic, "en_US.UTF-8", en},
        {"", LanguageAutomatic, "ja_JP.UTF-8", ja},
        {"", LanguageJapanese, "en_US.UTF-8", ja},
        {"", LanguageEnglish, "C", en},
        {"ja", LanguageEnglish, "en_US.UTF-8", ja},
        {"en", LanguageJapanese, "ja_JP.UTF-8", en},
        {"en", LanguageAutomatic, "", en},
        {"EN", LanguageAutomatic, "C", en},    // either word in any case
        {"Ja", LanguageEnglish, "en_US", ja},  //
        {" en\n", LanguageJapanese, "ja", en}, // with spaces around it
        {"de", LanguageJapanese, "en_US", ja}, // no language of the program: passed over
        {"english", LanguageAutomatic, "C", ja},
        {"", 7, "de_DE", en}, // an unknown choice means automatic
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseLanguage(QString::fromLatin1(c.override), c.choice,
                                 QString::fromLatin1(c.locale)),
                  c.language)
            << c.override << " " << c.choice << " " << c.locale;
}

// An override that names no language is told, with the two there are; the known ones and an
// empty one are not.
TEST(ProgramLanguage, AnUnknownOverrideIsToldOnceWithTheLanguagesThereAre)
{
    for (const char* known : {"", "ja", "EN", " en "})
        EXPECT_TRUE(languageOverrideWarning(QString::fromLatin1(known)).isEmpty()) << known;
    EXPECT_EQ(languageOverrideWarning(u"fr").toStdString(),
              "QUELLMAR_LANG=\"fr\" names no language of this program, which knows ja and en (in "
              "any case); the language follows the settings and the locale");

    // The program tells it once on standard error, and only for an unknown one.
    QTemporaryDir config; // no stored choice of the user's own settings
    const QString home = QStringLiteral("XDG_CONFIG_HOME=") + config.path();
    const test::ProgramRun unknown = test::runQuellmar({QStringLiteral("--version")},
                                                       {home, QStringLiteral("QUELLMAR_LANG=fr")});
    EXPECT_EQ(unknown.exitCode, 0);
    EXPECT_EQ(unknown.err.count(QStringLiteral("QUELLMAR_LANG")), 1) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("quellmar: QUELLMAR_LANG=\"fr\"")))
        << unknown.err.toStdString();
    const test::ProgramRun upper = test::runQuellmar({QStringLiteral("--version")},
                                                     {home, QStringLiteral("QUELLMAR_LANG=EN")});
    EXPECT_EQ(upper.exitCode, 0);
    EXPECT_TRUE(upper.err.isEmpty()) << upper.err.toStdString();
}

TEST(ProgramLanguage, TheMessagesLocaleIsTheFirstOfLcAllLcMessagesAndLang)
{
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    const struct
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"", "", "", ""},
        {"", "", "en_US.UTF-8", "en_US.UTF-8"},
        {"", "ja_JP.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"},
        {"C", "ja_JP.UTF-8", "en_US.UTF-8", "C"},
    };
    for (const auto& c : cases) {
        qputenv("LC_ALL", c.lcAll);
        qputenv("LC_MESSAGES", c.lcMessages);
        qputenv("LANG", c.lang);
        EXPECT_EQ(messagesLocaleName(), QString::fromLatin1(c.expected)) << c.expected;
    }
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i)
        saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
}

} // namespace
