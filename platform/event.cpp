#include "platform/event.h"

#include <sys/eventfd.h>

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

// The lowest signalled entry after a poll, taking an automatic event only when it is the one
// reported. An event that another waiter took first is passed over.
std::optional<WaitResult> lowestSignalled(std::span<const Waitable> entries,
                                          const std::vector<pollfd>& polled)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (polled[i].revents == 0) continue;
        if (Event* event = entries[i].event()) {
            if (event->take()) return WaitResult{i, polled[i].revents};
            continue;
        }
        return WaitResult{i, polled[i].revents};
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
            if (auto result = lowestSignalled(entries, polled)) return *result;
        }
        if (deadline && Clock::now() >= *deadline) return WaitResult{};
    }
}

Result<WaitResult> waitForAny(std::initializer_list<Waitable> entries,
                              std::chrono::milliseconds timeout)
{
    return waitForAny(std::span<const Waitable>(entries.begin(), entries.size()), timeout);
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
