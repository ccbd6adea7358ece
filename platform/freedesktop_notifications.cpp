/*
 * Keeps the notification schedule in the preference store and asks a separate delivery process
 * over the session bus to reload it, starting that process when the call fails. replacePending
 * hands the schedule over as a later write and wakes the notifier once the store reports it
 * written. pending decodes the stored schedule. requestPermission only checks that a notification
 * server answers.
 */
#include "platform/freedesktop_notifications.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <limits>

#include "platform/log.h"

namespace velorin::platform {

const QString kNotifierService = QStringLiteral("app.velorin.Notifier");
const QString kNotifierPath = QStringLiteral("/app/velorin/Notifier");
const QString kNotifierInterface = QStringLiteral("app.velorin.Notifier");

namespace {
constexpr int kCallTimeoutMs = 5000;

// Asks the running delivery mode to read the schedule again, or starts it with `command`.
void wake(const QStringList& command) {
    // The call is asynchronous: wake returns at once, and the watcher deletes itself when the
    // reply or the timeout comes.
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto start = [command] {
        if (command.isEmpty()) return;
        if (!QProcess::startDetached(command.first(), command.mid(1)))
            qCWarning(velorinLog) << "Notification delivery could not be started:" << command.first();
    };
    if (!bus.isConnected()) {
        qCInfo(velorinLog) << "Notification delivery has no session bus";
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kNotifierService, kNotifierPath, kNotifierInterface, QStringLiteral("Reload"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [start](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Any error reply, a timeout included, leads to starting the command.
        if (!w->isError()) return;
        // Nobody owns the name: the delivery mode is not running.
        start();
    });
}
}  // namespace

FreedesktopNotifications::FreedesktopNotifications(std::shared_ptr<PreferenceStore> store, QStringList notifierCommand)
    : _store(std::move(store)), _notifierCommand(std::move(notifierCommand)) {}

// Permission here means only that some server answers GetServerInformation within 5 s, and the
// person is asked nothing.
QCoro::Task<bool> FreedesktopNotifications::requestPermission() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(velorinLog) << "Notification permission: no session bus";
        co_return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
    QDBusPendingCall pending = bus.asyncCall(call, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCInfo(velorinLog) << "Notification permission: no notification server:" << reply.errorName();
        co_return false;
    }
    co_return true;
}

void FreedesktopNotifications::replacePending(const QList<ScheduledNotification>& entries) {
    for (const ScheduledNotification& e : entries) {
        // Every id is checked before anything is written, so one entry out of the 32-bit range
        // leaves the stored schedule untouched.
        if (e.id < std::numeric_limits<qint32>::min() || e.id > std::numeric_limits<qint32>::max())
            throw NotificationError("notification id out of range: " + std::to_string(e.id));
    }
    // The delivery mode reads the file, so it is woken once the store's writer has put the
    // schedule there. A failure the store tells at once is thrown, as from any write.
    struct Call {
        // running stays true only while setUtf8StringLater is on the stack, so a done on the
        // caller's thread during that time means the store finished synchronously.
        bool running = true;
        bool answered = false;
        std::exception_ptr error;
    };
    auto call = std::make_shared<Call>();
    const QByteArray schedule = encodeSchedule(entries).toUtf8();
    auto done = [call, caller = QThread::currentThread(), command = _notifierCommand](std::exception_ptr error) {
        // A synchronous outcome is only recorded, and replacePending rethrows it or wakes after
        // the call returns.
        if (QThread::currentThread() == caller && call->running) {
            call->answered = true;
            call->error = error;
            return;
        }
        // A later success posts wake to the application object's thread as a queued call, and with
        // no application object nothing is woken.
        if (error) return;  // the store logged it
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [command] { wake(command); }, Qt::QueuedConnection);
    };
    // The maker returns bytes that are already encoded, so the writer has nothing left to compute.
    _store->setUtf8StringLater(notificationKeys::schedule, [schedule] { return schedule; }, std::move(done));
    call->running = false;
    // When done has not answered yet, the write is queued and done wakes the notifier later.
    if (!call->answered) return;
    if (call->error) std::rethrow_exception(call->error);
    wakeNotifier();
}

QList<ScheduledNotification> FreedesktopNotifications::pending() const {
    const auto text = _store->getString(notificationKeys::schedule);
    if (!text) return {};
    // A schedule that fails to decode reads as an empty list.
    return decodeSchedule(*text).value_or(QList<ScheduledNotification>());
}

void FreedesktopNotifications::wakeNotifier() { wake(_notifierCommand); }

}  // namespace velorin::platform
