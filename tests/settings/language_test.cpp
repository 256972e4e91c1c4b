#include "settings/language.h"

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
        {"EN", LanguageAutomatic, "C", ja},    // not one of the two words: ignored
        {"de", LanguageJapanese, "en_US", ja}, // ignored, the choice decides
        {"", 7, "de_DE", en},                  // an unknown choice means automatic
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseLanguage(QString::fromLatin1(c.override), c.choice,
                                 QString::fromLatin1(c.locale)),
                  c.language)
            << c.override << " " << c.choice << " " << c.locale;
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
