// The only file that includes <asm/termbits.h> (termios2, BOTHER); it must not meet <termios.h>.
#include "platform/custombaud_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace quellmar {

// Termios2Block carries the kernel structure byte for byte. This check keeps the memcpy calls
// below inside its 64-byte array.
static_assert(sizeof(termios2) <= sizeof(Termios2Block::bytes));

Result<void> setCustomBaudRate(int fd, std::uint32_t bitsPerSecond)
{
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) < 0) return IoError{errno, "TCGETS2"};
    // Clears the speed bits of both the output field and the input field shifted by IBSHIFT.
    // BOTHER, set next, then makes the kernel read c_ispeed and c_ospeed as plain numbers.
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
    // The kernel fills c_ospeed for table rates too, so no B-constant has to be translated here.
    return std::uint32_t(settings.c_ospeed);
}

Result<Termios2Block> readTermios2Block(int fd)
{
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) < 0) return IoError{errno, "TCGETS2"};
    Termios2Block block;
    // Copies only sizeof(termios2) bytes. The array's tail stays zero from its initializer, which
    // keeps the defaulted operator== from seeing stray bytes.
    std::memcpy(block.bytes.data(), &settings, sizeof settings);
    return block;
}

Result<void> writeTermios2Block(int fd, const Termios2Block& block)
{
    termios2 settings{};
    std::memcpy(&settings, block.bytes.data(), sizeof settings);
    if (::ioctl(fd, TCSETS2, &settings) < 0) return IoError{errno, "TCSETS2"};
    return Ok{};
}

} // namespace quellmar
