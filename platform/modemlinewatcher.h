#pragma once
// A helper thread that waits in TIOCMIWAIT for modem-line changes of a tty (CTS, DSR, DCD,
// ring) and sets an event at each. A driver without that ioctl (a pseudo-terminal) simply has
// no line events; the thread ends at once.

#include "platform/event.h"

#include <atomic>
#include <thread>

namespace quellmar {

class ModemLineWatcher
{
public:
    // Starts watching `fd`, which must stay open until the watcher is destroyed.
    ModemLineWatcher(int fd, EventPtr changed);
    // Wakes the thread out of the ioctl and joins it.
    ~ModemLineWatcher();

    ModemLineWatcher(const ModemLineWatcher&) = delete;
    ModemLineWatcher& operator=(const ModemLineWatcher&) = delete;

private:
    void run();

    int m_fd;
    EventPtr m_changed;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

} // namespace quellmar
