#pragma once
// Text of a command's output as it arrives in pieces: bytes in the system's character code
// become Unicode, and a character whose bytes are split between two pieces is decoded whole
// when its last byte comes.

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace quellmar {

// The character code that commands print in: the code set of the locale (CP932 under a
// Shift-JIS locale), UTF-8 when the locale names none ("C", "POSIX").
std::string systemCodeSet();

class OutputDecoder
{
public:
    // `codeSet` is an iconv name ("UTF-8", "CP932"); an unknown one decodes as UTF-8.
    explicit OutputDecoder(const std::string& codeSet = systemCodeSet());
    ~OutputDecoder();
    OutputDecoder(const OutputDecoder&) = delete;
    OutputDecoder& operator=(const OutputDecoder&) = delete;

    // The text of `bytes` after what came before. Bytes that start a character that is not
    // complete yet are kept for the next piece; a byte that cannot start or continue a
    // character becomes U+FFFD.
    QString decode(std::string_view bytes);
    // The end of the output: bytes still kept become one U+FFFD each.
    QString finish();

private:
    struct Iconv;
    std::unique_ptr<Iconv> m_iconv;
    std::string m_pending; // the start of a character whose end has not come yet
};

// The text with a CR inserted before every LF, as the output boxes show it.
QString withCrBeforeLf(const QString& text);

} // namespace quellmar
