#pragma once
// The termios backend: a tty device (a serial port, a USB adapter or a pseudo-terminal).

#include "platform/serialdevice.h"

#include <string>

namespace quellmar {

// Opens the tty read-write without making it the controlling terminal, non-blocking, and
// exclusively: TIOCEXCL keeps other openers out and an flock(2) lock makes a second open fail
// with EBUSY even for a privileged program or one in the same process. The tty is switched to
// raw bytes at once; its original settings come back at close.
[[nodiscard]] Result<SerialDevicePtr> openTermiosDevice(const std::string& path);

} // namespace quellmar
