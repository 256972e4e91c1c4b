/*
 * Checks line settings against the limits every backend shares, and opens a path with the right
 * backend: the in-process null-modem end when the path names one, otherwise a termios tty.
 */
#include "platform/serialdevice.h"

#include "platform/nullmodem.h"
#include "platform/termiosdevice.h"

#include <cerrno>

namespace quellmar {

Result<void> validateLineSettings(const LineSettings& settings)
{
    if (settings.baudRate == 0) return IoError{EINVAL, "baud rate 0"};
    if (settings.dataBits < 5 || settings.dataBits > 8)
        return IoError{EINVAL, std::to_string(settings.dataBits) + " data bits"};
    // For example 8 data bits with OneAndHalf fail with "1.5 stop bits with 8 data bits".
    if (settings.stopBits == StopBits::OneAndHalf && settings.dataBits != 5)
        return IoError{EINVAL,
                       "1.5 stop bits with " + std::to_string(settings.dataBits) + " data bits"};
    return Ok{};
}

Result<SerialDevicePtr> openSerialDevice(const std::string& path)
{
    // The null-modem test comes first, so a null-modem name is never opened as a file.
    if (const auto end = nullModemEndOf(path)) return openNullModemEnd(*end);
    return openTermiosDevice(path);
}

} // namespace quellmar
