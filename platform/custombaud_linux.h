#pragma once
// Baud rates through termios2. Only custombaud_linux.cpp includes <asm/termbits.h>: that header
// clashes with <termios.h>, so the rest of platform/ sees just these functions.

#include "platform/types.h"

#include <array>
#include <cstdint>

namespace quellmar {

// Sets input and output speed to any rate (BOTHER), keeping the other settings.
[[nodiscard]] Result<void> setCustomBaudRate(int fd, std::uint32_t bitsPerSecond);
// The output speed in bits per second, also for rates of the standard table.
[[nodiscard]] Result<std::uint32_t> readBaudRate(int fd);

// The whole termios2 block of a terminal as TCGETS2 reads it: flags, line discipline, control
// characters and both speeds. Written back with writeTermios2Block, the terminal is exactly as
// it was: a rate of the standard table stays one (B38400 does not become BOTHER 38400).
struct Termios2Block
{
    std::array<std::uint8_t, 64> bytes{}; // the termios2 structure, zero after its end
    friend bool operator==(const Termios2Block&, const Termios2Block&) = default;
};
[[nodiscard]] Result<Termios2Block> readTermios2Block(int fd);
[[nodiscard]] Result<void> writeTermios2Block(int fd, const Termios2Block& block);

} // namespace quellmar
