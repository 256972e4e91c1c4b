#include "tools/textring.h"

namespace quellmar {

void TextRing::append(const QString& text)
{
    m_text += text;
    m_lineBreaks += text.count(u'\n');
    if (m_lineBreaks > m_maxLines + m_maxLines / 4 || m_text.size() > m_maxChars + m_maxChars / 4)
        trim();
}

void TextRing::clear()
{
    m_text.clear();
    m_lineBreaks = 0;
    m_droppedLines = 0;
    m_droppedChars = 0;
}

void TextRing::trim()
{
    qsizetype cut = 0;
    qsizetype lines = 0;
    // Whole lines over the line bound.
    while (m_lineBreaks - lines > m_maxLines) {
        cut = m_text.indexOf(u'\n', cut) + 1;
        ++lines;
    }
    // Then over the character bound: from the next line start when there is one in reach.
    if (m_text.size() - cut > m_maxChars) {
        const qsizetype least = m_text.size() - m_maxChars;
        const qsizetype lineStart = m_text.indexOf(u'\n', least - 1) + 1;
        const qsizetype to = lineStart > 0 ? lineStart : least;
        lines += QStringView(m_text).mid(cut, to - cut).count(u'\n');
        cut = to;
    }
    m_text.remove(0, cut);
    m_lineBreaks -= lines;
    m_droppedLines += lines;
    m_droppedChars += cut;
}

} // namespace quellmar
