#pragma once
// The newest part of a text that keeps growing (a command's output): at most a number of lines
// and of characters, with the count of what was dropped from its front. Whole lines are dropped
// where the bound allows; a single line longer than the character bound loses its front.

#include <QString>

namespace quellmar {

class TextRing
{
public:
    // Trimming waits until the text is a quarter over a bound, so appends stay cheap.
    TextRing(qsizetype maxLines, qsizetype maxChars) : m_maxLines(maxLines), m_maxChars(maxChars) {}

    void append(const QString& text);
    void clear();

    const QString& text() const { return m_text; }
    // Lines in the kept text (LF count); the last one may be unfinished.
    qsizetype lineBreaks() const { return m_lineBreaks; }
    qint64 droppedLines() const { return m_droppedLines; }
    qint64 droppedChars() const { return m_droppedChars; }
    qsizetype maxLines() const { return m_maxLines; }
    qsizetype maxChars() const { return m_maxChars; }

private:
    void trim();

    qsizetype m_maxLines;
    qsizetype m_maxChars;
    QString m_text;
    qsizetype m_lineBreaks = 0;
    qint64 m_droppedLines = 0;
    qint64 m_droppedChars = 0;
};

} // namespace quellmar
