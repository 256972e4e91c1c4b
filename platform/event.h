#pragma once
// Events and waits: an event object that threads set and wait on, a process-wide table of
// named events, and a wait on an ordered list of events and descriptors in which the lowest
// signalled index wins.
//
// An event is an eventfd: it is readable while it is set, so it can stand in a poll(2) list
// beside any other descriptor (a serial device, a pipe).

#include "platform/types.h"
#include "platform/uniquefd.h"

#include <poll.h>
#include <sys/epoll.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quellmar {

// Manual: stays set until reset. Automatic: a wait that reports the event also resets it, so
// each set wakes one waiter once.
enum class ResetMode { Manual, Automatic };

class Event;
using EventPtr = std::shared_ptr<Event>;

class Event
{
public:
    // A new event, set or not. Fails only when the process is out of descriptors.
    [[nodiscard]] static Result<EventPtr> create(ResetMode mode, bool initiallySet = false);

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Both may be called from any thread; setting a set event changes nothing.
    void set();
    void reset();
    bool isSet() const;

    // Takes the set state: an automatic event is reset by it, a manual one stays set. True when
    // the event was set. Waits use this; two threads taking one automatic event never both win.
    bool take();

    ResetMode mode() const { return m_mode; }
    // Readable (POLLIN) while the event is set. Owned by the event: never close or read it.
    int fd() const { return m_fd.get(); }

private:
    Event(UniqueFd fd, ResetMode mode) : m_fd(std::move(fd)), m_mode(mode) {}

    UniqueFd m_fd;
    ResetMode m_mode;
};

// One entry of a wait list: an event, or a plain descriptor with the poll(2) events wanted.
// It only refers to the event or descriptor; the caller keeps them alive during the wait.
class Waitable
{
public:
    Waitable(const Event& event) : m_event(&event), m_fd(event.fd()) {}
    Waitable(const EventPtr& event) : Waitable(*event) {} // not null
    static Waitable descriptor(int fd, short pollEvents = POLLIN)
    {
        return Waitable(fd, pollEvents);
    }

    Event* event() const { return const_cast<Event*>(m_event); }
    int fd() const { return m_fd; }
    short pollEvents() const { return m_pollEvents; }

private:
    Waitable(int fd, short pollEvents) : m_fd(fd), m_pollEvents(pollEvents) {}

    const Event* m_event = nullptr;
    int m_fd = -1;
    short m_pollEvents = POLLIN;
};

// No time-out: the wait returns only when something in the list is signalled.
inline constexpr std::chrono::milliseconds kWaitForever{-1};

struct WaitResult
{
    std::optional<std::size_t> index; // the lowest signalled entry; empty after the time-out
    short revents = 0;                // poll(2) events of a descriptor entry (POLLIN, POLLHUP...)

    bool timedOut() const { return !index.has_value(); }
};

// Waits until at least one entry is signalled and reports the lowest such index. An event
// entry counts as signalled while set; an automatic event is reset only when it is the entry
// reported, so a signal at a higher index stays for the next wait. A descriptor entry counts
// when poll(2) reports any of its events or POLLHUP/POLLERR/POLLNVAL. `timeout` 0 only looks;
// kWaitForever waits without limit. Fails (IoError "poll") only when poll(2) itself fails, and
// with EINVAL for an empty list without a time-out, which could never return.
[[nodiscard]] Result<WaitResult> waitForAny(std::span<const Waitable> entries,
                                            std::chrono::milliseconds timeout);
[[nodiscard]] Result<WaitResult> waitForAny(std::initializer_list<Waitable> entries,
                                            std::chrono::milliseconds timeout);

// The wait of a loop that waits on the same list again and again: waitForAny's contract, with
// the entries registered once (epoll), so that a wait costs what the signalled entries cost
// rather than what all of them cost. The events and descriptors must stay open while the set
// lives: a descriptor closed meanwhile is no longer watched (waitForAny would report it).
class WaitSet
{
public:
    WaitSet() = default; // empty: waits only for the time-out
    // Fails only when the system refuses the registration (out of descriptors, a descriptor
    // that is not open or cannot be watched).
    [[nodiscard]] static Result<WaitSet> create(std::span<const Waitable> entries);

    [[nodiscard]] Result<WaitResult> wait(std::chrono::milliseconds timeout);
    std::span<const Waitable> entries() const { return m_entries; }

private:
    struct Group // the entries of one descriptor
    {
        int fd = -1;
        short events = 0; // what any of them waits for
        std::vector<std::size_t> entries;
    };

    UniqueFd m_epoll;
    std::vector<Waitable> m_entries;
    std::vector<Group> m_groups;
    std::vector<epoll_event> m_ready;
    std::vector<short> m_revents; // per entry, during a wait
};

// Waits for one event: true when it was signalled (and taken, if automatic), false on time-out.
[[nodiscard]] Result<bool> waitFor(const Event& event, std::chrono::milliseconds timeout);

// The process-wide table of named events. Opening a name that someone already holds yields
// that same event whatever mode the opener asks for; otherwise a new event of `modeIfNew` is
// made. An event lives while anyone holds it: when the last holder lets go, the name is free
// and a later open makes a fresh event that is not set (as a kernel object would). A party that
// must set an event before its waiter opens it therefore keeps its own reference.
[[nodiscard]] Result<EventPtr> openNamedEvent(const std::string& name, ResetMode modeIfNew);

// Opens the named event, sets it and lets it go. Setting a name that nobody holds has no effect.
void setNamedEvent(const std::string& name);

} // namespace quellmar
