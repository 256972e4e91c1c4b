// The only file that includes <asm/termbits.h> (termios2, BOTHER); it must not meet <termios.h>.
#include "platform/custombaud_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace quellmar {

Result<void> setCustomBaudRate(int fd, std::uint32_t bitsPerSecond)
{
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) < 0) return IoError{errno, "TCGETS2"};
    settings.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = bitsPerSecond;
    settings.c_ospeed = bitsPerSecond;
    if (::ioctl(fd, TCSETS2, &settings) < 0)
        return IoError{errno, "TCSETS2 " + std::to_string(bitsPerSecond) + " baud"};
    return Ok{};
}

Result<std::uint32_t> readBaudRate(int fd)
{
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) < 0) return IoError{errno, "TCGETS2"};
    return std::uint32_t(settings.c_ospeed);
}

} // namespace quellmar
