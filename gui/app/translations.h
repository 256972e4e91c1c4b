#pragma once
// The language of the window's texts that come from Qt itself: file dialogs, standard buttons,
// the context menus of text boxes. Qt's translation for the chosen language is loaded from the
// system's Qt translations, and the program's spelling of the standard buttons goes on top,
// so a dialog never mixes two spellings of OK and Cancel.

#include <QLocale>
#include <QObject>

#include <memory>

class QTranslator;

namespace quellmar {

class QtTranslations
{
public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Replaces the translations installed before with those of `language`. False when Qt has
    // no translation for it (Qt's own English texts then show).
    bool setLanguage(const QLocale& language);
    // The folders searched for Qt's translation files, in order.
    static QStringList searchPaths();

private:
    std::unique_ptr<QTranslator> m_qt;
    std::unique_ptr<QTranslator> m_buttons;
};

// The window's language: Japanese, the language of the program's own texts.
QLocale windowLanguage();

} // namespace quellmar
