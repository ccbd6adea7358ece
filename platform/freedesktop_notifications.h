#pragma once
// The desktop's local notifications: the schedule goes to the preference store and the delivery
// mode ("velorin --notifier") is told to re-read it, or started when it is not running.
// Permission means that a freedesktop notification server answers on the session bus.
// UI thread only.
#include <QStringList>
#include <memory>

#include "platform/local_notifications.h"
#include "platform/preference_store.h"

namespace velorin::platform {

// The delivery mode's name and object on the session bus.
VELORIN_PLATFORM_EXPORT extern const QString kNotifierService;
VELORIN_PLATFORM_EXPORT extern const QString kNotifierPath;
VELORIN_PLATFORM_EXPORT extern const QString kNotifierInterface;

class VELORIN_PLATFORM_EXPORT FreedesktopNotifications : public LocalNotifications {
public:
    // `notifierCommand` starts the delivery mode (program, then arguments); empty starts nothing.
    FreedesktopNotifications(std::shared_ptr<PreferenceStore> store, QStringList notifierCommand);

    QCoro::Task<bool> requestPermission() override;
    void replacePending(const QList<ScheduledNotification>& entries) override;
    QList<ScheduledNotification> pending() const override;

    // Asks the running delivery mode to re-read the schedule, or starts it.
    void wakeNotifier();

private:
    std::shared_ptr<PreferenceStore> _store;
    QStringList _notifierCommand;
};

}  // namespace velorin::platform
