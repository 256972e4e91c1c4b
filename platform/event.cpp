#include "platform/event.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace quellmar {

Result<EventPtr> Event::create(ResetMode mode, bool initiallySet)
{
    UniqueFd fd(::eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fd.isValid()) return IoError{errno, "eventfd"};
    return EventPtr(new Event(std::move(fd), mode));
}

void Event::set()
{
    const std::uint64_t one = 1;
    // Only fails when the counter would overflow, which no number of sets reaches.
    [[maybe_unused]] const auto written = ::write(m_fd.get(), &one, sizeof one);
}

void Event::reset()
{
    std::uint64_t count = 0;
    // Reading drains the counter; EAGAIN means it was not set.
    [[maybe_unused]] const auto read = ::read(m_fd.get(), &count, sizeof count);
}

bool Event::isSet() const
{
    pollfd entry{m_fd.get(), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

bool Event::take()
{
    if (m_mode == ResetMode::Manual) return isSet();
    // The read is atomic: of two takers of one set, exactly one gets the count.
    std::uint64_t count = 0;
    return ::read(m_fd.get(), &count, sizeof count) == sizeof count;
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll(2); -1 waits without limit.
int pollTimeout(std::optional<Clock::time_point> deadline)
{
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return left.count() < 0 ? 0 : int(std::min<std::int64_t>(left.count(), 1 << 30));
}

// The lowest signalled entry, given the poll(2) events of every entry, taking an automatic event
// only when it is the one reported. An automatic event that another waiter took first is passed
// over.
std::optional<WaitResult> lowestSignalled(std::span<const Waitable> entries, auto reventsOf)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const short revents = reventsOf(i);
        if (revents == 0) continue;
        // A manual event that the wait saw set is reported as it is; an automatic one must be
        // taken, and only one waiter gets it.
        Event* event = entries[i].event();
        if (event && event->mode() == ResetMode::Automatic && !event->take()) continue;
        return WaitResult{i, revents};
    }
    return std::nullopt;
}

} // namespace

Result<WaitResult> waitForAny(std::span<const Waitable> entries, std::chrono::milliseconds timeout)
{
    if (entries.empty() && timeout.count() < 0)
        return IoError{EINVAL, "wait without limit on nothing"};
    std::optional<Clock::time_point> deadline;
    if (timeout.count() >= 0) deadline = Clock::now() + timeout;
    std::vector<pollfd> polled(entries.size());
    for (;;) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            polled[i] = pollfd{entries[i].fd(), entries[i].pollEvents(), 0};
        const int ready = ::poll(polled.data(), nfds_t(polled.size()), pollTimeout(deadline));
        if (ready < 0 && errno != EINTR) return IoError{errno, "poll"};
        if (ready > 0) {
            const auto reventsOf = [&](std::size_t i) { return polled[i].revents; };
            if (auto result = lowestSignalled(entries, reventsOf)) return *result;
        }
        if (deadline && Clock::now() >= *deadline) return WaitResult{};
    }
}

Result<WaitResult> waitForAny(std::initializer_list<Waitable> entries,
                              std::chrono::milliseconds timeout)
{
    return waitForAny(std::span<const Waitable>(entries.begin(), entries.size()), timeout);
}

Result<WaitSet> WaitSet::create(std::span<const Waitable> entries)
{
    WaitSet set;
    set.m_entries.assign(entries.begin(), entries.end());
    set.m_epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!set.m_epoll.isValid()) return IoError{errno, "epoll_create1"};
    // One registration per descriptor: entries that share one share its events.
    std::map<int, std::size_t> groupOfFd;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto [found, added] = groupOfFd.emplace(entries[i].fd(), set.m_groups.size());
        if (added) set.m_groups.push_back({entries[i].fd(), 0, {}});
        Group& group = set.m_groups[found->second];
        group.events = short(group.events | entries[i].pollEvents());
        group.entries.push_back(i);
    }
    for (std::size_t g = 0; g < set.m_groups.size(); ++g) {
        epoll_event watch{};
        watch.events = std::uint32_t(std::uint16_t(set.m_groups[g].events));
        watch.data.u64 = g;
        if (::epoll_ctl(set.m_epoll.get(), EPOLL_CTL_ADD, set.m_groups[g].fd, &watch) < 0)
            return IoError{errno, "epoll_ctl"};
    }
    set.m_ready.resize(std::max<std::size_t>(set.m_groups.size(), 1));
    set.m_revents.resize(entries.size());
    return set;
}

Result<WaitResult> WaitSet::wait(std::chrono::milliseconds timeout)
{
    if (m_entries.empty() && timeout.count() < 0)
        return IoError{EINVAL, "wait without limit on nothing"};
    std::optional<Clock::time_point> deadline;
    if (timeout.count() >= 0) deadline = Clock::now() + timeout;
    for (;;) {
        // Level-triggered, and room for every descriptor: all that are ready are reported.
        const int ready =
            ::epoll_wait(m_epoll.get(), m_ready.data(), int(m_ready.size()), pollTimeout(deadline));
        if (ready < 0 && errno != EINTR) return IoError{errno, "epoll_wait"};
        if (ready > 0) {
            std::fill(m_revents.begin(), m_revents.end(), short(0));
            for (int r = 0; r < ready; ++r) {
                // epoll's event bits are poll(2)'s.
                const auto revents = short(m_ready[std::size_t(r)].events);
                for (const std::size_t i : m_groups[m_ready[std::size_t(r)].data.u64].entries)
                    m_revents[i] =
                        short(revents & (m_entries[i].pollEvents() | POLLHUP | POLLERR | POLLNVAL));
            }
            const auto reventsOf = [this](std::size_t i) { return m_revents[i]; };
            if (auto result = lowestSignalled(m_entries, reventsOf)) return *result;
        }
        if (deadline && Clock::now() >= *deadline) return WaitResult{};
    }
}

Result<bool> waitFor(const Event& event, std::chrono::milliseconds timeout)
{
    auto result = waitForAny({Waitable(event)}, timeout);
    if (!result) return result.error();
    return !result->timedOut();
}

namespace {

struct NamedEventTable
{
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<Event>> events;
};

NamedEventTable& namedEvents()
{
    static NamedEventTable table;
    return table;
}

} // namespace

Result<EventPtr> openNamedEvent(const std::string& name, ResetMode modeIfNew)
{
    auto& table = namedEvents();
    std::lock_guard lock(table.mutex);
    if (auto held = table.events[name].lock()) return held;
    auto created = Event::create(modeIfNew);
    if (!created) {
        table.events.erase(name);
        return created.error();
    }
    // Names that nobody holds any more are dropped now and then so the table stays small.
    if (table.events.size() > 64)
        std::erase_if(table.events, [](const auto& entry) { return entry.second.expired(); });
    table.events[name] = *created;
    return *created;
}

void setNamedEvent(const std::string& name)
{
    auto& table = namedEvents();
    std::lock_guard lock(table.mutex);
    const auto found = table.events.find(name);
    if (found == table.events.end()) return;
    if (auto held = found->second.lock()) held->set();
}

} // namespace quellmar
