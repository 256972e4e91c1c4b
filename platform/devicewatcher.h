#pragma once
// Hot-plug of serial devices. A watcher tells its listeners when a device node, or a link to
// one, appears or goes away. Backends: the udev monitor where the machine runs udev, inotify on
// /dev and /dev/serial/by-id otherwise. The base class is a watcher of its own that only
// passes on what is published to it, so tests drive ports and windows through the same
// interface the backends use.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quellmar {

struct DeviceEvent
{
    enum class Kind { Appeared, Removed };
    Kind kind = Kind::Appeared;
    std::string path; // "/dev/ttyUSB0", "/dev/serial/by-id/usb-..."

    friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

class DeviceWatcher
{
public:
    // Called on the thread that publishes (the backend's own thread); quick, and never adds or
    // removes a listener of the same watcher.
    using Listener = std::function<void(const DeviceEvent& event)>;

    DeviceWatcher() = default;
    virtual ~DeviceWatcher() = default;
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // "udev", "inotify" or "manual" (events come only through publish).
    virtual std::string backend() const { return "manual"; }

    // A listener is called for every event published after addListener returned, and for none
    // after removeListener returned.
    int addListener(Listener listener);
    void removeListener(int id);

    // Hands an event to every listener: the backends' thread does, tests do.
    void publish(const DeviceEvent& event);

private:
    std::mutex m_mutex;
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};

using DeviceWatcherPtr = std::shared_ptr<DeviceWatcher>;

// A listener for as long as the subscription lives; it keeps the watcher alive.
class DeviceSubscription
{
public:
    DeviceSubscription() = default;
    DeviceSubscription(DeviceWatcherPtr watcher, DeviceWatcher::Listener listener);
    ~DeviceSubscription() { reset(); }
    DeviceSubscription(DeviceSubscription&& other) noexcept;
    DeviceSubscription& operator=(DeviceSubscription&& other) noexcept;
    DeviceSubscription(const DeviceSubscription&) = delete;
    DeviceSubscription& operator=(const DeviceSubscription&) = delete;

    void reset();

private:
    DeviceWatcherPtr m_watcher;
    int m_id = 0;
};

// The directories inotify watches. A directory that does not exist yet (by-id appears with the
// first USB serial device) is watched from its nearest existing parent until it is made.
struct DeviceWatchDirs
{
    std::vector<std::string> dirs = {"/dev", "/dev/serial/by-id"};
};

// Watches `dirs` with inotify: a name created or moved in is Appeared, a change of its owner
// or mode (udev sets them after the kernel made the node) Appeared again, a name deleted or
// moved out Removed. Null when inotify cannot be had.
DeviceWatcherPtr createInotifyDeviceWatcher(const DeviceWatchDirs& dirs = {});

// The udev monitor of the tty subsystem: "add" makes the node and each of its links Appeared,
// "remove" Removed. Null when the program was built without libudev or the monitor cannot be
// made.
DeviceWatcherPtr createUdevDeviceWatcher();

// The watcher for this machine: udev when it runs here (/run/udev/control exists), else
// inotify on the standard directories, else a manual watcher that never reports anything.
DeviceWatcherPtr createDeviceWatcher();

// The process's watcher of this machine (createDeviceWatcher), made on first use and kept while
// anyone holds it.
DeviceWatcherPtr sharedDeviceWatcher();

} // namespace quellmar
