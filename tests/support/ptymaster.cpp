/*
 * Opens a pseudo-terminal master, grants and unlocks it, and looks up the slave's name; any failed
 * step returns an empty PtyMaster whose ok() is false.
 */
#include "support/ptymaster.h"

#include <fcntl.h>
#include <stdlib.h>

namespace quellmar::test {

PtyMaster openPtyMaster(PtyIo io)
{
    PtyMaster pty;
    const int flags = O_RDWR | O_NOCTTY | O_CLOEXEC | (io == PtyIo::NonBlocking ? O_NONBLOCK : 0);
    UniqueFd master(::posix_openpt(flags));
    if (!master.isValid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return pty;
    char name[128] = {};
    if (::ptsname_r(master.get(), name, sizeof name) != 0) return pty;
    pty.slavePath = name;
    // The master is handed over only after its slave name is known.
    pty.fd = std::move(master);
    return pty;
}

} // namespace quellmar::test
