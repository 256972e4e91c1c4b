// Random area records from any bytes applied to send data: the data keeps its size and the
// bytes outside every area stay as they were.
#include "editor/randomarea.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>

using namespace quellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    // The first byte says how many of the following bytes (times 4) are send data.
    const auto sendSize = std::min<std::size_t>(size - 1, std::size_t(data[0]) * 4);
    const ByteBuffer send(reinterpret_cast<const char*>(data + 1), qsizetype(sendSize));
    const ByteBuffer areas(reinterpret_cast<const char*>(data + 1 + sendSize),
                           qsizetype(size - 1 - sendSize));

    static RandomSource source(1);
    RandomAreaGenerator generator(source, [] { return std::chrono::seconds(100); });
    generator.Prepare(areas, std::chrono::seconds(0));
    const ByteBuffer out = generator.Apply(send);
    if (out.size() != send.size()) std::abort();
    std::vector<bool> covered(std::size_t(send.size()), false);
    for (const RandomArea& a : decodeRandomAreas(areas))
        for (std::int64_t i = a.start; i <= std::int64_t(a.end) && i < send.size(); ++i)
            covered[std::size_t(i)] = true;
    for (qsizetype i = 0; i < send.size(); ++i)
        if (!covered[std::size_t(i)] && out[i] != send[i]) std::abort();
    return 0;
}
