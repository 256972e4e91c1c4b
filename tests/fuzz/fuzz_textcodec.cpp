// Any bytes as data in every character code, and as text written back in every code: no read
// past the end, and a failure names a byte of the data.
#include "editor/textcodec.h"

#include <cstdint>
#include <cstdlib>

using namespace quellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteBuffer bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (std::int32_t code = CharAscii; code <= CharUtf8; ++code) {
        const TextFromDataResult text = TextFromData(bytes, code);
        if (text.failed && (text.position < 0 || text.position >= bytes.size())) std::abort();
        if (!text.failed && code == CharShiftJis &&
            DataFromText(text.text, code, LineEnd::CrLf).size() < bytes.size())
            std::abort();
        for (const LineEnd end : {LineEnd::CrLf, LineEnd::Lf})
            (void)DataFromText(bytes, code, end);
    }
    return 0;
}
