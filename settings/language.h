#pragma once
// The language of the program's texts. The texts are written in Japanese; an English
// translation is compiled into the program. Japanese is chosen when the environment asks for
// Japanese or for no language at all (the C and POSIX locales, or nothing set), English for any
// other language. The choice of the other settings (automatic, Japanese, English) comes before
// the locale, and QUELLMAR_LANG=ja|en (in any case) before both.

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class QTranslator;

namespace quellmar {

enum class Language { Japanese, English };

// The language choice stored with the application settings.
enum LanguageChoice : int { LanguageAutomatic = 0, LanguageJapanese = 1, LanguageEnglish = 2 };
constexpr int kLanguageChoiceCount = 3;

// The language a POSIX locale name asks for: "ja_JP.UTF-8", "ja", "C", "POSIX", "C.UTF-8" and ""
// give Japanese, anything else English.
Language languageOfLocaleName(QStringView localeName);

// The locale that decides the language of messages: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty, else "".
QString messagesLocaleName();

// The language the override QUELLMAR_LANG names: "ja" or "en" in any case ("EN", " Ja");
// nullopt for any other text.
std::optional<Language> languageOfOverride(QStringView value);

// What to tell of an override that names no language ("fr", "english"), naming the ones there
// are; empty for a known one and for none.
QString languageOverrideWarning(QStringView value);

// The language from the override (languageOfOverride; any other text is passed over), the
// stored choice and the locale name, in that order.
Language chooseLanguage(QStringView override, int choice, QStringView localeName);

// The same from the environment: QUELLMAR_LANG and the messages locale. An override that names
// no language is told once a run on standard error (languageOverrideWarning).
Language programLanguage(int choice);

// "ja" or "en".
QString languageCode(Language language);

// The language whose texts the program shows now: Japanese until a ProgramTranslation installs
// the English texts. Thread-safe.
Language currentLanguage();

// Installs the program's translation of its own texts into the application (Qt Core's
// translate, so the window, the log and the headless commands alike), and removes it again
// when replaced or destroyed.
class ProgramTranslation
{
public:
    ProgramTranslation();
    ~ProgramTranslation();
    ProgramTranslation(const ProgramTranslation&) = delete;
    ProgramTranslation& operator=(const ProgramTranslation&) = delete;

    // False when the English texts could not be loaded (the Japanese texts then stay).
    bool install(Language language);

private:
    void remove();
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace quellmar
