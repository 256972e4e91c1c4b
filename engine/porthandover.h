#pragma once
// The port workers' events on their way to the one thread that takes them (the front end's: the
// window's, or the main thread of `quellmar run`), as a bounded queue. It stands between the
// workers and the router: every worker call passes through it to the router, whose observers
// queue what the consumer shows. A worker that brings a record while the queue is full waits,
// without any lock, until the consumer has taken events, so the memory between the two stays
// bounded and nothing is dropped; the device's own buffer then holds the bytes. Line-state,
// pending-byte and rule-hit reports are states, not history: a newer one of the same port
// replaces the one still queued, so the panes see at most one of each per batch. Events keep
// their order otherwise.

#include "engine/porthost.h"
#include "engine/portrouter.h"
#include "log/logrecord.h"
#include "log/logring.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

namespace quellmar {

struct PortStateEvent
{
    int port = 0;
    int state = 0;
};
struct ChannelsEvent
{
    std::vector<ChannelInfo> channels;
};
// A COM control pane request of a port's worker (open, closed, line state, pending bytes).
struct LineEvent
{
    int port = 0;
    int request = 0;
    std::uint32_t word = 0;
    ByteBuffer pending;
};
// The hit counts of a port's reply rules, one a rule in the set's order.
struct RuleHitsEvent
{
    int port = 0;
    std::vector<std::uint64_t> hits;
};
using PortEvent = std::variant<LogRecord, PortStateEvent, ChannelsEvent, LineEvent, RuleHitsEvent>;

class PortHandOver final : public PortHost
{
public:
    // Records waiting at most, and their data bytes at most (one record always fits).
    static constexpr std::size_t kMaxRecords = 8192;
    static constexpr std::size_t kMaxBytes = 4u << 20;

    explicit PortHandOver(std::size_t maxRecords = kMaxRecords, std::size_t maxBytes = kMaxBytes);

    PortHandOver(const PortHandOver&) = delete;
    PortHandOver& operator=(const PortHandOver&) = delete;

    // Becomes the router's worker host and takes its reports. Before the first start; the
    // router must outlive its workers' calls through this.
    void attach(PortRouter& router);
    // Called on the reporting thread when an event arrives in an empty queue (full false: the
    // consumer may let more gather before it takes them), and when a worker finds the queue
    // full (full true: the worker waits until the consumer takes).
    void setWakeUp(std::function<void(bool full)> wakeUp);

    // Any thread: queues an event without waiting.
    void push(PortEvent event);
    // The same for a record.
    void pushRecord(const LogRecord& record);

    // Whether the consumer looks at the queue again by itself after a take. While it does,
    // events that arrive in the empty queue wake nobody: under a stream the consumer is then
    // woken by its own timer only, not by the workers as well.
    enum class LookAgain {
        Never,   // every event that arrives in the empty queue wakes the consumer
        IfTaken, // when this take finds events; if it finds none, the next arrival wakes it
        Always,  // a look is due anyway, whatever this take finds
    };
    // The consumer: takes up to `max` events, oldest first, and lets waiting workers go on.
    std::vector<PortEvent> take(std::size_t max, LookAgain lookAgain = LookAgain::Never);
    bool empty() const;
    std::size_t queuedRecords() const;
    std::size_t queuedBytes() const;

    // Off: nobody waits for room any more (the consumer stops taking, for example while it
    // waits for the workers to end). On again: the bounds apply to the next records.
    void setBounded(bool on);

    // PortHost: the workers' calls, forwarded to the router.
    void portState(int port, int state) override;
    void portRecord(const LogRecord& record) override;
    void registerChannel(SendChannel* channel) override;
    void unregisterChannel(SendChannel* channel) override;
    void sendTo(const LogRecord& record) override;
    std::uint32_t portLine(int port, int request, std::uint32_t word,
                           const ByteBuffer* pending) override;
    void portRuleHits(int port, const std::vector<std::uint64_t>& hits) override;

private:
    static std::size_t bytesOf(const PortEvent& event);
    void waitForRoom();
    bool hasRoom() const; // with m_mutex held
    // The queued state report of `port` that a newer one replaces, or nullptr.
    LineEvent* replaceableLine(int port, int request); // with m_mutex held

    const std::size_t m_maxRecords;
    const std::size_t m_maxBytes;
    PortRouter* m_router = nullptr;
    std::function<void(bool full)> m_wakeUp;

    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    LogRing<PortEvent> m_events;    // a ring: a record costs no allocation once it has grown
    std::uint64_t m_takenCount = 0; // events taken so far: the position of m_events.front()
    std::size_t m_records = 0;
    std::size_t m_bytes = 0;
    bool m_bounded = true;
    std::atomic<bool> m_full{false};   // !hasRoom(), kept with the counts; read without the lock
    bool m_consumerLooksAgain = false; // arrivals in an empty queue wake nobody
    // Per port, the position of the queued LineStatus and LinePending report; kNone when none.
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t m_lastLine[kPortCount][2] = {{kNone, kNone}, {kNone, kNone}};
    std::uint64_t m_lastHits[kPortCount] = {kNone, kNone}; // the queued RuleHitsEvent
};

} // namespace quellmar
