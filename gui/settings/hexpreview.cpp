/*
 * Shows a byte buffer as a read-only hex dump drawn to a DisplayDesign. Each setter stores its
 * value and calls redraw, which sets the fixed-width font and the colours and then rebuilds the
 * whole text. That text is an optional header of column numbers, then one line per 16 bytes, each
 * with an optional address and an optional ASCII column.
 */
#include "gui/settings/hexpreview.h"

#include "gui/settings/colorbutton.h"

#include <QFontDatabase>

namespace quellmar {

HexPreview::HexPreview(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setAccessibleName(tr("プレビュー"));
    redraw();
}

void HexPreview::setBytes(const QByteArray& bytes)
{
    m_bytes = bytes;
    redraw();
}

void HexPreview::setDesign(const DisplayDesign& design)
{
    m_design = design;
    redraw();
}

void HexPreview::redraw()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(fontPointSize(m_design.fontSize));
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, colorOfRef(m_design.backColor));
    palette.setColor(QPalette::Text, colorOfRef(m_design.textColor));
    setPalette(palette);

    // groupSize is clamped to 0..2, giving 1, 2 or 4 bytes between spaces; a groupSize of 5
    // becomes 2, so 4.
    const int group = 1 << std::clamp(m_design.groupSize, 0, 2);
    // An addressDigits of 0 gives 4-digit addresses; any other value gives 8.
    const int digits = m_design.addressDigits == 0 ? 4 : 8;
    QStringList lines;
    auto hexColumns = [&](auto cell) {
        QString line;
        for (int i = 0; i < 16; ++i) {
            line += cell(i);
            if ((i + 1) % group == 0) line += u' ';
        }
        return line;
    };
    if (m_design.showHeader) {
        // The header is padded by the address width plus its space so the column numbers sit above
        // their bytes.
        QString header = m_design.showAddress ? QString(digits + 1, u' ') : QString();
        header += hexColumns(
            [](int i) { return QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper(); });
        lines << header;
    }
    // Empty data gives no byte lines, leaving only the header if it is shown.
    for (qsizetype offset = 0; offset < m_bytes.size(); offset += 16) {
        QString line =
            m_design.showAddress
                ? QStringLiteral("%1 ").arg(offset, digits, 16, QLatin1Char('0')).toUpper()
                : QString();
        line += hexColumns([&](int i) {
            // Past the end of a short last line, each missing byte becomes two spaces, which keeps
            // the ASCII column lined up.
            return offset + i < m_bytes.size()
                       ? QStringLiteral("%1")
                             .arg(quint8(m_bytes[offset + i]), 2, 16, QLatin1Char('0'))
                             .toUpper()
                       : QStringLiteral("  ");
        });
        if (m_design.showAscii)
            for (int i = 0; i < 16 && offset + i < m_bytes.size(); ++i) {
                const char c = m_bytes[offset + i];
                // Bytes outside 0x20 to 0x7E, including any at or above 0x80, show as a dot.
                line += c >= 0x20 && c < 0x7F ? QChar(c) : QChar(u'.');
            }
        lines << line;
    }
    setPlainText(lines.join(u'\n'));
}

} // namespace quellmar
