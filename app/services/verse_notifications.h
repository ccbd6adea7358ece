#pragma once
// Turns the daily-verse preferences into one-shot notifications for the next seven days, each
// with a freshly picked verse, and asks the platform whether notifications can be shown.
// The process has one instance. UI thread only; nothing here throws: failures are logged and
// leave the pending notifications as they were.
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <functional>
#include <optional>

#include "l10n/languages.h"
#include "services/observable.h"
#include "services/verse_picker.h"
#include "services/verse_prefs.h"

namespace velorin {

namespace platform {
class LocalNotifications;
}

constexpr int kFirstVerseNotificationId = 4100;

// The device's IANA zone name from the time-zone plug-in; "UTC" when there is none or it fails.
QString deviceTimeZone();

// How far a zone's wall clock is from UTC at an instant (seconds since the epoch), in seconds.
using ZoneOffset = std::function<int(qint64 utcSeconds)>;
ZoneOffset offsetsOf(const QTimeZone& zone);
// The offsets of the clock in force: the system clock's are the C library's local time (TZ, or
// /etc/localtime whatever its form; UTC only when it gives none), another clock's its zone's.
ZoneOffset clockOffsets();

// Seven slots per valid time: the time on each of seven calendar days in the zone, the first day
// being today when the time is still ahead, else tomorrow. A time that a daylight-saving gap skips
// on a day becomes the first instant after the gap; of a repeated time the first is taken.
// Sorted ascending, equal slots kept.
QList<QDateTime> upcomingSlots(const ZoneOffset& offsetAt, const QDateTime& now, const QList<DayTime>& times);
QList<QDateTime> upcomingSlots(const QTimeZone& zone, const QDateTime& now, const QList<DayTime>& times);

// The zone a run schedules in: the usual times follow the language (Seoul for Korean,
// Ulaanbaatar for Mongolian), own times and English the device's named zone, or the clock's
// offsets when the device's zone has no name.
ZoneOffset verseZone(UiLanguage language, bool customTimes);

class VerseNotifications : public Observable {
    Q_OBJECT
public:
    static VerseNotifications& instance();

    // Whether the platform can show notifications (a notification server answers).
    QCoro::Task<bool> requestPermission();

    // Replaces the pending notifications from the current preferences. Runs one at a time: a call
    // during a run asks for one more run after it, and completes when the runs are over.
    QCoro::Task<> reschedule(UiLanguage language);

    // Tests: the picker to use (default pickDailyVerse with a system-seeded generator).
    using Picker = std::function<QCoro::Task<std::optional<DailyVerse>>(QString translation)>;
    void setPicker(Picker picker) { _picker = std::move(picker); }
    int runCount() const { return _runs; }

signals:
    void runsFinished();

private:
    QCoro::Task<> _run(UiLanguage language);
    platform::LocalNotifications* _service() const;

    Picker _picker;
    bool _running = false;
    std::optional<UiLanguage> _again;
    int _runs = 0;
};

}  // namespace velorin
