// Any bytes as data in every character code, and as text written back in every code: no read
// past the end, a failure names a byte of the data, and data that is text comes back unchanged.
#include "editor/textcodec.h"

#include <cstdint>
#include <cstdlib>

using namespace quellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteBuffer bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (std::int32_t code = CharAscii; code <= CharUtf8; ++code) {
        for (const LineEnd end : {LineEnd::CrLf, LineEnd::Lf}) {
            const TextFromDataResult text = TextFromData(bytes, code, end);
            if (text.failed && (text.position < 0 || text.position >= bytes.size())) std::abort();
            // Data that is text comes back byte for byte; JIS in the shortest form of its escapes,
            // which reads as the same text.
            if (!text.failed) {
                const ByteBuffer back = DataFromText(text.text, code, end);
                if (code != CharJis && back != bytes) std::abort();
                if (code == CharJis && TextFromData(back, code, end).text != text.text)
                    std::abort();
            }
            (void)DataFromText(bytes, code, end);
        }
    }
    return 0;
}
