#include "platform/devicewatcher.h"

#include "platform/event.h"
#include "platform/uniquefd.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#ifdef QUELLMAR_HAVE_LIBUDEV
#include <libudev.h>
#endif

namespace quellmar {

namespace fs = std::filesystem;

int DeviceWatcher::addListener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void DeviceWatcher::removeListener(int id)
{
    std::lock_guard lock(m_mutex);
    m_listeners.erase(id);
}

void DeviceWatcher::publish(const DeviceEvent& event)
{
    // Called under the lock, so that a listener removed meanwhile is never called afterwards.
    std::lock_guard lock(m_mutex);
    for (const auto& [id, listener] : m_listeners)
        listener(event);
}

DeviceSubscription::DeviceSubscription(DeviceWatcherPtr watcher, DeviceWatcher::Listener listener)
    : m_watcher(std::move(watcher))
{
    if (m_watcher) m_id = m_watcher->addListener(std::move(listener));
}

DeviceSubscription::DeviceSubscription(DeviceSubscription&& other) noexcept
    : m_watcher(std::move(other.m_watcher)), m_id(std::exchange(other.m_id, 0))
{}

DeviceSubscription& DeviceSubscription::operator=(DeviceSubscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_watcher = std::move(other.m_watcher);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void DeviceSubscription::reset()
{
    if (m_watcher && m_id) m_watcher->removeListener(m_id);
    m_watcher.reset();
    m_id = 0;
}

namespace {

// Reads every event waiting on the inotify descriptor `fd` and hands each to `handle`.
template <typename Handle> void forEachInotifyEvent(int fd, Handle&& handle)
{
    alignas(inotify_event) std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            handle(*event);
        }
    }
}

// The nearest parent of `dir` that is a directory; empty when there is none.
std::string nearestDirectory(const std::string& dir)
{
    std::error_code ec;
    for (fs::path parent = fs::path(dir).parent_path(); !parent.empty();
         parent = parent.parent_path()) {
        if (fs::is_directory(parent, ec)) return parent.string();
        if (parent == parent.root_path()) break;
    }
    return {};
}

// The thread of a backend: waits on its descriptor and a stop event, and hands every batch of
// readable input to `drain`.
class PollingWatcher : public DeviceWatcher
{
public:
    ~PollingWatcher() override { stop(); }

protected:
    bool startThread(int fd, std::function<void()> drain)
    {
        auto stopEvent = Event::create(ResetMode::Manual);
        if (!stopEvent) return false;
        m_stop = *stopEvent;
        m_thread = std::thread([this, fd, drain = std::move(drain)] {
            for (;;) {
                auto woke = waitForAny({Waitable(m_stop), Waitable::descriptor(fd)}, kWaitForever);
                if (!woke || woke->index == 0u) return;
                drain();
            }
        });
        return true;
    }
    // Derived classes stop the thread before their descriptors go.
    void stop()
    {
        if (m_stop) m_stop->set();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    EventPtr m_stop;
    std::thread m_thread;
};

class InotifyWatcher final : public PollingWatcher
{
public:
    explicit InotifyWatcher(DeviceWatchDirs dirs) : m_wanted(std::move(dirs.dirs)) {}
    ~InotifyWatcher() override { stop(); }

    std::string backend() const override { return "inotify"; }

    bool start()
    {
        m_fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!m_fd.isValid()) return false;
        arm(false);
        return startThread(m_fd.get(), [this] { drain(); });
    }

private:
    static constexpr std::uint32_t kEntryMask = IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                                IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF |
                                                IN_MOVE_SELF | IN_ONLYDIR;
    static constexpr std::uint32_t kParentMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

    // Watches every wanted directory that exists, and the nearest existing parent of each one
    // that does not. With `announce`, the entries of a wanted directory that has just come are
    // reported as appeared: they may have been made before the watch.
    void arm(bool announce)
    {
        for (const std::string& dir : m_wanted) {
            const bool watched = std::any_of(m_watches.begin(), m_watches.end(), [&](auto& w) {
                return w.second.path == dir && w.second.wanted;
            });
            if (watched) continue;
            // A parent watched now may have got the next level meanwhile: go down until the
            // directory itself is watched or the nearest parent stays the same.
            std::string lastParent;
            for (;;) {
                const int wd = ::inotify_add_watch(m_fd.get(), dir.c_str(), kEntryMask);
                if (wd >= 0) {
                    m_watches[wd] = {dir, true};
                    if (announce || !lastParent.empty()) announceEntries(dir);
                    break;
                }
                const std::string parent = nearestDirectory(dir);
                if (parent.empty() || parent == lastParent) break;
                const int parentWd =
                    ::inotify_add_watch(m_fd.get(), parent.c_str(), kParentMask | kEntryMask);
                if (parentWd < 0) break;
                if (!m_watches.count(parentWd)) m_watches[parentWd] = {parent, false};
                lastParent = parent;
            }
        }
    }

    void announceEntries(const std::string& dir)
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (!entry.is_directory(ec))
                publish({DeviceEvent::Kind::Appeared, entry.path().string()});
    }

    void drain()
    {
        bool rearm = false;
        forEachInotifyEvent(m_fd.get(), [&](const inotify_event& event) {
            const auto watch = m_watches.find(event.wd);
            if (watch == m_watches.end()) return;
            if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (event.mask & IN_IGNORED) m_watches.erase(watch);
                rearm = true;
                return;
            }
            if (event.mask & IN_ISDIR) {
                rearm = rearm || (event.mask & (IN_CREATE | IN_MOVED_TO));
                return;
            }
            if (!watch->second.wanted || event.len == 0) return;
            const std::string path = watch->second.path + '/' + event.name;
            if (event.mask & (IN_DELETE | IN_MOVED_FROM))
                publish({DeviceEvent::Kind::Removed, path});
            else
                publish({DeviceEvent::Kind::Appeared, path});
        });
        if (rearm) arm(true);
    }

    struct Watch
    {
        std::string path;
        bool wanted = false; // one of the wanted directories, not only a parent of one
    };

    std::vector<std::string> m_wanted;
    UniqueFd m_fd;
    std::map<int, Watch> m_watches; // the thread's own once it runs
};

#ifdef QUELLMAR_HAVE_LIBUDEV
class UdevWatcher final : public PollingWatcher
{
public:
    ~UdevWatcher() override
    {
        stop();
        if (m_monitor) udev_monitor_unref(m_monitor);
        if (m_udev) udev_unref(m_udev);
    }

    std::string backend() const override { return "udev"; }

    bool start()
    {
        m_udev = udev_new();
        if (!m_udev) return false;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor) return false;
        if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(m_monitor) < 0)
            return false;
        const int fd = udev_monitor_get_fd(m_monitor);
        if (fd < 0) return false;
        return startThread(fd, [this] { drain(); });
    }

private:
    void drain()
    {
        while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
            const char* action = udev_device_get_action(device);
            const char* node = udev_device_get_devnode(device);
            const std::string what = action ? action : "";
            const bool added = what == "add" || what == "change" || what == "bind";
            const bool removed = what == "remove";
            if (node && (added || removed)) {
                const auto kind =
                    removed ? DeviceEvent::Kind::Removed : DeviceEvent::Kind::Appeared;
                publish({kind, node});
                udev_list_entry* link = udev_device_get_devlinks_list_entry(device);
                for (; link; link = udev_list_entry_get_next(link))
                    publish({kind, udev_list_entry_get_name(link)});
            }
            udev_device_unref(device);
        }
    }

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};
#endif

} // namespace

DeviceWatcherPtr createInotifyDeviceWatcher(const DeviceWatchDirs& dirs)
{
    auto watcher = std::make_shared<InotifyWatcher>(dirs);
    if (!watcher->start()) return nullptr;
    return watcher;
}

DeviceWatcherPtr createUdevDeviceWatcher()
{
#ifdef QUELLMAR_HAVE_LIBUDEV
    auto watcher = std::make_shared<UdevWatcher>();
    if (!watcher->start()) return nullptr;
    return watcher;
#else
    return nullptr;
#endif
}

DeviceWatcherPtr createDeviceWatcher()
{
    if (::access("/run/udev/control", F_OK) == 0)
        if (auto udev = createUdevDeviceWatcher()) return udev;
    if (auto inotify = createInotifyDeviceWatcher()) return inotify;
    return std::make_shared<DeviceWatcher>();
}

DeviceWatcherPtr sharedDeviceWatcher()
{
    static std::mutex mutex;
    static std::weak_ptr<DeviceWatcher> shared;
    std::lock_guard lock(mutex);
    if (auto watcher = shared.lock()) return watcher;
    auto watcher = createDeviceWatcher();
    shared = watcher;
    return watcher;
}

namespace {

// Reads and drops every event an inotify instance holds.
void drainInotify(int fd)
{
    alignas(inotify_event) std::array<char, 4096> buffer;
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
}

// The inotify instances of path watches that ended, with no watch left, for the next ones.
class InotifyInstances
{
public:
    static constexpr std::size_t kKept = 4; // two ports of two routers waiting at once

    // Never destroyed: a worker may end its watch while the process exits.
    static InotifyInstances& shared()
    {
        static auto* instances = new InotifyInstances;
        return *instances;
    }

    UniqueFd take()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                UniqueFd fd = std::move(m_idle.back());
                m_idle.pop_back();
                // What the old watches left (their removal notices): the wait starts clean.
                drainInotify(fd.get());
                return fd;
            }
        }
        return UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    }
    // Takes an instance whose watches were all removed; closes it when enough are kept.
    void give(UniqueFd fd)
    {
        std::unique_lock lock(m_mutex);
        if (m_idle.size() >= kKept) {
            lock.unlock();
            fd.reset();
            return;
        }
        m_idle.push_back(std::move(fd));
    }

private:
    std::mutex m_mutex;
    std::vector<UniqueFd> m_idle;
};

} // namespace

std::unique_ptr<DevicePathWatch> DevicePathWatch::create(const std::string& path)
{
    const fs::path full(path);
    const std::string name = full.filename().string();
    if (name.empty() || name == "." || name == "..") return nullptr;
    const std::string folder = full.has_parent_path() ? full.parent_path().string() : ".";
    UniqueFd fd = InotifyInstances::shared().take();
    if (!fd.isValid()) return nullptr;
    std::unique_ptr<DevicePathWatch> watch(new DevicePathWatch(std::move(fd), folder, name));
    watch->arm();
    return watch;
}

DevicePathWatch::DevicePathWatch(UniqueFd fd, std::string folder, std::string name)
    : m_fd(std::move(fd)), m_folder(std::move(folder)), m_name(std::move(name))
{}

DevicePathWatch::~DevicePathWatch()
{
    if (m_folderWatch >= 0) ::inotify_rm_watch(m_fd.get(), m_folderWatch);
    for (int parent : m_parentWatches)
        ::inotify_rm_watch(m_fd.get(), parent);
    InotifyInstances::shared().give(std::move(m_fd));
}

namespace {

constexpr std::uint32_t kPathFolderMask = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE |
                                          IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                          IN_ONLYDIR;
constexpr std::uint32_t kPathParentMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

} // namespace

bool DevicePathWatch::arm()
{
    if (m_folderWatch >= 0) return false;
    std::string lastParent;
    for (;;) {
        const int wd = ::inotify_add_watch(m_fd.get(), m_folder.c_str(), kPathFolderMask);
        if (wd >= 0) {
            m_folderWatch = wd;
            for (int parent : m_parentWatches)
                ::inotify_rm_watch(m_fd.get(), parent);
            m_parentWatches.clear();
            return true;
        }
        // Watched from a parent until it is made; a parent watched now may have got the next
        // level meanwhile, so the folder is tried again until the parent stays the same.
        const std::string parent = nearestDirectory(m_folder);
        if (parent.empty() || parent == lastParent) return false;
        const int parentWd = ::inotify_add_watch(m_fd.get(), parent.c_str(), kPathParentMask);
        if (parentWd < 0) return false;
        if (std::find(m_parentWatches.begin(), m_parentWatches.end(), parentWd) ==
            m_parentWatches.end())
            m_parentWatches.push_back(parentWd);
        lastParent = parent;
    }
}

DevicePathWatch::Changes DevicePathWatch::take()
{
    Changes changes;
    bool rearm = false;
    bool overflowed = false;
    forEachInotifyEvent(m_fd.get(), [&](const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            overflowed = true;
            return;
        }
        if (event.wd != m_folderWatch) {
            // A parent: a folder made below it may be the watched one or lead to it.
            const auto parent = std::find(m_parentWatches.begin(), m_parentWatches.end(), event.wd);
            if (parent == m_parentWatches.end()) return; // one let go of
            if (event.mask & IN_IGNORED) m_parentWatches.erase(parent);
            rearm = true;
            return;
        }
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The folder went (or moved away, and its watch with it): the name is gone.
            if (!(event.mask & IN_IGNORED)) ::inotify_rm_watch(m_fd.get(), m_folderWatch);
            m_folderWatch = -1;
            changes.removed = true;
            rearm = true;
            return;
        }
        if (event.len == 0 || m_name != event.name) return;
        if (event.mask & (IN_DELETE | IN_MOVED_FROM)) changes.removed = true;
        if (event.mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) changes.appeared = true;
    });
    // The folder made now may have come with the name in it, before the watch could see it;
    // after an overflow the events are lost, and the name being there is what is known.
    const bool armed = rearm && arm();
    std::error_code ec;
    if ((armed || overflowed) && fs::exists(fs::symlink_status(fs::path(m_folder) / m_name, ec)))
        changes.appeared = true;
    return changes;
}

} // namespace quellmar
