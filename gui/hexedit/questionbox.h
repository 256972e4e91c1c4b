#pragma once
// The program's message boxes: a question that would destroy or throw away something never
// goes ahead on a bare Enter, so the negative answer (No, else Cancel) is the default button.

#include <QMessageBox>

namespace quellmar {

// The default button of a box with `buttons`: No, else Cancel, else Qt's own choice (NoButton).
QMessageBox::StandardButton safeDefaultButton(QMessageBox::StandardButtons buttons);

// Shows a modal box with that default and returns the answer.
QMessageBox::StandardButton runMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                          const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons);

} // namespace quellmar
