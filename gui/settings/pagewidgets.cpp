/*
 * Builds length-limited line edits: digitEdit accepts only ASCII digits (an empty field included),
 * while hexEdit upper-cases whatever is typed.
 */
#include "gui/settings/pagewidgets.h"

#include <QRegularExpressionValidator>

namespace quellmar {

QLineEdit* digitEdit(int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QLineEdit* hexEdit(int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    // UpperCaseValidator accepts every character, so only maxLength limits this edit.
    edit->setValidator(new UpperCaseValidator(edit));
    return edit;
}

} // namespace quellmar
