#pragma once
// The master end of a new pseudo-terminal, granted and unlocked, and the path of its slave
// end, which the port under test opens. Every test that plays a device opens it here.

#include "platform/uniquefd.h"

#include <string>

namespace quellmar::test {

struct PtyMaster
{
    UniqueFd fd; // invalid when the system gave no pseudo-terminal
    std::string slavePath;
    bool ok() const { return fd.isValid() && !slavePath.empty(); }
};

enum class PtyIo { Blocking, NonBlocking };

// The master is close-on-exec and never the controlling terminal.
PtyMaster openPtyMaster(PtyIo io = PtyIo::Blocking);

} // namespace quellmar::test
