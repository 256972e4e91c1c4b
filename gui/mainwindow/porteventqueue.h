#pragma once
// The wake-up of the window's event loop for the session's hand-over (PortHandOver) of the port
// workers' events. When events arrive in an empty
// queue the user-interface thread is asked to drain it soon; records that arrive close together
// are taken in one go. Under a stream the thread looks again after each gathering time by itself,
// so the workers need not wake it as well. A worker that finds the queue full has it drained at
// once. The window takes them in portions and, when it leaves some for the next turn of its event
// loop, asks for that turn with drainSoon().

#include "engine/porthandover.h"
#include "session/session.h"

#include <QObject>
#include <QTimer>

#include <vector>

namespace quellmar {

class PortEventQueue final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kGatherMs = 20;

    // Wakes the window for the events of `handOver`, which must outlive this queue.
    explicit PortEventQueue(PortHandOver& handOver, QObject* parent = nullptr);
    ~PortEventQueue() override;
    PortHandOver& handOver() { return m_handOver; }

    // Any thread.
    void push(PortEvent event) { m_handOver.push(std::move(event)); }

    // User-interface thread: takes up to `max` events, oldest first, through the session, which
    // stores each record after `show` saw it. The number of events taken.
    std::size_t take(Session& session, std::size_t max, const Session::EventHandler& show);
    bool empty() const { return m_handOver.empty(); }
    // Emits eventsWaiting once the event loop has handled what waits besides.
    void drainSoon();

signals:
    // Events wait in the queue (user-interface thread).
    void eventsWaiting();

private:
    void wake();

    PortHandOver& m_handOver;
    QTimer m_gather;
    QTimer m_next;
};

} // namespace quellmar
