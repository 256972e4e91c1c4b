#pragma once
// The language of the window: the program's own texts (written in Japanese, translated into
// English), and the texts that come from Qt itself: file dialogs, standard buttons, the context
// menus of text boxes. Qt's translation for the chosen language is loaded from the system's Qt
// translations, and in Japanese the program's spelling of the standard buttons goes on top, so
// a dialog never mixes two spellings of OK and Cancel.

#include "settings/language.h"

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

    // Replaces the translations installed before with those of `language`: the program's texts
    // in Japanese for a Japanese locale, else in English. False when Qt has no translation for
    // it (Qt's own English texts then show).
    bool setLanguage(const QLocale& language);
    // The folders searched for Qt's translation files, in order.
    static QStringList searchPaths();

private:
    std::unique_ptr<QTranslator> m_qt;
    std::unique_ptr<QTranslator> m_buttons;
    ProgramTranslation m_program;
};

// The locale of the window in `language`.
QLocale windowLocale(Language language);

} // namespace quellmar
