#pragma once
// Hot-plug of serial devices. A watcher tells its listeners when a device node, or a link to
// one, appears or goes away. Backends: the udev monitor where the machine runs udev, inotify on
// /dev and /dev/serial/by-id otherwise. The base class is a watcher of its own that only
// passes on what is published to it, so tests drive ports and windows through the same
// interface the backends use. A path watch follows one path in any folder, for a port that
// waits for a link made outside the watcher's directories.

#include "platform/event.h"
#include "platform/uniquefd.h"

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

// One path's name in its folder, watched with inotify for as long as the watch lives: a link
// made in a project folder or under /run is seen there, where no watcher looks. A folder that
// does not exist yet is watched from its nearest existing parent until it is made. The watch
// has no thread: its owner waits on waitable() and takes what happened.
//
// Closing an inotify instance waits until the kernel has retired its watches (a grace period:
// tens of milliseconds on a busy machine), while removing a watch does not. A watch that ends
// therefore removes its watches and leaves its instance to the next watch; the process keeps
// a few such instances at most.
class DevicePathWatch
{
public:
    // Null when inotify cannot be had (the user's instances are used up) or the path ends in
    // no name.
    static std::unique_ptr<DevicePathWatch> create(const std::string& path);
    ~DevicePathWatch();

    DevicePathWatch(const DevicePathWatch&) = delete;
    DevicePathWatch& operator=(const DevicePathWatch&) = delete;

    struct Changes
    {
        // The name was made, moved in or had its owner or mode changed; or its folder was made
        // with the name already in it.
        bool appeared = false;
        bool removed = false; // the name was deleted or moved out, or its folder went
    };

    // Readable while anything happened in the watched folders that was not taken yet.
    Waitable waitable() const { return Waitable::descriptor(m_fd.get()); }
    // Reads everything that happened since the last take; never waits.
    Changes take();

private:
    DevicePathWatch(UniqueFd fd, std::string folder, std::string name);
    // Watches the folder, or its nearest existing parent while it is missing. True when the
    // folder itself is watched from this call on.
    bool arm();

    UniqueFd m_fd;
    std::string m_folder;
    std::string m_name;
    int m_folderWatch = -1;
    std::vector<int> m_parentWatches; // while the folder is missing
};

} // namespace quellmar
