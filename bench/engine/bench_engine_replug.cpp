// Replug: the time from a device's link appearing to the port's open connection (its channel
// registered, so the device is open and configured), over REPLUGS replugs of a pseudo-terminal
// whose link comes and goes. Measured with the link in a directory that stands in for
// /dev/serial/by-id and the device watcher on it (inotify); with the link in a folder of its own
// that the watcher does not look at (a bridge program's link in a project folder), where the
// port's wait watches the folder itself; and without a watcher, where only the retryPeriod poll
// finds the device again. Each plug comes after a random pause, so the poll is met at every
// phase of its period.
//
//   bench_engine_replug [REPLUGS] [RETRY_MS]     (defaults: 50 replugs, 1000 ms)

#include "engine/portrouter.h"
#include "log/statuscodes.h"
#include "platform/devicewatcher.h"
#include "platform/uniquefd.h"
#include "support/ptymaster.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace quellmar;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

struct Pty
{
    UniqueFd master;
    std::string slave;
};

Pty openPty()
{
    test::PtyMaster master = test::openPtyMaster();
    if (!master.ok()) return {};
    Pty pty;
    pty.master = std::move(master.fd);
    pty.slave = master.slavePath;
    return pty;
}

// What the router reports, as far as the measurement needs it.
class Watch
{
public:
    void attach(PortRouter& router)
    {
        router.setChannelsObserver([this](const std::vector<ChannelInfo>& channels) {
            std::lock_guard lock(m_mutex);
            if (!channels.empty()) {
                m_openedAt = Clock::now();
                ++m_opened;
            }
            m_changed.notify_all();
        });
    }
    // Waits for the next open after `count` opens; its time, or nothing after 30 s.
    std::optional<Clock::time_point> waitOpened(int count)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_opened > count; }))
            return std::nullopt;
        return m_openedAt;
    }
    int opened()
    {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Clock::time_point m_openedAt;
    int m_opened = 0;
};

// A benchmark may look: until the port waits to retry (at most 30 s).
bool waitRetryWait(PortRouter& router)
{
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!router.isWaitingForDevice(0))
        if (Clock::now() > until)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(p * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

enum class Setup {
    Watched,   // the link in the watcher's directory
    Elsewhere, // the link in a folder the watcher does not look at
    PollOnly,  // no watcher
};

// Milliseconds from each link's appearance to the open, `replugs` times.
std::vector<double> measure(Setup setup, int replugs, int retryMs)
{
    char pattern[] = "/tmp/quellmar-replug-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) return {};
    const fs::path byId = fs::path(made) / "by-id";
    const fs::path project = fs::path(made) / "project";
    fs::create_directories(byId);
    fs::create_directories(project);
    const fs::path link =
        setup == Setup::Elsewhere ? project / "port" : byId / "usb-Bench_Adapter_B1-if00-port0";

    auto set = std::make_shared<CommSet>();
    PortSettings& port = set->ports[0];
    port.devicePath = QByteArray::fromStdString(link.string());
    port.portEnabled = 1;
    port.commType = 3;
    port.retryPeriod = retryMs;
    set->ports[1].portEnabled = 0;
    PortRouter router(set);
    Watch watch;
    watch.attach(router);
    if (setup != Setup::PollOnly)
        router.setDeviceWatcher(createInotifyDeviceWatcher({{byId.string()}}));

    std::mt19937 random(unsigned(setup) + 1);
    std::uniform_int_distribution<int> pause(0, retryMs);
    std::vector<double> times;
    router.StartPort(0); // fails at once: nothing plugged in yet
    for (int i = 0; i < replugs; ++i) {
        if (!waitRetryWait(router)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        Pty pty = openPty();
        const int opened = watch.opened();
        // The link appears during the call: the clock starts before it.
        const auto plugged = Clock::now();
        fs::create_symlink(pty.slave, link);
        const auto at = watch.waitOpened(opened);
        if (!at) {
            std::fprintf(stderr, "replug %d: the port did not open\n", i);
            break;
        }
        times.push_back(std::chrono::duration<double, std::milli>(*at - plugged).count());
        // Unplugged: the link goes, the device hangs up, the port waits to retry.
        fs::remove(link);
        pty.master.reset();
    }
    router.StopPort(0);
    router.shutdown();
    fs::remove_all(made);
    return times;
}

void print(const char* name, const std::vector<double>& times)
{
    if (times.empty()) {
        std::printf("%-28s no replug measured\n", name);
        return;
    }
    std::printf("%-28s n=%-3zu p50 %8.2f ms   p99 %8.2f ms   max %8.2f ms\n", name, times.size(),
                percentile(times, 0.5), percentile(times, 0.99),
                *std::max_element(times.begin(), times.end()));
}

} // namespace

int main(int argc, char** argv)
{
    const int replugs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int retryMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    std::printf("link appears -> port open, %d replugs, retryPeriod %d ms\n", replugs, retryMs);
    const auto events = measure(Setup::Watched, replugs, retryMs);
    print("device watcher (inotify)", events);
    const auto elsewhere = measure(Setup::Elsewhere, replugs, retryMs);
    print("link in another folder", elsewhere);
    const auto poll = measure(Setup::PollOnly, replugs, retryMs);
    print("retryPeriod poll only", poll);
    const auto met = [](const std::vector<double>& times) {
        return !times.empty() && percentile(times, 0.99) < 100.0;
    };
    std::printf("goal p99 < 100 ms with the watcher: %s; with the link in another folder: %s\n",
                met(events) ? "met" : "NOT met", met(elsewhere) ? "met" : "NOT met");
    return met(events) && met(elsewhere) ? 0 : 1;
}
