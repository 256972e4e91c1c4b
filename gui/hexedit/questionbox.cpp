/*
 * Shows the program's modal message boxes so that Enter and Escape both give the negative answer
 * when the box has one: safeDefaultButton picks No before Cancel, and runMessageBox sets that
 * button on a local box and returns what exec gave.
 */
#include "gui/hexedit/questionbox.h"

namespace quellmar {

QMessageBox::StandardButton safeDefaultButton(QMessageBox::StandardButtons buttons)
{
    if (buttons.testFlag(QMessageBox::No)) return QMessageBox::No;
    if (buttons.testFlag(QMessageBox::Cancel)) return QMessageBox::Cancel;
    return QMessageBox::NoButton;
}

QMessageBox::StandardButton runMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                          const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (const auto safe = safeDefaultButton(buttons); safe != QMessageBox::NoButton) {
        box.setDefaultButton(safe);
        box.setEscapeButton(safe);
    }
    return QMessageBox::StandardButton(box.exec());
}

} // namespace quellmar
