// Hot-plug events: the watcher's listeners, inotify on directories of the test's own (one
// standing in for /dev/serial/by-id, one that does not exist yet), the watch of one path in any
// folder, and the identity of a USB adapter that comes back under another name.

#include "platform/deviceidentity.h"
#include "platform/devicewatcher.h"
#include "platform/event.h"
#include "support/fakedevices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>

namespace quellmar::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = DeviceEvent::Kind;

// Collects the events of a watcher; waits are bounded.
class EventLog
{
public:
    // The listener may run on a thread other than the waiter's, so it appends under the mutex and
    // wakes any waiter. m_subscription is declared last, so it is built after the mutex, condition
    // and queue and destroyed before them, and no event arrives once those are gone.
    explicit EventLog(DeviceWatcherPtr watcher)
        : m_subscription(std::move(watcher), [this](const DeviceEvent& event) {
              std::lock_guard lock(m_mutex);
              m_events.push_back(event);
              m_changed.notify_all();
          })
    {}
    // Waits for the event, dropping the ones before it; false after the bound.
    bool waitFor(const DeviceEvent& wanted)
    {
        std::unique_lock lock(m_mutex);
        // The predicate runs at once and again after each notify until five seconds pass. It
        // consumes the queue, so an unwanted event is dropped for good; the result is the
        // predicate's last value, false on timeout.
        return m_changed.wait_for(lock, 5s, [&] {
            while (!m_events.empty()) {
                const bool found = m_events.front() == wanted;
                m_events.pop_front();
                if (found) return true;
            }
            return false;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<DeviceEvent> m_events;
    DeviceSubscription m_subscription;
};

TEST(DeviceWatcher, ListenersGetPublishedEventsUntilTheirSubscriptionEnds)
{
    auto watcher = std::make_shared<DeviceWatcher>();
    // The manual backend delivers only what publish hands it.
    EXPECT_EQ(watcher->backend(), "manual");
    std::vector<DeviceEvent> seen;
    {
        DeviceSubscription subscription(watcher,
                                        [&](const DeviceEvent& event) { seen.push_back(event); });
        watcher->publish({Kind::Appeared, "/dev/ttyUSB0"});
        // The moved-to subscription keeps the listener, so the Removed event still arrives. When
        // the block ends, the listener is detached, so ttyUSB1 is never seen.
        DeviceSubscription moved = std::move(subscription);
        watcher->publish({Kind::Removed, "/dev/ttyUSB0"});
    }
    watcher->publish({Kind::Appeared, "/dev/ttyUSB1"});
    EXPECT_EQ(seen, (std::vector<DeviceEvent>{{Kind::Appeared, "/dev/ttyUSB0"},
                                              {Kind::Removed, "/dev/ttyUSB0"}}));
}

TEST(DeviceWatcher, InotifyReportsLinksAppearingAndGoing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path byId = fs::path(dir.path().toStdString()) / "by-id";
    fs::create_directories(byId);
    // Only the by-id directory is watched, and an event's path is that directory joined with the
    // entry name.
    auto watcher = createInotifyDeviceWatcher({{byId.string()}});
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->backend(), "inotify");
    EventLog log(watcher);

    const fs::path link = byId / "usb-FTDI_FT232R_A1-if00-port0";
    fs::create_symlink("/dev/null", link);
    EXPECT_TRUE(log.waitFor({Kind::Appeared, link.string()}));
    fs::remove(link);
    EXPECT_TRUE(log.waitFor({Kind::Removed, link.string()}));
    // udev makes its links under a temporary name and renames them into place.
    fs::create_symlink("/dev/null", byId / ".tmp-link");
    fs::rename(byId / ".tmp-link", link);
    // A rename into the watched directory must count as the link appearing; an event for the
    // temporary name, if reported, is dropped by waitFor.
    EXPECT_TRUE(log.waitFor({Kind::Appeared, link.string()}));
}

TEST(DeviceWatcher, InotifyWatchesADirectoryMadeAfterItStarted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path dev = dir.path().toStdString();
    const fs::path byId = dev / "serial" / "by-id";
    // by-id does not exist yet when the watcher starts, so the watcher must start without it and
    // take the directory up once it is made.
    auto watcher = createInotifyDeviceWatcher({{dev.string(), byId.string()}});
    ASSERT_TRUE(watcher);
    EventLog log(watcher);

    // The first adapter makes both directories and its link at once.
    fs::create_directories(byId);
    const fs::path link = byId / "usb-first";
    fs::create_symlink("/dev/null", link);
    // The link can be made before any watch on by-id exists, so this passes only if entries
    // already in the new directory are reported.
    EXPECT_TRUE(log.waitFor({Kind::Appeared, link.string()}));
    // The node itself in the device directory, then the directory going with the last link.
    writeTextFile(dev / "ttyUSB0", "");
    EXPECT_TRUE(log.waitFor({Kind::Appeared, (dev / "ttyUSB0").string()}));
    fs::remove_all(dev / "serial");
    // Removing serial with its link in it must report the link as removed; by-id is then made
    // again and must be watched anew.
    EXPECT_TRUE(log.waitFor({Kind::Removed, link.string()}));
    fs::create_directories(byId);
    fs::create_symlink("/dev/null", byId / "usb-second");
    EXPECT_TRUE(log.waitFor({Kind::Appeared, (byId / "usb-second").string()}));
}

// What a path watch took once its descriptor was readable (bounded); nothing after the bound.
DevicePathWatch::Changes takeWhenReadable(DevicePathWatch& watch)
{
    // No result or a timeout gives value-initialized Changes, in which appeared and removed are
    // both false.
    const auto ready = waitForAny({watch.waitable()}, 5000ms);
    if (!ready || ready->timedOut()) return {};
    return watch.take();
}

TEST(DevicePathWatch, SeesItsOwnNameComeAndGoInItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = fs::path(dir.path().toStdString()) / "project";
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&path)> before, action;
        bool appeared, removed;
    };
    const auto nothing = [](const fs::path&) {};
    const auto link = [](const fs::path& path) { fs::create_symlink("/dev/null", path); };
    const Case cases[] = {
        {"a link made", nothing, link, true, false},
        {"a link made under another name and moved in", nothing,
         [](const fs::path& path) {
             fs::create_symlink("/dev/null", path.parent_path() / ".tmp-link");
             fs::rename(path.parent_path() / ".tmp-link", path);
         },
         true, false},
        {"its mode changed (udev giving a node its group)",
         [](const fs::path& path) { writeTextFile(path, ""); },
         [](const fs::path& path) { fs::permissions(path, fs::perms::owner_read); }, true, false},
        {"another name made", nothing,
         [](const fs::path& path) { fs::create_symlink("/dev/null", path.string() + "1"); }, false,
         false},
        {"removed", link, [](const fs::path& path) { fs::remove(path); }, false, true},
        {"moved out", link, [](const fs::path& path) { fs::rename(path, path.string() + ".old"); },
         false, true},
        {"its folder removed", link,
         [](const fs::path& path) { fs::remove_all(path.parent_path()); }, false, true},
    };
    // Each case makes the folder afresh and runs its setup before the watch exists, so only the
    // action can be reported; the watched path is always folder/port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder);
        const fs::path path = folder / "port";
        c.before(path);
        const auto watch = DevicePathWatch::create(path.string());
        ASSERT_TRUE(watch);
        c.action(path);
        const auto changes = takeWhenReadable(*watch);
        // A sibling named port1 must leave both flags false, because the watch reports only its
        // own name; an expired wait also gives both false.
        EXPECT_EQ(changes.appeared, c.appeared);
        EXPECT_EQ(changes.removed, c.removed);
        // The folder is removed so that the next case starts with no folder at all.
        fs::remove_all(folder);
    }
}

TEST(DevicePathWatch, WatchesAFolderThatIsMadeAfterItAndAgainAfterItWent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path run = fs::path(dir.path().toStdString()) / "run";
    const fs::path path = run / "bridge" / "ttyV0";
    const auto watch = DevicePathWatch::create(path.string());
    ASSERT_TRUE(watch);

    // One level at a time: the watch goes down the folders as they are made.
    fs::create_directories(run);
    // Each new level makes the descriptor readable but reports neither appeared nor removed, as
    // the watch moves down one folder.
    auto changes = takeWhenReadable(*watch);
    EXPECT_FALSE(changes.appeared || changes.removed);
    fs::create_directories(path.parent_path());
    changes = takeWhenReadable(*watch);
    EXPECT_FALSE(changes.appeared || changes.removed);
    fs::create_symlink("/dev/null", path);
    EXPECT_TRUE(takeWhenReadable(*watch).appeared);

    // The whole tree goes, and comes back at once with the link in it.
    fs::remove_all(run);
    EXPECT_TRUE(takeWhenReadable(*watch).removed);
    makeLink(path, "/dev/null");
    // Several levels appear before any event is read, and the watch must still report the link as
    // appeared.
    EXPECT_TRUE(takeWhenReadable(*watch).appeared);
}

class Identity : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary root with an empty dev folder. devDir and sysClassTtyDir
    // point the scanner there, and uartType returns nullopt for every port.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        roots.devDir = (root() / "dev").string();
        roots.sysClassTtyDir = (root() / "sys" / "class" / "tty").string();
        roots.uartType = [](const std::string&) { return std::nullopt; };
        fs::create_directories(root() / "dev");
    }
    fs::path root() const { return m_dir.path().toStdString(); }

    PortScanRoots roots;

private:
    QTemporaryDir m_dir;
};

TEST_F(Identity, TheSameAdapterIsFoundUnderItsNewNameOnlyWhenItsSerialNumberTellsItApart)
{
    FakeUsbTty first;
    const std::string firstPath = addFakeUsbTty(root(), first);
    makeLink(root() / "dev" / "serial" / "by-id" / "usb-FTDI_FT232R_A50285BI-if00-port0",
             "../../ttyUSB0");
    const auto identity = identifyDevice(firstPath, roots);
    ASSERT_TRUE(identity);
    // identityText joins the fake adapter's ids and serial number in this form; byIdPath is the
    // link that names it.
    EXPECT_EQ(identityText(*identity), "0403:6001 serial A50285BI");
    EXPECT_EQ(identity->byIdPath,
              (root() / "dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0").string());
    // Found by its link as well, and not at all when it is no USB device.
    EXPECT_EQ(identifyDevice(identity->byIdPath, roots)->serialNumber, "A50285BI");
    writeTextFile(root() / "dev" / "ttyS4", "");
    // A node with no USB device behind it has no identity.
    EXPECT_FALSE(identifyDevice((root() / "dev" / "ttyS4").string(), roots));

    // Unplugged: nothing of that identity anywhere.
    removeFakeUsbTty(root(), first);
    // With the adapter removed, no tty under dev matches the identity.
    EXPECT_FALSE(findSameDevice(*identity, roots));

    struct Case
    {
        const char* name;
        std::vector<FakeUsbTty> present;
        bool withSerial;
        std::string expected; // the tty name found, empty: none
    };
    const auto tty = [](std::string name, std::string usbPort, std::string serial,
                        std::string product = "6001") {
        FakeUsbTty t;
        t.name = std::move(name);
        t.usbPort = std::move(usbPort);
        t.serial = std::move(serial);
        t.productId = std::move(product);
        return t;
    };
    // A tty is returned only when its product and serial number match and it is the only such tty.
    // An identity with no serial number matches nothing, though the present adapter's serial is
    // empty too.
    const Case cases[] = {
        {"back under another name", {tty("ttyUSB1", "1-2", "A50285BI")}, true, "ttyUSB1"},
        {"another adapter of the model", {tty("ttyUSB1", "1-2", "ZZ999")}, true, ""},
        {"another product, same serial", {tty("ttyUSB1", "1-2", "A50285BI", "6015")}, true, ""},
        {"two of the same identity",
         {tty("ttyUSB1", "1-2", "A50285BI"), tty("ttyUSB2", "1-3", "A50285BI")},
         true,
         ""},
        {"no serial number to tell it by", {tty("ttyUSB1", "1-2", "")}, false, ""},
    };
    for (const Case& c : cases) {
        for (const FakeUsbTty& t : c.present)
            addFakeUsbTty(root(), t);
        // Each case works on a copy, so a cleared serial number does not carry over to the next
        // case.
        DeviceIdentity remembered = *identity;
        if (!c.withSerial) remembered.serialNumber.clear();
        const auto found = findSameDevice(remembered, roots);
        if (c.expected.empty())
            EXPECT_FALSE(found) << c.name << ": " << found.value_or("");
        else
            EXPECT_EQ(found.value_or(""), (root() / "dev" / c.expected).string()) << c.name;
        // The fake ttys are removed, so the next case sees only its own.
        for (const FakeUsbTty& t : c.present)
            removeFakeUsbTty(root(), t);
    }
}

} // namespace
} // namespace quellmar::test
