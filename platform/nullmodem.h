#pragma once
// The virtual null-modem cable: two ends inside the process, "null-modem:A" and
// "null-modem:B", wired as a crossed cable. What one end writes, the other receives; its RTS
// is the other's CTS; its DTR is the other's DSR and DCD; a break it sends is a break the other
// receives. Each end is opened at most once at a time and used by its own thread.
//
// The cable carries bytes whatever the line settings of the two ends are; settings are kept
// per end and read back as applied. Output flow is honoured: with CTS flow on, an end holds its
// writes while its CTS (the other end's RTS) is off.

#include "platform/serialdevice.h"

#include <string>

namespace quellmar {

enum class NullModemEnd { A, B };

inline constexpr const char* kNullModemPathA = "null-modem:A";
inline constexpr const char* kNullModemPathB = "null-modem:B";

// The end a path names, if it names one.
std::optional<NullModemEnd> nullModemEndOf(const std::string& path);

// Opens one end; EBUSY when that end is open already.
[[nodiscard]] Result<SerialDevicePtr> openNullModemEnd(NullModemEnd end);

// Test hooks: line errors and a ring as the receiver of `end` would see them. The end must be
// open; a closed end ignores them. Errors set EV_ERR (frame, overrun, parity) or EV_BREAK
// (brk) and show in the next error-flag read; a ring sets EV_RING.
void injectNullModemErrors(NullModemEnd end, const LineErrors& errors);
void injectNullModemRing(NullModemEnd end);

} // namespace quellmar
