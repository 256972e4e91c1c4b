#include "platform/devicenotifier.h"

namespace quellmar {

DeviceNotifier::DeviceNotifier(DeviceWatcherPtr watcher, QObject* parent) : QObject(parent)
{
    m_gather.setSingleShot(true);
    m_gather.setInterval(kGatherMs);
    connect(&m_gather, &QTimer::timeout, this, &DeviceNotifier::devicesChanged);
    m_subscription = DeviceSubscription(std::move(watcher), [this](const DeviceEvent&) {
        // The watcher's thread: the timer is started on the notifier's own.
        QMetaObject::invokeMethod(
            this, [this] { m_gather.start(); }, Qt::QueuedConnection);
    });
}

} // namespace quellmar
