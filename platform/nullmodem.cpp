#include "platform/nullmodem.h"

#include <cerrno>

namespace quellmar {

std::optional<NullModemEnd> nullModemEndOf(const std::string& path)
{
    if (path == kNullModemPathA) return NullModemEnd::A;
    if (path == kNullModemPathB) return NullModemEnd::B;
    return std::nullopt;
}

Result<SerialDevicePtr> openNullModemEnd(NullModemEnd end)
{
    return IoError{ENOSYS, std::string("open ") +
                               (end == NullModemEnd::A ? kNullModemPathA : kNullModemPathB)};
}

void injectNullModemErrors(NullModemEnd, const LineErrors&) {}
void injectNullModemRing(NullModemEnd) {}

} // namespace quellmar
