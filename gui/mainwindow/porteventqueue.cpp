#include "gui/mainwindow/porteventqueue.h"

#include <QMetaObject>

namespace quellmar {

PortEventQueue::PortEventQueue(PortHandOver& handOver, QObject* parent)
    : QObject(parent), m_handOver(handOver)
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

PortEventQueue::~PortEventQueue()
{
    m_handOver.setWakeUp({});
}

std::size_t PortEventQueue::take(Session& session, std::size_t max,
                                 const Session::EventHandler& show)
{
    // More follow at once under a stream: after a take that finds events, the queue is looked
    // at again when the gathering time is over. A look that finds none ends the looking.
    const bool due = m_gather.isActive() || m_next.isActive();
    const std::size_t taken = session.takeEvents(
        max, show, due ? PortHandOver::LookAgain::Always : PortHandOver::LookAgain::IfTaken);
    if (taken > 0 && !due) m_gather.start();
    return taken;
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
