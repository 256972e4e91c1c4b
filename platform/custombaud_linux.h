#pragma once
// Baud rates through termios2. Only custombaud_linux.cpp includes <asm/termbits.h>: that header
// clashes with <termios.h>, so the rest of platform/ sees just these functions.

#include "platform/types.h"

#include <cstdint>

namespace quellmar {

// Sets input and output speed to any rate (BOTHER), keeping the other settings.
[[nodiscard]] Result<void> setCustomBaudRate(int fd, std::uint32_t bitsPerSecond);
// The output speed in bits per second, also for rates of the standard table.
[[nodiscard]] Result<std::uint32_t> readBaudRate(int fd);

} // namespace quellmar
