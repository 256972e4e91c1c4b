// Unplug and replug: a port waiting to retry is woken by a device that appears (events injected
// through the watcher, real inotify events on a directory standing in for /dev/serial/by-id,
// and a link made again in a folder no watcher looks at), a USB adapter that comes back under
// another name is found by its identity when its serial number tells it apart, and what the
// device sent before a reattach is received.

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
#include <functional>
#include <memory>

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
    // The bytes port 0 received from entry `from` on, as hex, once there are at least
    // `atLeast` hex digits of them or 5 s passed.
    std::string receivedFrom(std::size_t from, std::size_t atLeast)
    {
        const auto until = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            std::string got;
            const auto entries = journal.entries();
            for (std::size_t i = from; i < entries.size(); ++i)
                if (entries[i].port == 0 && entries[i].isData(KindReceive))
                    got += entries[i].record.data.toHex().toStdString();
            if (got.size() >= atLeast || std::chrono::steady_clock::now() > until) return got;
            journal.waitFor([](const Entry&) { return true; }, 100ms, entries.size());
        }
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

TEST_F(Replug, ALinkMadeAgainAnywhereReopensThePortWithWhatTheDeviceSentMeanwhile)
{
    // A pseudo-terminal's link in a project folder, as a bridge program makes it: no watcher
    // looks there (nothing is published), and the retry period is longer than any wait here.
    const fs::path folder = dir() / "project";
    const fs::path link = folder / "port";
    struct Case
    {
        const char* name;
        std::function<void()> unplug;
        std::function<void(const std::string& slave)> plug;
        bool missingAsTheWaitBegins = true;
    };
    const auto makeAgain = [&](const std::string& slave) { makeLink(link, slave); };
    const Case cases[] = {
        {"made again in its folder", [&] { fs::remove(link); }, makeAgain},
        {"made under another name and moved in", [&] { fs::remove(link); },
         [&](const std::string& slave) {
             fs::create_symlink(slave, folder / ".port.tmp");
             fs::rename(folder / ".port.tmp", link);
         }},
        {"its folder made again with it", [&] { fs::remove_all(folder); }, makeAgain},
        // Its name stays for a moment after the hang-up, as an unplugged adapter's node can:
        // the wait begins as a pause, and the name going and coming back is a replug.
        {"made again after its name outlived the hang-up",
         [&] {
             fs::remove(link);
             writeTextFile(link, "");
         },
         makeAgain, false},
    };
    auto device = std::make_unique<Pty>();
    ASSERT_TRUE(device->ok());
    makeLink(link, device->slavePath());
    auto set = makeSet(link.string());
    set->ports[0].retryPeriod = kLongRetry;
    startRouter(set);
    router->setDeviceWatcher(std::make_shared<DeviceWatcher>());
    ASSERT_TRUE(startAndWaitReady(0));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unplugged: the link goes, the device hangs up, the port waits for its device.
        const std::size_t before = journal.size();
        c.unplug();
        device->closeMaster();
        const int waiting = waitForRetryWait(before);
        ASSERT_GE(waiting, 0);
        EXPECT_EQ(router->isWaitingForDevice(0), c.missingAsTheWaitBegins);

        // The device talks before its link is there, so before the port opens it.
        device = std::make_unique<Pty>();
        ASSERT_TRUE(device->ok());
        device->write(hex("68 65 6c 6c 6f"));
        c.plug(device->slavePath());
        const int ready = journal.waitFor(isReady, 10s, std::size_t(waiting));
        ASSERT_GE(ready, 0) << testing::PrintToString(textsFrom(journal, waiting));
        EXPECT_EQ(receivedFrom(std::size_t(ready), 10), "68656c6c6f");
    }
}

TEST_F(Replug, WhatTheDeviceSentBeforeAnOpenThatIsNoReattachIsDiscarded)
{
    // A user's start, and the end of a pause after a disconnect rule (the device stayed):
    // both begin with an empty receive queue.
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "a pause ended by its own path" : "a user's start");
        Pty pty;
        ASSERT_TRUE(pty.ok());
        const fs::path link = dir() / "port";
        makeLink(link, pty.slavePath());
        auto set = makeSet(link.string());
        set->ports[0].retryPeriod = kLongRetry;
        set->ports[0].disconnectAfterReceive = pause ? 1 : 0;
        startRouter(set);
        auto watcher = std::make_shared<DeviceWatcher>();
        router->setDeviceWatcher(watcher);
        if (!pause) pty.write(hex("58 59"));
        ASSERT_TRUE(router->StartPort(0));
        int ready = journal.waitFor(isReady, 5s);
        ASSERT_GE(ready, 0);
        if (pause) {
            pty.write(hex("41"));
            const int waiting = waitForRetryWait(std::size_t(ready));
            ASSERT_GE(waiting, 0);
            EXPECT_FALSE(router->isWaitingForDevice(0));
            pty.write(hex("58 59"));
            watcher->publish({Kind::Appeared, link.string()});
            ready = journal.waitFor(isReady, 5s, std::size_t(waiting));
            ASSERT_GE(ready, 0);
        }
        pty.write(hex("43"));
        EXPECT_EQ(receivedFrom(std::size_t(ready), 2), "43");
        stopRouter();
        journal.clear();
    }
}

// The inotify descriptors the process holds.
int inotifyDescriptors()
{
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        count += !linkError && target.string() == "anon_inode:inotify" ? 1 : 0;
    }
    return count;
}

TEST_F(Replug, WaitsDoNotPileUpInotifyInstances)
{
    // Each wait watches its port's folder; an ended watch leaves its instance to the next one.
    const fs::path link = dir() / "port";
    auto set = makeSet(link.string());
    set->ports[0].retryPeriod = kLongRetry;
    startRouter(set);
    router->setDeviceWatcher(std::make_shared<DeviceWatcher>());
    int during = -1;
    for (int wait = 0; wait < 20; ++wait) {
        SCOPED_TRACE(wait);
        // The open fails (no device), and the restart waits for the device.
        const std::size_t from = journal.size();
        ASSERT_TRUE(router->StartPort(0));
        const int waiting = waitForRetryWait(from);
        ASSERT_GE(waiting, 0);
        ASSERT_TRUE(router->isWaitingForDevice(0));
        if (wait == 0) during = inotifyDescriptors();
        EXPECT_EQ(inotifyDescriptors(), during);
        router->StopPort(0);
        ASSERT_GE(journal.waitForState(0, StateEnded, 5s, std::size_t(waiting) + 1), 0);
    }
    EXPECT_GE(during, 1);
    EXPECT_LE(inotifyDescriptors(), during);
}

} // namespace
} // namespace quellmar::test
