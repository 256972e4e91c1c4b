#pragma once
// Small helpers of the settings pages: the edits that take only digits or hexadecimal digits.

#include <QLineEdit>
#include <QValidator>

namespace quellmar {

// Accepts at most `maxLength` digits and nothing else.
QLineEdit* digitEdit(int maxLength, QWidget* parent);
// Accepts at most `maxLength` characters and shows them upper-cased.
QLineEdit* hexEdit(int maxLength, QWidget* parent);

// The validator of hexEdit: everything typed is upper-cased.
class UpperCaseValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace quellmar
