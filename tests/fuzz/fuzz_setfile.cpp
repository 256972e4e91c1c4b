// Set files from any bytes: the reader returns one of its results, a read failure leaves the set
// as it was, and a set it read writes out and reads back unchanged. The first input byte picks
// whether the file's length and checksum are made right first, so that the fuzzer gets past them
// in half of the runs.
#include "settings/setfile.h"
#include "settings/setjson.h"

#include <cstdint>
#include <cstdlib>

using namespace quellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    ByteBuffer file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) sealSetFile(file);

    CommSet set;
    set.setFilePath = "auto.vkr";
    const CommSet before = set;
    const int result = parseCommSetFile(set, file);
    if (result < SetFileBadCommType || result > SetFileOk) std::abort();
    if (result == SetFileUnreadable && set != before) std::abort();
    if (result != SetFileOk) return 0;

    const Result<ByteBuffer> written = serializeCommSetFile(set);
    if (!written) std::abort(); // whatever the reader accepts, the writer can store
    CommSet again;
    again.setFilePath = "auto.vkr";
    if (parseCommSetFile(again, *written) != SetFileOk || again != set) std::abort();

    // The JSON form of any set read is valid JSON; texts that Shift-JIS cannot hold after the
    // trip through Unicode (bytes that were not Shift-JIS) may be refused, but nothing breaks.
    (void)commSetFromJsonText(commSetToJsonText(set));
    return 0;
}
