#include "platform/termiosdevice.h"

#include <cerrno>

namespace quellmar {

Result<SerialDevicePtr> openTermiosDevice(const std::string& path)
{
    return IoError{ENOSYS, "open " + path};
}

} // namespace quellmar
