#pragma once
// The port workers' events on their way to the user-interface thread. The router calls the
// push functions on a worker's thread (with its lock held); they only copy the event into a
// queue and, when the queue was empty, ask the user-interface thread to drain it soon. The
// worker therefore never waits for the window, and the window takes a burst of records in one
// turn of its event loop. Events keep their order.

#include "engine/portrouter.h"
#include "log/logrecord.h"

#include <QObject>
#include <QTimer>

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
using PortEvent = std::variant<LogRecord, PortStateEvent, ChannelsEvent, LineEvent>;

class PortEventQueue final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kGatherMs = 10;

    explicit PortEventQueue(QObject* parent = nullptr);

    // Makes the router report to this queue.
    void attach(PortRouter& router);

    // Any thread.
    void push(PortEvent event);

    // User-interface thread: takes every queued event, oldest first.
    std::vector<PortEvent> takeAll();

signals:
    // Events wait in the queue (user-interface thread).
    void eventsWaiting();

private:
    void wake();

    std::mutex m_mutex;
    std::vector<PortEvent> m_events;
    QTimer m_gather;
};

} // namespace quellmar
