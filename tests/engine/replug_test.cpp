// Unplug and replug: a port waiting to retry is woken by a device that appears (events injected
// through the watcher, and real inotify events on a directory standing in for
// /dev/serial/by-id), and a USB adapter that comes back under another name is found by its
// identity when its serial number tells it apart.

#include "engine/portconnection.h"
#include "log/statuscodes.h"
#include "platform/devicewatcher.h"
#include "support/fakedevices.h"
#include "support/portharness.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>

namespace quellmar::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using Kind = DeviceEvent::Kind;

// Longer than any bounded wait of a test: an open seen in time was woken by the event.
constexpr int kLongRetry = 60000;

bool isReady(const Entry& e)
{
    return e.isLine(LineStatus);
}

Texts textsFrom(const Journal& journal, int from)
{
    const Texts all = journal.texts(0);
    return Texts(all.begin() + from, all.end());
}

class Replug : public PortTest
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    fs::path dir() const { return m_dir.path().toStdString(); }

    // Starts the port on a path that does not exist yet and waits for its retry wait.
    int startWaiting(const std::string& path, DeviceWatcherPtr watcher, PortScanRoots roots = {})
    {
        auto set = makeSet(path);
        set->ports[0].retryPeriod = kLongRetry;
        startRouter(set);
        router->setDeviceWatcher(std::move(watcher));
        router->setPortScanRoots(std::move(roots));
        EXPECT_TRUE(router->StartPort(0));
        return waitForRetryWait(0);
    }
    // The port open on a fake USB adapter in the tree under `root`, with a retry period long
    // enough that only the watcher's events end its waits; the adapter's path.
    std::string startOnAdapter(const fs::path& root, const FakeUsbTty& adapter,
                               DeviceWatcherPtr watcher)
    {
        PortScanRoots roots;
        roots.devDir = (root / "dev").string();
        roots.sysClassTtyDir = (root / "sys" / "class" / "tty").string();
        const std::string path = addFakeUsbTty(root, adapter);
        auto set = makeSet(path);
        set->ports[0].retryPeriod = kLongRetry;
        startRouter(set);
        router->setDeviceWatcher(std::move(watcher));
        router->setPortScanRoots(std::move(roots));
        EXPECT_TRUE(startAndWaitReady(0));
        return path;
    }
    // The same adapter back as ttyUSB1 on another USB port, its node a link to `target`.
    static std::string plugBackAsAnother(const fs::path& root, const FakeUsbTty& adapter,
                                         const std::string& target)
    {
        FakeUsbTty again = adapter;
        again.name = "ttyUSB1";
        again.usbPort = "1-4";
        again.devTarget = target;
        return addFakeUsbTty(root, again);
    }
    // The index of the next retry wait's state 0 after a failed or ended connection.
    int waitForRetryWait(std::size_t from)
    {
        const int ended = journal.waitForCode(0, StatusEnded, 5s, from);
        EXPECT_GE(ended, 0);
        const int waiting = journal.waitForState(0, StateWaiting, 5s, std::size_t(ended));
        EXPECT_GE(waiting, 0);
        return waiting;
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(Replug, AnAppearingDeviceEndsTheRetryWaitOnlyWhenItIsThePortsOwn)
{
    auto watcher = std::make_shared<DeviceWatcher>();
    const fs::path link = dir() / "port";
    int waiting = startWaiting(link.string(), watcher);
    ASSERT_GE(waiting, 0);
    EXPECT_TRUE(router->isWaitingForDevice(0));

    // Another device: the wait goes on, and a stop still ends it with nothing opened.
    watcher->publish({Kind::Appeared, "/dev/ttyUSB9"});
    router->StopPort(0);
    ASSERT_GE(journal.waitForState(0, StateEnded, 5s, std::size_t(waiting) + 1), 0);
    EXPECT_EQ(textsFrom(journal, waiting), (Texts{"state 0", "StatusStopped", "state 1"}));
    EXPECT_FALSE(router->isWaitingForDevice(0));

    // Its own device: open at once, long before the retry period.
    const std::size_t restarted = journal.size();
    ASSERT_TRUE(router->StartPort(0));
    waiting = waitForRetryWait(restarted);
    ASSERT_GE(waiting, 0);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    makeLink(link, pty.slavePath());
    watcher->publish({Kind::Appeared, link.string()});
    ASSERT_GE(journal.waitFor(isReady, 5s, std::size_t(waiting)), 0);
    const Texts opened = textsFrom(journal, waiting);
    ASSERT_GE(opened.size(), 4u);
    EXPECT_EQ(Texts(opened.begin(), opened.begin() + 4),
              (Texts{"state 0", "StatusStarted", "state 3", "line 0"}));
    EXPECT_FALSE(router->isWaitingForDevice(0));
}

TEST_F(Replug, ADeviceThatCameBetweenTwoAttemptsOpensAtOnce)
{
    // The device appears after the failed open and before the next wait listens: no event
    // reaches the wait, and the device being there now is what ends it.
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const fs::path link = dir() / "port";
    auto set = makeSet(link.string());
    set->ports[0].retryPeriod = kLongRetry;
    startRouter(set);
    router->setDeviceWatcher(std::make_shared<DeviceWatcher>());
    router->setRecordSink([&](const LogRecord& record) {
        if (record.kind == 0 && record.code == StatusOpenError) makeLink(link, pty.slavePath());
        Entry e;
        e.port = record.port;
        e.record = record;
        journal.add(std::move(e));
    });
    ASSERT_TRUE(router->StartPort(0));
    const int failed = journal.waitForCode(0, StatusOpenError);
    ASSERT_GE(failed, 0);
    EXPECT_GE(journal.waitFor(isReady, 5s, std::size_t(failed)), 0);
}

TEST_F(Replug, AWaitThatBeginsWithTheDeviceThereIsAPauseOnlyItsOwnPathEnds)
{
    // The connection ends by its disconnect rule while the device stays: the wait that follows
    // is a pause, and only the port's own path appearing again (udev giving it its group) ends
    // it early.
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const fs::path link = dir() / "port";
    makeLink(link, pty.slavePath());
    auto set = makeSet(link.string());
    set->ports[0].retryPeriod = kLongRetry;
    set->ports[0].disconnectAfterReceive = 1;
    startRouter(set);
    auto watcher = std::make_shared<DeviceWatcher>();
    router->setDeviceWatcher(watcher);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "its own path" : "another device");
        const std::size_t before = journal.size();
        ASSERT_TRUE(router->StartPort(0));
        ASSERT_GE(journal.waitFor(isReady, 5s, before), 0);
        pty.write(hex("41"));
        const int waiting = waitForRetryWait(before);
        ASSERT_GE(waiting, 0);
        // The device is there: the port pauses, it does not wait for its device.
        EXPECT_FALSE(router->isWaitingForDevice(0));
        if (!own) {
            watcher->publish({Kind::Appeared, "/dev/ttyUSB9"});
            router->StopPort(0);
            ASSERT_GE(journal.waitForState(0, StateEnded, 5s, std::size_t(waiting) + 1), 0);
            EXPECT_EQ(textsFrom(journal, waiting), (Texts{"state 0", "StatusStopped", "state 1"}));
        } else {
            watcher->publish({Kind::Appeared, link.string()});
            EXPECT_GE(journal.waitFor(isReady, 5s, std::size_t(waiting)), 0);
        }
    }
}

TEST_F(Replug, ALinkAppearingInTheWatchedDirectoryReopensThePortAndItsRemovalIsReported)
{
    const fs::path byId = dir() / "by-id";
    fs::create_directories(byId);
    auto watcher = createInotifyDeviceWatcher({{byId.string()}});
    ASSERT_TRUE(watcher);
    std::vector<DeviceEvent> removals;
    std::mutex removalsMutex;
    std::condition_variable removed;
    DeviceSubscription removalWatch(watcher, [&](const DeviceEvent& event) {
        std::lock_guard lock(removalsMutex);
        if (event.kind == Kind::Removed) removals.push_back(event);
        removed.notify_all();
    });
    const fs::path link = byId / "usb-Quellmar_Test_Adapter_Q1-if00-port0";
    int waiting = startWaiting(link.string(), watcher);
    ASSERT_GE(waiting, 0);

    for (int plug = 0; plug < 2; ++plug) {
        Pty pty;
        ASSERT_TRUE(pty.ok());
        makeLink(link, pty.slavePath());
        const int ready = journal.waitFor(isReady, 5s, std::size_t(waiting));
        ASSERT_GE(ready, 0) << "plug " << plug;
        pty.write(hex("31 32"));
        ASSERT_GE(journal.waitFor([](const Entry& e) { return e.text() == "recv 3132"; }, 5s,
                                  std::size_t(ready)),
                  0);

        // Unplugged: the link goes, the device hangs up.
        const std::size_t before = journal.size();
        fs::remove(link);
        pty.closeMaster();
        waiting = waitForRetryWait(before);
        ASSERT_GE(waiting, 0);
        EXPECT_EQ(journal.texts(0)[before], "StatusCommEventError errno " + std::to_string(EIO) +
                                                " " + std::string(kHangUpDetail));
        std::unique_lock lock(removalsMutex);
        ASSERT_TRUE(
            removed.wait_for(lock, 5s, [&] { return removals.size() > std::size_t(plug); }));
        ASSERT_EQ(removals.size(), std::size_t(plug + 1));
        EXPECT_EQ(removals.back().path, link.string());
    }
}

TEST_F(Replug, AnAdapterBackUnderAnotherNameIsOpenedWhenItsSerialNumberMatches)
{
    for (const bool withSerial : {true, false}) {
        SCOPED_TRACE(withSerial ? "with a serial number" : "without a serial number");
        const fs::path root = dir() / (withSerial ? "serial" : "plain");
        Pty first, second;
        ASSERT_TRUE(first.ok() && second.ok());
        FakeUsbTty adapter;
        adapter.serial = withSerial ? "A50285BI" : "";
        adapter.devTarget = first.slavePath();
        auto watcher = std::make_shared<DeviceWatcher>();
        const std::string path = startOnAdapter(root, adapter, watcher);
        if (HasFailure()) return;

        // Unplugged, and back as ttyUSB1 on another USB port.
        const std::size_t before = journal.size();
        removeFakeUsbTty(root, adapter);
        first.closeMaster();
        const int waiting = waitForRetryWait(before);
        ASSERT_GE(waiting, 0);
        const std::string newPath = plugBackAsAnother(root, adapter, second.slavePath());
        watcher->publish({Kind::Appeared, newPath});

        if (withSerial) {
            const int ready = journal.waitFor(isReady, 5s, std::size_t(waiting));
            ASSERT_GE(ready, 0) << testing::PrintToString(journal.texts(0));
            EXPECT_EQ(journal.texts(0)[std::size_t(waiting) + 1],
                      "StatusStarted device " + newPath + " (" + path +
                          " is gone; the same device 0403:6001 serial A50285BI)");
            second.write(hex("41"));
            EXPECT_GE(journal.waitFor([](const Entry& e) { return e.text() == "recv 41"; }, 5s,
                                      std::size_t(ready)),
                      0);
        } else {
            // Nothing tells this adapter from another of its model: the port waits for its
            // own path, and the stop ends the wait with nothing opened.
            router->StopPort(0);
            ASSERT_GE(journal.waitForState(0, StateEnded, 5s, std::size_t(waiting) + 1), 0);
            EXPECT_EQ(textsFrom(journal, waiting), (Texts{"state 0", "StatusStopped", "state 1"}));
        }
        stopRouter();
        journal.clear();
    }
}

TEST_F(Replug, AnAdapterWhoseNodeOutlivesItsHangUpIsStillFoundUnderItsNewName)
{
    // The read fails as the adapter goes, but the kernel removes its node a moment later: the
    // wait begins with the path still there, and must not take the adapter's return as
    // ttyUSB1 for a pause's other device.
    const fs::path root = dir() / "tree";
    Pty first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    FakeUsbTty adapter;
    adapter.devTarget = first.slavePath();
    auto watcher = std::make_shared<DeviceWatcher>();
    const std::string path = startOnAdapter(root, adapter, watcher);
    if (HasFailure()) return;

    // The open connection keeps its device; the node stays behind as a file of its own when
    // the device hangs up.
    const std::size_t before = journal.size();
    fs::remove(path);
    writeTextFile(path, "");
    first.closeMaster();
    const int waiting = waitForRetryWait(before);
    ASSERT_GE(waiting, 0);
    // Another device comes while the node is still there, then the node goes.
    watcher->publish({Kind::Appeared, "/dev/ttyS9"});
    removeFakeUsbTty(root, adapter);
    watcher->publish({Kind::Removed, path});
    const std::string newPath = plugBackAsAnother(root, adapter, second.slavePath());
    watcher->publish({Kind::Appeared, newPath});
    ASSERT_GE(journal.waitFor(isReady, 5s, std::size_t(waiting)), 0)
        << testing::PrintToString(journal.texts(0));
    const Texts opened = textsFrom(journal, waiting);
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[1], "StatusStarted device " + newPath + " (" + path +
                             " is gone; the same device 0403:6001 serial A50285BI)");
}

} // namespace
} // namespace quellmar::test
