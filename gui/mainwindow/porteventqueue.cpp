#include "gui/mainwindow/porteventqueue.h"

#include <QMetaObject>

namespace quellmar {

PortEventQueue::PortEventQueue(QObject* parent) : QObject(parent)
{
    // Records that arrive close together are taken in one go.
    m_gather.setSingleShot(true);
    m_gather.setInterval(kGatherMs);
    connect(&m_gather, &QTimer::timeout, this, &PortEventQueue::eventsWaiting);
}

void PortEventQueue::attach(PortRouter& router)
{
    router.setRecordSink([this](const LogRecord& record) { push(record); });
    router.setStateObserver([this](int port, int state) { push(PortStateEvent{port, state}); });
    router.setLineObserver(
        [this](int port, int request, std::uint32_t word, const ByteBuffer* pending) {
            // The router answers the worker's command fetches itself.
            if (request == LineNextCommand) return;
            push(LineEvent{port, request, word, pending ? *pending : ByteBuffer()});
        });
    router.setChannelsObserver(
        [this](const std::vector<ChannelInfo>& channels) { push(ChannelsEvent{channels}); });
}

void PortEventQueue::push(PortEvent event)
{
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        wasEmpty = m_events.empty();
        m_events.push_back(std::move(event));
    }
    if (wasEmpty) QMetaObject::invokeMethod(this, &PortEventQueue::wake, Qt::QueuedConnection);
}

void PortEventQueue::wake()
{
    if (!m_gather.isActive()) m_gather.start();
}

std::vector<PortEvent> PortEventQueue::takeAll()
{
    std::vector<PortEvent> events;
    std::lock_guard lock(m_mutex);
    events.swap(m_events);
    return events;
}

} // namespace quellmar
