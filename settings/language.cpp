/*
 * Decides the program's language and installs its translation. The language comes first from the
 * QUELLMAR_LANG override, then from the choice in the settings, then from the environment's
 * messages locale. Japanese needs no translator, while English loads compiled-in texts. g_current
 * records the installed language for currentLanguage(), and ProgramTranslation owns the one
 * installed translator, removing it before installing another and when destroyed.
 */
#include "settings/language.h"

#include <QCoreApplication>
#include <QTranslator>

#include <atomic>
#include <cstdio>

namespace quellmar {

namespace {

std::atomic<Language> g_current{Language::Japanese};
std::atomic<bool> g_overrideWarned{false}; // an unknown QUELLMAR_LANG is told once a run

// The program's English texts, compiled in from translations/quellmar_en.ts.
constexpr char kEnglishTexts[] = ":/translations/quellmar_en.qm";

} // namespace

Language languageOfLocaleName(QStringView localeName)
{
    // "ll_CC.codeset@modifier": the language is what comes before the first '_', '.' or '@'.
    qsizetype end = 0;
    // Example: "en_US.UTF-8" gives "en" and English, and "ja_JP.eucJP" gives "ja". An empty name,
    // C or POSIX also mean Japanese, and every other language means English.
    while (end < localeName.size() && localeName[end] != u'_' && localeName[end] != u'.' &&
           localeName[end] != u'@')
        ++end;
    const QStringView language = localeName.left(end);
    if (language.isEmpty() || language == u"C" || language == u"POSIX" || language == u"ja")
        return Language::Japanese;
    return Language::English;
}

QString messagesLocaleName()
{
    // The first non-empty variable wins, in this order of precedence. If none is set the result is
    // an empty name, which means Japanese.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
    return {};
}

std::optional<Language> languageOfOverride(QStringView value)
{
    const QStringView word = value.trimmed();
    if (word.compare(u"ja", Qt::CaseInsensitive) == 0) return Language::Japanese;
    if (word.compare(u"en", Qt::CaseInsensitive) == 0) return Language::English;
    return std::nullopt;
}

QString languageOverrideWarning(QStringView value)
{
    // An unset or blank variable is no error, so nothing is reported for it.
    if (value.trimmed().isEmpty() || languageOfOverride(value)) return {};
    return QStringLiteral("QUELLMAR_LANG=\"%1\" names no language of this program, which knows "
                          "ja and en (in any case); the language follows the settings and the "
                          "locale")
        .arg(value);
}

Language chooseLanguage(QStringView override, int choice, QStringView localeName)
{
    if (const auto named = languageOfOverride(override)) return *named;
    if (choice == LanguageJapanese) return Language::Japanese;
    if (choice == LanguageEnglish) return Language::English;
    return languageOfLocaleName(localeName);
}

Language programLanguage(int choice)
{
    const QString override = qEnvironmentVariable("QUELLMAR_LANG");
    const QString warning = languageOverrideWarning(override);
    // exchange makes only the first caller print, even when several threads ask at once.
    if (!warning.isEmpty() && !g_overrideWarned.exchange(true)) {
        std::fprintf(stderr, "quellmar: %s\n", warning.toUtf8().constData());
        std::fflush(stderr);
    }
    return chooseLanguage(override, choice, messagesLocaleName());
}

QString languageCode(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("ja");
}

Language currentLanguage()
{
    return g_current.load();
}

ProgramTranslation::ProgramTranslation() = default;

ProgramTranslation::~ProgramTranslation()
{
    remove();
}

void ProgramTranslation::remove()
{
    if (!m_translator) return;
    // Without the application the translator went with it.
    if (QCoreApplication::instance()) QCoreApplication::removeTranslator(m_translator.get());
    m_translator.reset();
    // Japanese needs no translator, so with none installed it is the current language.
    g_current = Language::Japanese;
}

bool ProgramTranslation::install(Language language)
{
    // Removing first keeps at most one translator installed. When loading or installing fails, the
    // new translator is destroyed on return and the language stays Japanese.
    remove();
    if (language == Language::Japanese) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLatin1String(kEnglishTexts))) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    m_translator = std::move(translator);
    g_current = language;
    return true;
}

} // namespace quellmar
