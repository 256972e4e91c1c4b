/*
 * Installs the window language's translators on the running application: the program's own texts,
 * Qt's qtbase translation from the first search folder that has one, and in Japanese a small
 * translator for the standard OK and Cancel buttons. setLanguage first takes off whatever an
 * earlier call installed, so it can run again when the language changes. The object owns every
 * translator it installs, and its destructor removes them from the application while one still
 * exists.
 */
#include "gui/app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace quellmar {

namespace {

// The standard buttons as the program's own dialogs spell them (half-width kana).
class ButtonSpelling final : public QTranslator
{
public:
    // Answers only in the three Qt contexts that show standard buttons, and only for OK and
    // Cancel, with or without the ampersand. An empty string for anything else makes Qt ask the
    // next translator, so Qt's own translation still covers the rest.
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QPlatformTheme") != 0 && qstrcmp(context, "QDialogButtonBox") != 0 &&
            qstrcmp(context, "QMessageBox") != 0)
            return {};
        if (qstrcmp(sourceText, "OK") == 0 || qstrcmp(sourceText, "&OK") == 0)
            return QStringLiteral("OK");
        if (qstrcmp(sourceText, "Cancel") == 0 || qstrcmp(sourceText, "&Cancel") == 0)
            return QString::fromUtf8("ｷｬﾝｾﾙ");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

QtTranslations::QtTranslations() = default;

QtTranslations::~QtTranslations()
{
    if (!QCoreApplication::instance()) return; // the application went first and took them along
    // Removed before the members' destructors run, so the application never keeps pointers to
    // deleted translators.
    if (m_buttons) QCoreApplication::removeTranslator(m_buttons.get());
    if (m_qt) QCoreApplication::removeTranslator(m_qt.get());
}

QStringList QtTranslations::searchPaths()
{
    // Qt's configured translations folder comes first. The fixed system folder is appended only
    // when it differs, so no folder is searched twice.
    QStringList paths{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    const QString debian = QStringLiteral("/usr/share/qt6/translations");
    if (!paths.contains(debian)) paths.append(debian);
    return paths;
}

bool QtTranslations::setLanguage(const QLocale& language)
{
    // Removing before resetting keeps the application from holding a translator that is about to
    // be deleted, so a second call replaces the translators rather than stacking them.
    if (m_buttons) QCoreApplication::removeTranslator(m_buttons.get());
    if (m_qt) QCoreApplication::removeTranslator(m_qt.get());
    m_buttons.reset();
    m_qt.reset();
    // Any locale other than Japanese gets the English program texts.
    m_program.install(language.language() == QLocale::Japanese ? Language::Japanese
                                                               : Language::English);
    auto qt = std::make_unique<QTranslator>();
    bool loaded = false;
    // Stops at the first folder where a qtbase file matching the locale loads.
    for (const QString& path : searchPaths())
        if ((loaded = qt->load(language, QStringLiteral("qtbase"), QStringLiteral("_"), path)))
            break;
    // Without a file the translator is dropped, not installed; the buttons below are still set up,
    // and false is returned.
    if (loaded) {
        QCoreApplication::installTranslator(qt.get());
        m_qt = std::move(qt);
    }
    if (language.language() == QLocale::Japanese) {
        // Installed last, so it is asked first.
        m_buttons = std::make_unique<ButtonSpelling>();
        QCoreApplication::installTranslator(m_buttons.get());
    }
    return loaded;
}

QLocale windowLocale(Language language)
{
    // Only English maps to US English; every other value gives Japanese in Japan.
    return language == Language::English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                         : QLocale(QLocale::Japanese, QLocale::Japan);
}

} // namespace quellmar
