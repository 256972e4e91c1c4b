/*
 * Decodes a command's output from the system code set into a QString with iconv, one piece at a
 * time. decode appends each piece to m_pending, converts as much as iconv accepts, and keeps only
 * the unconverted tail for the next call. A byte that cannot be decoded becomes U+FFFD and resets
 * the converter's shift state. finish turns whatever is still kept into U+FFFD and resets the
 * converter.
 */
#include "tools/outputdecoder.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace quellmar {

namespace {

// An incomplete sequence with fewer bytes left than this is kept for the next piece; a longer one
// that still fails is treated as a bad byte.
constexpr std::size_t kLongestCharacter = 8; // bytes of the longest sequence of any code set
const QChar kReplacement(0xFFFD);

} // namespace

struct OutputDecoder::Iconv
{
    // iconv_open returns (iconv_t)-1 on failure, so the destructor closes only a descriptor that
    // was really opened.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~Iconv()
    {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

std::string systemCodeSet()
{
    const char* code = nl_langinfo(CODESET);
    if (!code || !*code || std::strcmp(code, "ANSI_X3.4-1968") == 0 ||
        std::strcmp(code, "ASCII") == 0)
        return "UTF-8";
    return code;
}

OutputDecoder::OutputDecoder(const std::string& codeSet) : m_iconv(std::make_unique<Iconv>())
{
    m_iconv->cd = iconv_open("UTF-8", codeSet.c_str());
    // If the code set is unknown, the decoder falls back to UTF-8 to UTF-8, which still flags
    // invalid bytes.
    if (m_iconv->cd == reinterpret_cast<iconv_t>(-1)) m_iconv->cd = iconv_open("UTF-8", "UTF-8");
}

OutputDecoder::~OutputDecoder() = default;

QString OutputDecoder::decode(std::string_view bytes)
{
    m_pending.append(bytes);
    QString text;
    char* in = m_pending.data();
    std::size_t inLeft = m_pending.size();
    // E2BIG only means this buffer is full: its text is appended and the loop continues with an
    // empty buffer.
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(m_iconv->cd, &in, &inLeft, &out, &outLeft);
        // Output is appended before the error is looked at, so nothing iconv converted before it
        // stopped is lost.
        text += QString::fromUtf8(buffer, qsizetype(out - buffer));
        if (rc != std::size_t(-1) || errno == E2BIG) continue;
        if (errno == EINVAL && inLeft < kLongestCharacter) break; // the rest comes later
        // A byte that no character starts or continues with.
        text += kReplacement;
        ++in;
        --inLeft;
        // Resets the shift state, so a stateful code set does not carry a half-read escape past
        // the replaced byte.
        iconv(m_iconv->cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Drops the consumed prefix: with 10 pending bytes and 2 left over, 8 are erased and 2 stay.
    m_pending.erase(0, m_pending.size() - inLeft);
    return text;
}

QString OutputDecoder::finish()
{
    // One U+FFFD for each kept byte: two bytes of an unfinished character give two replacement
    // characters.
    const QString text(qsizetype(m_pending.size()), kReplacement);
    m_pending.clear();
    iconv(m_iconv->cd, nullptr, nullptr, nullptr, nullptr);
    return text;
}

QString withCrBeforeLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (const QChar c : text) {
        // Every LF gets a CR, even one that already follows a CR: "\r\n" becomes "\r\r\n".
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

} // namespace quellmar
