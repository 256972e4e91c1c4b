#pragma once
// Hot-plug for the window: the events of a device watcher as one Qt signal on the notifier's
// thread, a burst of them (a node and its links, several interfaces of one adapter) as one.

#include "platform/devicewatcher.h"

#include <QObject>
#include <QTimer>

namespace quellmar {

class DeviceNotifier final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kGatherMs = 100;

    // Listens to `watcher` (none: never signals) for as long as the notifier lives.
    explicit DeviceNotifier(DeviceWatcherPtr watcher, QObject* parent = nullptr);

signals:
    // Serial devices appeared or went away.
    void devicesChanged();

private:
    QTimer m_gather;
    DeviceSubscription m_subscription; // goes first, so no event reaches a half-gone object
};

} // namespace quellmar
