// Marker files and marker arrays from any bytes: the walk ends, stays inside the buffer, and
// what it read writes out and reads back unchanged.
#include "editor/markers.h"

#include <cstdint>
#include <cstdlib>

using namespace quellmar;

namespace {

void checkRoundTrip(const std::vector<Marker>& markers)
{
    const MarkerArray again = decodeMarkerArray(encodeMarkerArray(markers));
    if (!again.complete() || again.markers != markers) std::abort();
    const MarkerFileRead file = parseMarkerFile(markerFileBytes(markers));
    if (!file.ok() || file.markers != markers) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteBuffer bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const MarkerFileRead file = parseMarkerFile(bytes);
    if (file.failure == MarkerFileFailure::DamagedRecord &&
        (file.damagedOffset < 4 || file.damagedOffset >= bytes.size()))
        std::abort();
    checkRoundTrip(file.markers);

    const MarkerArray array = decodeMarkerArray(bytes);
    if (array.damagedAt && (*array.damagedAt < 0 || *array.damagedAt >= bytes.size())) std::abort();
    checkRoundTrip(array.markers);
    return 0;
}
