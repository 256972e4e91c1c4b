#pragma once
// Line settings to and from a termios block, without touching any device.

#include "platform/serialdevice.h"

#include <termios.h>

#include <cstdint>

namespace quellmar {

// Raw bytes: no echo, no line editing, no character translation, modem control lines ignored
// for opening and hang-up (CLOCAL), reads take whatever has arrived. Received bytes pass
// unchanged even with a line error (no INPCK, no PARMRK); a received break reads as one zero
// byte, which wakes the reader, and the error itself is counted by the driver.
void makeRaw(termios& settings);

// Writes frame, flow and speed into `settings`. Returns false when the rate is not in the
// standard table: the caller then sets it with setCustomBaudRate after tcsetattr.
bool applyToTermios(const LineSettings& line, termios& settings);

// Reads the settings back. `modemBits` is TIOCMGET's result, or -1 for a driver without modem
// lines; `applied` supplies what termios cannot show.
LineSettings lineSettingsFromTermios(const termios& settings, std::uint32_t baudRate, int modemBits,
                                     const LineSettings& applied);

// The first part of the frame that the driver did not take ("data bits", "parity", ...), or
// nullptr when `applied` holds all of `wanted`.
const char* frameDifference(const termios& wanted, const termios& applied);

// The termios speed constant for a rate of the standard table, or B0 when it has none.
speed_t standardSpeed(std::uint32_t baudRate);

} // namespace quellmar
