#pragma once
// One-shot local notifications. On the desktop the pending notifications are a schedule in the
// preference store, shown at their times by the program's delivery mode ("--notifier").
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT NotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScheduledNotification {
    qint64 id = 0;
    qint64 atMs = 0;  // milliseconds since the epoch
    QString title;
    QString body;
    QString payload;
    bool operator==(const ScheduledNotification&) const = default;
};

namespace notificationKeys {
// The pending notifications, as a JSON array.
inline const QString schedule = QStringLiteral("verseNotifications.schedule");
// Time (ms since the epoch, decimal) of the newest slot the delivery mode has handled.
inline const QString delivered = QStringLiteral("verseNotifications.delivered");
}  // namespace notificationKeys

VELORIN_PLATFORM_EXPORT QString encodeSchedule(const QList<ScheduledNotification>& entries);
// None when the text is not a schedule; entries with a missing or mistyped field are dropped.
VELORIN_PLATFORM_EXPORT std::optional<QList<ScheduledNotification>> decodeSchedule(const QString& text);

class VELORIN_PLATFORM_EXPORT LocalNotifications : public Plugin {
public:
    // Whether notifications can be shown (on the desktop: a notification server answers).
    // Never throws.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Replaces every pending notification at once. Throws NotificationError for an id outside
    // the signed 32-bit range, PreferenceError when the schedule cannot be written; the old
    // schedule then stays.
    virtual void replacePending(const QList<ScheduledNotification>& entries) = 0;
    virtual QList<ScheduledNotification> pending() const = 0;
};

}  // namespace velorin::platform
