#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace quellmar {

namespace {

struct IconvCloser
{
    void operator()(void* cd) const noexcept { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvPtr = std::unique_ptr<void, IconvCloser>;

IconvPtr openIconv(const char* toCode, const char* fromCode)
{
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return IconvPtr(cd);
}

enum class OnInvalid { Fail, Replace };

// Runs the whole input through `cd`. With Replace, an input byte that cannot be converted is
// skipped and `replacement` goes to the output in its place.
std::optional<ByteBuffer> runIconv(iconv_t cd, std::string_view input, OnInvalid onInvalid,
                                   std::string_view replacement)
{
    ByteBuffer out;
    out.reserve(qsizetype(input.size() * 2 + 16));
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    bool flushed = false;
    while (!flushed) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc;
        if (inLeft > 0) {
            rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        } else {
            rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft); // shift sequences at the end
            flushed = rc != std::size_t(-1);
        }
        out.append(buffer, qsizetype(outPtr - buffer));
        if (rc != std::size_t(-1) || errno == E2BIG) continue;
        if (errno == EILSEQ || errno == EINVAL) {
            if (onInvalid == OnInvalid::Fail || inLeft == 0) return std::nullopt;
            out.append(replacement.data(), qsizetype(replacement.size()));
            ++in;
            --inLeft;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<ByteBuffer> convertCode(std::string_view input, const char* fromCode,
                                      const char* toCode)
{
    const IconvPtr cd = openIconv(toCode, fromCode);
    if (!cd) return std::nullopt;
    return runIconv(static_cast<iconv_t>(cd.get()), input, OnInvalid::Fail, {});
}

QString sjisToQString(std::string_view sjis)
{
    // CP932 keeps ASCII as it is: the common all-ASCII text (a log row's status text, a rule's
    // name) needs no converter, whose opening costs more than the row it is for.
    if (std::all_of(sjis.begin(), sjis.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(sjis.data(), qsizetype(sjis.size()));
    const IconvPtr cd = openIconv("UTF-8", "CP932");
    if (!cd) return QString::fromLatin1(sjis.data(), qsizetype(sjis.size()));
    const auto utf8 =
        runIconv(static_cast<iconv_t>(cd.get()), sjis, OnInvalid::Replace, "\xEF\xBF\xBD");
    return utf8 ? QString::fromUtf8(*utf8) : QString();
}

ByteBuffer qStringToSjis(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const IconvPtr cd = openIconv("CP932", "UTF-8");
    if (!cd) return text.toLatin1();
    // A character that CP932 lacks is replaced whole: skip its UTF-8 continuation bytes too.
    ByteBuffer out;
    std::string_view rest(utf8.constData(), std::size_t(utf8.size()));
    while (!rest.empty()) {
        auto chunk = runIconv(static_cast<iconv_t>(cd.get()), rest, OnInvalid::Fail, {});
        if (chunk) {
            out += *chunk;
            break;
        }
        // Convert character by character to find and replace the offending ones.
        std::size_t pos = 0;
        while (pos < rest.size()) {
            std::size_t len = 1;
            const auto lead = static_cast<unsigned char>(rest[pos]);
            if (lead >= 0xF0)
                len = 4;
            else if (lead >= 0xE0)
                len = 3;
            else if (lead >= 0xC0)
                len = 2;
            len = std::min(len, rest.size() - pos);
            iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
            auto one = runIconv(static_cast<iconv_t>(cd.get()), rest.substr(pos, len),
                                OnInvalid::Fail, {});
            out += one ? *one : ByteBuffer("?");
            pos += len;
        }
        break;
    }
    return out;
}

} // namespace quellmar
