/*
 * Converts daily-verse times between their stored "H:M" text and DayTime values, and loads and
 * saves the notification preferences through the preferences() store. Every key is read fresh on
 * each load. Loading drops time entries that do not parse and falls back to the usual times when
 * none remain, so times is never empty afterwards.
 */
#include "services/verse_prefs.h"

#include <QHashFunctions>
#include <QStringList>

#include "app_platform.h"

namespace velorin {

// Requires exactly one colon and two base-10 numbers, then applies the 0-23 and 0-59 range check;
// "24:00", "7" and "7:30:00" all give none.
std::optional<DayTime> DayTime::parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2) return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].toInt(&hourOk, 10);
    const int minute = parts[1].toInt(&minuteOk, 10);
    if (!hourOk || !minuteOk) return std::nullopt;
    DayTime time{hour, minute};
    if (!time.isValid()) return std::nullopt;
    return time;
}

QString DayTime::toStored() const { return QStringLiteral("%1:%2").arg(hour).arg(minute); }

QString DayTime::toDisplay() const {
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

size_t qHash(const DayTime& time, size_t seed) { return qHashMulti(seed, time.hour, time.minute); }

// Only the fields set in changes replace the copy's values; unset ones keep this object's values.
VerseNotificationPrefs VerseNotificationPrefs::copyWith(const Changes& changes) const {
    VerseNotificationPrefs next = *this;
    if (changes.customTimes) next.customTimes = *changes.customTimes;
    if (changes.enabled) next.enabled = *changes.enabled;
    if (changes.permissionAsked) next.permissionAsked = *changes.permissionAsked;
    if (changes.times) next.times = *changes.times;
    return next;
}

// With custom times on, out-of-range entries are skipped, so the returned list can be empty.
QList<DayTime> VerseNotificationPrefs::activeTimes() const {
    if (!customTimes) return usualVerseTimes();
    QList<DayTime> valid;
    for (const DayTime& time : times)
        if (time.isValid()) valid.append(time);
    return valid;
}

const QList<DayTime>& usualVerseTimes() {
    static const QList<DayTime> times{{7, 30}, {12, 30}, {19, 30}};
    return times;
}

VerseNotificationPrefs loadVersePrefs() {
    const platform::PreferenceStore& store = preferences();
    VerseNotificationPrefs prefs;
    for (const QString& text : store.getStringList(versePrefKeys::times).value_or(QStringList()))
        if (auto time = DayTime::parse(text)) prefs.times.append(*time);
    // This fallback covers only the times list. When their keys are absent, enabled defaults to
    // true and the other flags default to false.
    if (prefs.times.isEmpty()) prefs.times = usualVerseTimes();
    prefs.enabled = store.getBool(versePrefKeys::enabled).value_or(true);
    prefs.customTimes = store.getBool(versePrefKeys::custom).value_or(false);
    prefs.permissionAsked = store.getBool(versePrefKeys::asked).value_or(false);
    return prefs;
}

void saveVersePrefs(const VerseNotificationPrefs& prefs) {
    platform::PreferenceStore& store = preferences();
    QStringList times;
    // Times are written as given. An entry outside the valid range is stored, but the next load
    // drops it.
    for (const DayTime& time : prefs.times) times.append(time.toStored());
    store.setBool(versePrefKeys::enabled, prefs.enabled);
    store.setBool(versePrefKeys::custom, prefs.customTimes);
    store.setStringList(versePrefKeys::times, times);
    store.setBool(versePrefKeys::asked, prefs.permissionAsked);
}

std::optional<QString> loadDismissedLatest() { return preferences().getString(versePrefKeys::dismissedLatest); }

void saveDismissedLatest(const QString& latest) { preferences().setString(versePrefKeys::dismissedLatest, latest); }

}  // namespace velorin
