/*
 * Runs the delivery loop: start() claims the notifier bus name, exports Reload and listens for the
 * server's click and close signals, then calls tick(). Each tick rereads the schedule and the last
 * handled time, marks and shows the newest due slot, and rearms the single-shot timer. _show sends
 * Notify asynchronously and counts it in _inFlight until the reply stores the server's id with the
 * payload in _shown. A click on the default action starts openCommand with that payload, and a
 * close drops the id. idle is emitted only when nothing is scheduled, shown or in flight.
 */
#include "platform/notification_delivery.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QProcess>
#include <algorithm>
#include <exception>

#include "platform/freedesktop_notifications.h"
#include "platform/log.h"
#include "platform/sqlite_preference_store.h"

namespace velorin::platform {

namespace {

// Used as the bus name and the interface name of the notification server alike.
const QString kServer = QStringLiteral("org.freedesktop.Notifications");
const QString kServerPath = QStringLiteral("/org/freedesktop/Notifications");

// Some servers read the body as markup.
QString escapeMarkup(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

NotificationDelivery::NotificationDelivery(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {
    // Single shot because each tick picks the next delay itself; coarse precision is enough since
    // slots may be up to lateLimitMs late.
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&_timer, &QTimer::timeout, this, &NotificationDelivery::tick);
}

NotificationDelivery::~NotificationDelivery() {
    // Only the instance whose start() won the bus name registered anything, so a losing instance
    // leaves the bus alone.
    if (!_owner) return;
    _options.bus.unregisterObject(kNotifierPath);
    _options.bus.unregisterService(kNotifierService);
}

qint64 NotificationDelivery::_now() const {
    // Tests inject nowMs; otherwise epoch milliseconds, the scale atMs is compared on.
    return _options.nowMs ? _options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

bool NotificationDelivery::start() {
    QDBusConnection& bus = _options.bus;
    if (!bus.isConnected()) {
        qCWarning(velorinLog) << "Notification delivery: no session bus";
        return false;
    }
    // DontQueueService fails at once when the name is held instead of waiting in line, so a second
    // instance returns false.
    const auto claimed = bus.interface()->registerService(kNotifierService, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!claimed.isValid() || claimed.value() != QDBusConnectionInterface::ServiceRegistered) {
        qCInfo(velorinLog) << "Notification delivery already runs";
        return false;
    }
    _owner = true;
    // ExportScriptableSlots exports only Q_SCRIPTABLE slots, which makes Reload callable over the
    // bus.
    bus.registerObject(kNotifierPath, this, QDBusConnection::ExportScriptableSlots);
    bus.connect(kServer, kServerPath, kServer, QStringLiteral("ActionInvoked"), this,
                SLOT(_onActionInvoked(uint, QString)));
    bus.connect(kServer, kServerPath, kServer, QStringLiteral("NotificationClosed"), this, SLOT(_onClosed(uint, uint)));
    tick();
    return true;
}

void NotificationDelivery::Reload() { tick(); }

void NotificationDelivery::tick() {
    // A Reload can come while the timer runs; stopping first leaves only the wake this tick sets.
    _timer.stop();
    QList<ScheduledNotification> schedule;
    qint64 handled = 0;
    try {
        // A missing key leaves an empty schedule and handled 0; an undecodable schedule counts as
        // empty too.
        if (auto text = SqlitePreferenceStore::readString(_options.preferencesPath, notificationKeys::schedule))
            schedule = decodeSchedule(*text).value_or(QList<ScheduledNotification>());
        if (auto text = SqlitePreferenceStore::readString(_options.preferencesPath, notificationKeys::delivered))
            handled = text->toLongLong();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Notification schedule unreadable:" << e.what();
        // Shows nothing now and tries again after maxSleepMs.
        _timer.start(int(_options.maxSleepMs));
        return;
    }

    const qint64 now = _now();
    const ScheduledNotification* newestDue = nullptr;
    qint64 next = -1;
    // Example: handled 1000, now 5000, slots at 800, 2000, 4000, 7000, 9000. 800 is skipped, 2000
    // and 4000 are due and newestDue ends at 4000, next is 7000. Marking 4000 covers 2000, so 2000
    // is never shown.
    for (const ScheduledNotification& entry : schedule) {
        if (entry.atMs <= handled) continue;
        if (entry.atMs <= now) {
            if (!newestDue || entry.atMs >= newestDue->atMs) newestDue = &entry;
        } else if (next < 0 || entry.atMs < next) {
            next = entry.atMs;
        }
    }

    if (newestDue) {
        // Marked first: a failure to mark must not let the slot show again on the next wake.
        bool marked = false;
        try {
            SqlitePreferenceStore::writeString(_options.preferencesPath, notificationKeys::delivered,
                                               QString::number(newestDue->atMs));
            marked = true;
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Notification not shown, its slot could not be marked:" << e.what();
        }
        if (marked) {
            // With the default 3,600,000, the slot at 4000 found at 5000 is shown; one found two
            // hours late is marked but not shown.
            if (now - newestDue->atMs <= _options.lateLimitMs) {
                // Slots share a time when the reader set the same time twice: each is shown.
                for (const ScheduledNotification& entry : schedule)
                    if (entry.atMs == newestDue->atMs) _show(entry);
            } else
                qCInfo(velorinLog) << "Notification passed over, found too late:" << newestDue->id;
        }
    }

    if (next >= 0) {
        // next is after now, so the delay is positive; the cap makes even a slot ten minutes away
        // take several wakes that each recompute.
        _timer.start(int(std::clamp<qint64>(next - now, 0, _options.maxSleepMs)));
    } else if (_shown.isEmpty() && _inFlight == 0) {
        emit idle();
    } else {
        _timer.start(int(_options.maxSleepMs));
    }
}

void NotificationDelivery::_show(const ScheduledNotification& entry) {
    QDBusMessage call = QDBusMessage::createMethodCall(kServer, kServerPath, kServer, QStringLiteral("Notify"));
    // Freedesktop Notify arguments: replaces id 0 asks for a new notification, actions are
    // id/label pairs where "default" is a click on the notification itself, and expire timeout -1
    // leaves it to the server.
    call << QStringLiteral("Velorin") << uint(0) << QStringLiteral("velorin") << entry.title << escapeMarkup(entry.body)
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap() << int(-1);
    // Counted before the call so a tick cannot emit idle while the reply is outstanding.
    ++_inFlight;
    auto* watcher = new QDBusPendingCallWatcher(_options.bus.asyncCall(call), this);
    // entry is captured by value: the reference may point into tick's local schedule, gone when
    // the reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, entry](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        --_inFlight;
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCWarning(velorinLog) << "Notification not shown:" << reply.error().name() << reply.error().message();
            return;
        }
        _shown.insert(reply.value(), entry.payload);
        emit delivered(entry);
    });
}

void NotificationDelivery::_onActionInvoked(uint id, const QString& action) {
    auto it = _shown.constFind(id);
    // The server also relays other programs' notifications, so only ids this instance showed, and
    // only their default action, count.
    if (it == _shown.constEnd() || action != QLatin1String("default")) return;
    const QString payload = *it;
    if (_options.openCommand.isEmpty()) return;
    // The first element is the program, the rest lead the arguments; the payload comes last, after
    // "--open-verse".
    QStringList arguments = _options.openCommand.mid(1);
    arguments << QStringLiteral("--open-verse") << payload;
    if (!QProcess::startDetached(_options.openCommand.first(), arguments))
        qCWarning(velorinLog) << "The program could not be started for a clicked notification";
}

void NotificationDelivery::_onClosed(uint id, uint) {
    // Nothing left to click: see whether anything is still pending.
    if (_shown.remove(id) && _shown.isEmpty()) tick();
}

}  // namespace velorin::platform
