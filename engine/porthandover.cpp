/*
 * Sits between the port workers and the router as their PortHost, and queues what the router's
 * observers report for one consumer thread. attach makes it the router's worker host and points
 * the record sink and every observer at push or pushRecord, so worker calls pass through here,
 * mostly on to the router, and come back as queued events. Records and their data bytes are
 * counted against the bounds: waitForRoom holds a worker back before it hands over a record, and
 * take frees room and releases it. Line-state, pending-byte and rule-hit events are tracked by
 * absolute queue position, so a newer one overwrites the one still queued.
 */
#include "engine/porthandover.h"

#include <algorithm>

namespace quellmar {

// A record bound of 0 is taken as 1. Because hasRoom always admits a record into an empty queue,
// even a byte bound of 0 lets one record wait at a time.
PortHandOver::PortHandOver(std::size_t maxRecords, std::size_t maxBytes)
    : m_maxRecords(std::max<std::size_t>(maxRecords, 1)), m_maxBytes(maxBytes)
{}

void PortHandOver::attach(PortRouter& router)
{
    // Every forwarding PortHost method dereferences this pointer, so attach must run before any
    // worker calls in.
    m_router = &router;
    // Workers started from now on get this object as their host, because startWorker copies the
    // router's worker host into each worker's parameters.
    router.setWorkerHost(this);
    // What the router passes on to its log is queued here as a record, without waiting for room.
    router.setRecordSink([this](const LogRecord& record) { pushRecord(record); });
    router.setStateObserver([this](int port, int state) { push(PortStateEvent{port, state}); });
    router.setLineObserver(
        [this](int port, int request, std::uint32_t word, const ByteBuffer* pending) {
            // The router answers the worker's command fetches itself.
            if (request == LineNextCommand) return;
            // The pending buffer is copied because the router only lends it for the call. A null
            // pointer queues an empty buffer.
            push(LineEvent{port, request, word, pending ? *pending : ByteBuffer()});
        });
    router.setChannelsObserver(
        [this](const std::vector<ChannelInfo>& channels) { push(ChannelsEvent{channels}); });
    router.setRuleHitsObserver([this](int port, const std::vector<std::uint64_t>& hits) {
        push(RuleHitsEvent{port, hits});
    });
}

void PortHandOver::setWakeUp(std::function<void(bool full)> wakeUp)
{
    std::lock_guard lock(m_mutex);
    m_wakeUp = std::move(wakeUp);
}

// Only record data and a line event's pending bytes count toward m_bytes. Other events cost
// nothing against the byte bound.
std::size_t PortHandOver::bytesOf(const PortEvent& event)
{
    if (const auto* record = std::get_if<LogRecord>(&event))
        return std::size_t(record->data.size());
    if (const auto* line = std::get_if<LineEvent>(&event)) return std::size_t(line->pending.size());
    return 0;
}

LineEvent* PortHandOver::replaceableLine(int port, int request)
{
    if (port < 0 || port >= kPortCount) return nullptr;
    // Slot 0 holds the LineStatus position and slot 1 the LinePending position. push only asks for
    // these two requests.
    const std::uint64_t at = m_lastLine[port][request == LineStatus ? 0 : 1];
    // Positions are absolute: m_takenCount at push time plus the queue index. A LineStatus queued
    // while 10 events had been taken and 3 were waiting has position 13, at index 3. After take
    // removes 2 more, m_takenCount is 12 and the event is at index 1. A position below
    // m_takenCount means the event was already taken.
    if (at == kNone || at < m_takenCount) return nullptr;
    return std::get_if<LineEvent>(&m_events[std::size_t(at - m_takenCount)]);
}

void PortHandOver::push(PortEvent event)
{
    std::function<void(bool)> wakeUp;
    {
        std::lock_guard lock(m_mutex);
        if (auto* line = std::get_if<LineEvent>(&event)) {
            // Only LineStatus and LinePending are states. Every other request is history and is
            // always queued.
            const bool state = line->request == LineStatus || line->request == LinePending;
            if (state) {
                if (LineEvent* queued = replaceableLine(line->port, line->request)) {
                    // The queued event keeps its place but takes the newer content, so only the
                    // byte count changes, by the difference in pending sizes.
                    m_bytes -= std::size_t(queued->pending.size());
                    m_bytes += std::size_t(line->pending.size());
                    m_full.store(!hasRoom(), std::memory_order_relaxed);
                    *queued = std::move(*line);
                    // No wake-up is needed: the replaced event is still queued, so the queue was
                    // not empty.
                    return;
                }
            } else if (line->port >= 0 && line->port < kPortCount) {
                // Opened or closed: what follows belongs to another connection.
                m_lastLine[line->port][0] = m_lastLine[line->port][1] = kNone;
            }
            // This is the absolute position the event gets once it is appended below.
            if (state && line->port >= 0 && line->port < kPortCount)
                m_lastLine[line->port][line->request == LineStatus ? 0 : 1] =
                    m_takenCount + m_events.size();
        }
        if (auto* hits = std::get_if<RuleHitsEvent>(&event);
            hits && hits->port >= 0 && hits->port < kPortCount) {
            std::uint64_t& last = m_lastHits[hits->port];
            // Rule hits are replaced by absolute position in the same way. They carry no bytes, so
            // the counts stay as they are.
            if (last != kNone && last >= m_takenCount) {
                std::get<RuleHitsEvent>(m_events[std::size_t(last - m_takenCount)]) =
                    std::move(*hits);
                return;
            }
            last = m_takenCount + m_events.size();
        }
        if (std::holds_alternative<LogRecord>(event)) ++m_records;
        m_bytes += bytesOf(event);
        m_full.store(!hasRoom(), std::memory_order_relaxed);
        // Only an arrival in an empty queue wakes the consumer, and not while it has said it will
        // look again by itself. The callback is copied here and called after the lock is released.
        if (m_events.empty() && !m_consumerLooksAgain) wakeUp = m_wakeUp;
        m_events.push_back(std::move(event));
    }
    if (wakeUp) wakeUp(false);
}

void PortHandOver::pushRecord(const LogRecord& record)
{
    // A record replaces nothing queued: the one event the workers bring most, in few steps.
    std::function<void(bool)> wakeUp;
    {
        std::lock_guard lock(m_mutex);
        ++m_records;
        m_bytes += std::size_t(record.data.size());
        m_full.store(!hasRoom(), std::memory_order_relaxed);
        if (m_events.empty() && !m_consumerLooksAgain) wakeUp = m_wakeUp;
        // A reused slot that still holds a LogRecord is assigned to in place. A slot holding any
        // other alternative gets a new record emplaced.
        PortEvent& slot = m_events.append_slot();
        if (auto* left = std::get_if<LogRecord>(&slot))
            *left = record;
        else
            slot.emplace<LogRecord>(record);
    }
    if (wakeUp) wakeUp(false);
}

std::vector<PortEvent> PortHandOver::take(std::size_t max, LookAgain lookAgain)
{
    std::vector<PortEvent> taken;
    {
        std::lock_guard lock(m_mutex);
        // With max 100 and 30 queued, take returns 30. With none queued it returns nothing, and
        // under IfTaken it clears m_consumerLooksAgain, so the next arrival wakes the consumer.
        const std::size_t count = std::min(max, m_events.size());
        m_consumerLooksAgain =
            lookAgain == LookAgain::Always || (lookAgain == LookAgain::IfTaken && count > 0);
        taken.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            PortEvent event = m_events.take_front();
            if (std::holds_alternative<LogRecord>(event)) --m_records;
            m_bytes -= bytesOf(event);
            taken.push_back(std::move(event));
        }
        // Advancing the taken count keeps the positions in m_lastLine and m_lastHits pointing at
        // the same events, or below m_takenCount once those events are taken.
        m_takenCount += count;
        m_full.store(!hasRoom(), std::memory_order_relaxed);
    }
    // Workers blocked in waitForRoom recheck hasRoom; they are notified after the lock is
    // released.
    if (!taken.empty()) m_room.notify_all();
    return taken;
}

bool PortHandOver::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_events.empty();
}

std::size_t PortHandOver::queuedRecords() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::size_t PortHandOver::queuedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void PortHandOver::setBounded(bool on)
{
    {
        std::lock_guard lock(m_mutex);
        m_bounded = on;
        // Turning the bounds off makes hasRoom true, so the notify releases every waiting worker.
        m_full.store(!hasRoom(), std::memory_order_relaxed);
    }
    m_room.notify_all();
}

bool PortHandOver::hasRoom() const
{
    // Example with the defaults: 8191 records totalling 4 MiB minus one byte still have room. One
    // more record, or reaching 4 MiB, makes the queue full.
    return !m_bounded || m_records == 0 || (m_records < m_maxRecords && m_bytes < m_maxBytes);
}

void PortHandOver::waitForRoom()
{
    // A worker that finds room brings its record without a look under the lock: the other
    // worker's record may get in at the same time, one past the bound at most.
    if (!m_full.load(std::memory_order_relaxed)) return;
    // The relaxed flag can be stale, so hasRoom is checked again under the lock.
    std::unique_lock lock(m_mutex);
    if (hasRoom()) return;
    // The consumer takes at once rather than after its gathering time.
    const std::function<void(bool)> wakeUp = m_wakeUp;
    // m_mutex is a plain std::mutex, so a wake-up that calls take or empty would block if it ran
    // under the lock.
    lock.unlock();
    if (wakeUp) wakeUp(true);
    lock.lock();
    // The predicate covers spurious wake-ups. take and setBounded are the members that notify
    // m_room.
    m_room.wait(lock, [this] { return hasRoom(); });
}

void PortHandOver::portState(int port, int state)
{
    // Runs on the worker's thread. The router's state observer then queues the event through push.
    m_router->portState(port, state);
}

void PortHandOver::portRecord(const LogRecord& record)
{
    // Outside the router's lock: the consumer may need it to make room.
    waitForRoom();
    // The hand-over is the router's record sink: what the router does nothing else with
    // comes here without its lock.
    if (PortRouter::looksAt(record))
        m_router->portRecord(record);
    else
        pushRecord(record);
}

void PortHandOver::registerChannel(SendChannel* channel)
{
    m_router->registerChannel(channel);
}

void PortHandOver::unregisterChannel(SendChannel* channel)
{
    m_router->unregisterChannel(channel);
}

void PortHandOver::sendTo(const LogRecord& record)
{
    m_router->sendTo(record);
}

std::uint32_t PortHandOver::portLine(int port, int request, std::uint32_t word,
                                     const ByteBuffer* pending)
{
    // LineNextCommand's answer comes straight back from the router. The line observer set in
    // attach queues every other request.
    return m_router->portLine(port, request, word, pending);
}

void PortHandOver::portRuleHits(int port, const std::vector<std::uint64_t>& hits)
{
    m_router->portRuleHits(port, hits);
}

} // namespace quellmar
