#include "platform/modemlinewatcher.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace quellmar {

namespace {

// TIOCMIWAIT sleeps in the driver and only a signal gets a thread out of it (closing the fd
// does not). The watcher is woken with this signal, whose handler does nothing and which is
// installed without SA_RESTART so that the ioctl returns EINTR.
int wakeSignal()
{
    return SIGRTMIN + 5;
}

void ignoreWake(int) {}

void installWakeHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action = {};
        action.sa_handler = ignoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(wakeSignal(), &action, nullptr);
    });
}

} // namespace

ModemLineWatcher::ModemLineWatcher(int fd, EventPtr changed)
    : m_fd(fd), m_changed(std::move(changed))
{
    installWakeHandler();
    m_thread = std::thread([this] { run(); });
}

ModemLineWatcher::~ModemLineWatcher()
{
    m_stopping = true;
    // A signal sent just before the thread enters the ioctl is missed, so it is sent again
    // until the thread has ended.
    while (!m_ended) {
        ::pthread_kill(m_thread.native_handle(), wakeSignal());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_thread.join();
}

void ModemLineWatcher::run()
{
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wakeSignal());
    ::pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    const int lines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;
    while (!m_stopping) {
        if (::ioctl(m_fd, TIOCMIWAIT, lines) == 0) {
            m_changed->set();
            continue;
        }
        if (errno == EINTR) continue;
        // ENOTTY/EINVAL: the driver has no line events. EIO: the device went away, and the
        // event makes its owner look and find the hang-up.
        if (errno == EIO) m_changed->set();
        break;
    }
    m_ended = true;
}

} // namespace quellmar
