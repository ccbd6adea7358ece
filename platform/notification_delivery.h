#pragma once
// The delivery mode's engine: reads the schedule from the preference file, sleeps until the next
// slot, shows it through the freedesktop notification service and starts the program with
// "--open-verse <payload>" when a notification is clicked. One instance per session (it owns a
// bus name). A slot is handled once: the time of the newest handled slot is written to the file
// before it is shown. Main thread only; failures are logged, never thrown out of slots.
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "platform/local_notifications.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT NotificationDelivery : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.velorin.Notifier")
public:
    struct Options {
        QString preferencesPath;
        // Program and leading arguments that open a verse; "--open-verse" and the payload follow.
        QStringList openCommand;
        QDBusConnection bus = QDBusConnection::sessionBus();
        std::function<qint64()> nowMs;  // default: the system clock
        // The longest sleep: a suspended machine or a changed clock is noticed within it.
        qint64 maxSleepMs = 60'000;
        // A slot found later than this (the machine was off or asleep) is passed over unshown.
        qint64 lateLimitMs = 3'600'000;
    };

    explicit NotificationDelivery(Options options, QObject* parent = nullptr);
    ~NotificationDelivery() override;

    // Takes the bus name and starts; false when another instance runs or there is no bus.
    bool start();

    // Shows what is due and sets the timer for the next slot.
    void tick();

    // Notifications shown and not yet closed, by the server's id.
    const QHash<uint, QString>& shown() const { return _shown; }

public slots:
    // Called over the bus by the program after it changed the schedule.
    Q_SCRIPTABLE void Reload();

signals:
    // Nothing is pending and no shown notification waits for a click.
    void idle();
    // A notification was handed to the server (for tests and the log).
    void delivered(const velorin::platform::ScheduledNotification& entry);

private slots:
    void _onActionInvoked(uint id, const QString& action);
    void _onClosed(uint id, uint reason);

private:
    void _show(const ScheduledNotification& entry);
    qint64 _now() const;

    Options _options;
    QTimer _timer;
    QHash<uint, QString> _shown;
    int _inFlight = 0;
    bool _owner = false;
};

}  // namespace velorin::platform
