#include "gui/mainwindow/porteventqueue.h"

#include <QMetaObject>

namespace quellmar {

PortEventQueue::PortEventQueue(QObject* parent) : QObject(parent)
{
    // Records that arrive close together are taken in one go.
    m_gather.setSingleShot(true);
    m_gather.setInterval(kGatherMs);
    connect(&m_gather, &QTimer::timeout, this, &PortEventQueue::eventsWaiting);
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &PortEventQueue::eventsWaiting);
    m_handOver.setWakeUp([this](bool full) {
        QMetaObject::invokeMethod(
            this, [this, full] { full ? drainSoon() : wake(); }, Qt::QueuedConnection);
    });
}

std::vector<PortEvent> PortEventQueue::take(std::size_t max)
{
    // More follow at once under a stream: after a take that finds events, the queue is looked
    // at again when the gathering time is over. A look that finds none ends the looking.
    const bool due = m_gather.isActive() || m_next.isActive();
    std::vector<PortEvent> events = m_handOver.take(max, due ? PortHandOver::LookAgain::Always
                                                             : PortHandOver::LookAgain::IfTaken);
    if (!events.empty() && !due) m_gather.start();
    return events;
}

void PortEventQueue::wake()
{
    if (!m_gather.isActive() && !m_next.isActive()) m_gather.start();
}

void PortEventQueue::drainSoon()
{
    m_gather.stop();
    m_next.start();
}

} // namespace quellmar
