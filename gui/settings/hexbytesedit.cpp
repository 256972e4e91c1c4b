/*
 * A line edit that accepts only hex digits and spaces, reads its text as byte pairs and writes
 * bytes back as upper-case pairs separated by spaces.
 */
#include "gui/settings/hexbytesedit.h"

#include <QRegularExpressionValidator>

namespace quellmar {

HexBytesEdit::HexBytesEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f ]*")), this));
    setPlaceholderText(QStringLiteral("0D 0A"));
}

// Spaces are dropped first, so "0D 0A 1" becomes 0D0A1, loses its last digit and gives the two
// bytes 0D and 0A.
ByteBuffer HexBytesEdit::bytes() const
{
    QString digits = text();
    digits.remove(u' ');
    if (digits.size() % 2 != 0) digits.chop(1); // a lone last digit is not a byte yet
    return QByteArray::fromHex(digits.toLatin1());
}

void HexBytesEdit::setBytes(const ByteBuffer& bytes)
{
    setText(QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

} // namespace quellmar
