#include "services/verse_notifications.h"

#include <QCoroSignal>
#include <algorithm>
#include <array>
#include <ctime>
#include <exception>

#include "app_platform.h"
#include "platform/local_notifications.h"
#include "platform/log.h"
#include "platform/time_zone_lookup.h"
#include "services/clock.h"

namespace velorin {

namespace {

constexpr int kDays = 7;

QList<DayTime> validTimes(const QList<DayTime>& times) {
    QList<DayTime> valid;
    for (const DayTime& t : times)
        if (t.isValid()) valid.append(t);
    return valid;
}

// The instant at which the wall clock of the zone shows `date` `time`: of two, the first; in a
// gap, the first instant after it.
QDateTime wallClockInstant(const ZoneOffset& offsetAt, const QDate& date, const DayTime& time) {
    const qint64 wall = QDateTime(date, QTime(time.hour, time.minute), QTimeZone::utc()).toSecsSinceEpoch();
    // The offsets in force around that day; a day has at most a change or two.
    std::array<int, 3> offsets{offsetAt(wall - 86400), offsetAt(wall), offsetAt(wall + 86400)};
    std::optional<qint64> best;
    for (int offset : offsets) {
        const qint64 candidate = wall - offset;
        if (candidate + offsetAt(candidate) != wall) continue;
        if (!best || candidate < *best) best = candidate;
    }
    if (best) return QDateTime::fromSecsSinceEpoch(*best, QTimeZone::utc());
    // In a gap: the change that skips over the wall time lies after the instant that shows it
    // with the larger offset and no later than the one that shows it with the smaller.
    qint64 before = wall - *std::max_element(offsets.begin(), offsets.end());
    qint64 after = wall - *std::min_element(offsets.begin(), offsets.end());
    const int old = offsetAt(before);
    while (after - before > 1) {
        const qint64 middle = before + (after - before) / 2;
        (offsetAt(middle) == old ? before : after) = middle;
    }
    return QDateTime::fromSecsSinceEpoch(after, QTimeZone::utc());
}

QString languageTranslation(UiLanguage language) {
    return language == UiLanguage::mn ? QStringLiteral("qtz") : QStringLiteral("bsb");
}

// The name the time-zone plug-in gives, when it gives one.
std::optional<QString> lookedUpZoneName() {
    try {
        const auto lookup = platformRegistry().get<platform::TimeZoneLookup>(platform::PluginKind::TimeZone);
        if (!lookup) throw std::runtime_error("no time-zone plug-in");
        const QString name = lookup->localTimeZone();
        if (!name.isEmpty()) return name;
        qCWarning(velorinLog) << "Device time zone unavailable: empty name";
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Device time zone unavailable:" << e.what();
    }
    return std::nullopt;
}

}  // namespace

QString deviceTimeZone() { return lookedUpZoneName().value_or(QStringLiteral("UTC")); }

ZoneOffset offsetsOf(const QTimeZone& zone) {
    return [zone](qint64 utc) { return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, QTimeZone::utc())); };
}

ZoneOffset clockOffsets() {
    const Clock& clock = Clock::instance();
    if (!clock.usesSystemZone()) return offsetsOf(clock.timeZone());
    tzset();  // localtime_r keeps the zone the last tzset read
    return [](qint64 utc) -> int {
        const time_t seconds = static_cast<time_t>(utc);
        tm local{};
        return localtime_r(&seconds, &local) ? static_cast<int>(local.tm_gmtoff) : 0;
    };
}

QList<QDateTime> upcomingSlots(const ZoneOffset& offsetAt, const QDateTime& now, const QList<DayTime>& times) {
    const qint64 nowSecs = now.toSecsSinceEpoch();
    const QDate today = QDateTime::fromSecsSinceEpoch(nowSecs + offsetAt(nowSecs), QTimeZone::utc()).date();
    QList<QDateTime> instants;
    for (const DayTime& time : validTimes(times)) {
        QDate first = today;
        if (wallClockInstant(offsetAt, first, time) <= now) first = first.addDays(1);
        for (int day = 0; day < kDays; ++day) instants.append(wallClockInstant(offsetAt, first.addDays(day), time));
    }
    std::stable_sort(instants.begin(), instants.end());
    return instants;
}

QList<QDateTime> upcomingSlots(const QTimeZone& zone, const QDateTime& now, const QList<DayTime>& times) {
    return upcomingSlots(offsetsOf(zone), now, times);
}

ZoneOffset verseZone(UiLanguage language, bool customTimes) {
    if (!customTimes && language == UiLanguage::ko) return offsetsOf(QTimeZone("Asia/Seoul"));
    if (!customTimes && language == UiLanguage::mn) return offsetsOf(QTimeZone("Asia/Ulaanbaatar"));
    if (const auto name = lookedUpZoneName()) {
        const QTimeZone zone(name->toUtf8());
        if (zone.isValid()) return offsetsOf(zone);
    }
    // A zone without a name (TZ=JST-9, /etc/localtime copied instead of linked) still has the
    // offsets the clock shows.
    return clockOffsets();
}

VerseNotifications& VerseNotifications::instance() {
    static auto* notifications = new VerseNotifications();
    return *notifications;
}

platform::LocalNotifications* VerseNotifications::_service() const {
    return platformRegistry().get<platform::LocalNotifications>(platform::PluginKind::LocalNotifications).get();
}

QCoro::Task<bool> VerseNotifications::requestPermission() {
    try {
        platform::LocalNotifications* service = _service();
        if (!service) {
            qCWarning(velorinLog) << "Notification permission skipped: no notification service";
            co_return false;
        }
        co_return co_await service->requestPermission();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Notification permission skipped:" << e.what();
    }
    co_return false;
}

QCoro::Task<> VerseNotifications::reschedule(UiLanguage language) {
    if (_running) {
        _again = language;
        co_await qCoro(this, &VerseNotifications::runsFinished);
        co_return;
    }
    _running = true;
    std::optional<UiLanguage> next = language;
    while (next) {
        const UiLanguage current = *next;
        _again.reset();
        co_await _run(current);
        next = _again;
    }
    _running = false;
    emit runsFinished();
}

QCoro::Task<> VerseNotifications::_run(UiLanguage language) {
    ++_runs;
    platform::LocalNotifications* service = nullptr;
    VerseNotificationPrefs prefs;
    try {
        service = _service();
        prefs = loadVersePrefs();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Notifications unavailable:" << e.what();
        co_return;
    }
    if (!service) {
        qCWarning(velorinLog) << "Notifications unavailable: no notification service";
        co_return;
    }
    if (!prefs.enabled) {
        try {
            service->replacePending({});
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Notification cancel skipped:" << e.what();
        }
        co_return;
    }

    // Slots are counted in the zone the lookup decided, or in the clock's offsets when it names
    // none, so a machine whose zone cannot be named still gets its verses at its own hours.
    const ZoneOffset zone = verseZone(language, prefs.customTimes);
    const QDateTime startedAt = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMicros() / 1000, QTimeZone::utc());
    const QList<DayTime> times = prefs.activeTimes();
    const QList<QDateTime> instants = upcomingSlots(zone, startedAt, times);
    if (!validTimes(times).isEmpty() &&
        (instants.isEmpty() || std::any_of(instants.begin(), instants.end(), [](const QDateTime& at) { return !at.isValid(); }))) {
        qCWarning(velorinLog) << "Verse notifications not rescheduled: the slots could not be computed";
        co_return;
    }
    const QString translation = languageTranslation(language);
    Picker picker = _picker;
    if (!picker) {
        VerseRandom random = makeVerseRandom();
        picker = [random](QString translation) { return pickDailyVerse(random, translation); };
    }

    // Every verse is picked before anything pending is replaced, so a failing pick leaves the
    // old schedule whole.
    QList<platform::ScheduledNotification> entries;
    std::exception_ptr failure;
    try {
        for (qsizetype i = 0; i < instants.size(); ++i) {
            const std::optional<DailyVerse> verse = co_await picker(translation);
            if (!verse) continue;
            entries.append({kFirstVerseNotificationId + i, instants[i].toMSecsSinceEpoch(),
                            QStringLiteral("%1 %2:%3").arg(verse->bookName).arg(verse->chapter).arg(verse->number),
                            verse->text, verse->toPayload()});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Verse notifications not rescheduled, a verse could not be picked:" << e.what();
        }
        co_return;
    }

    // Picking takes time: a slot that has passed meanwhile is left out, the later ones stay.
    const qint64 now = Clock::instance().nowMicros() / 1000;
    QList<platform::ScheduledNotification> ahead;
    for (const auto& entry : entries) {
        if (entry.atMs > now)
            ahead.append(entry);
        else
            qCInfo(velorinLog) << "Verse notification was not scheduled: its time has passed" << entry.id;
    }
    try {
        service->replacePending(ahead);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Verse notification was not scheduled:" << e.what();
    }
}

}  // namespace velorin
