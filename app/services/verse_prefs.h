#pragma once
// The daily-verse preferences (on/off, own times, the times, whether the reader was asked) and the
// update version the reader postponed, in the preference store. Nothing is held between calls:
// every load reads the store. Writes throw platform::PreferenceError. UI thread only.
#include <QList>
#include <QString>
#include <optional>

namespace velorin {

struct DayTime {
    int hour = 0;
    int minute = 0;

    // "7:30" -> 07:30; anything but two decimal parts within 0-23 and 0-59 gives none.
    static std::optional<DayTime> parse(const QString& text);
    // Stored form: no zero padding ("7:30", "19:5").
    QString toStored() const;
    // Shown form: "07:30".
    QString toDisplay() const;
    bool isValid() const { return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59; }
    bool operator==(const DayTime&) const = default;
};

size_t qHash(const DayTime& time, size_t seed = 0);

struct VerseNotificationPrefs {
    bool enabled = true;
    bool customTimes = false;
    QList<DayTime> times;  // never empty after loading
    bool permissionAsked = false;

    struct Changes {
        std::optional<bool> customTimes{};
        std::optional<bool> enabled{};
        std::optional<bool> permissionAsked{};
        std::optional<QList<DayTime>> times{};
    };
    VerseNotificationPrefs copyWith(const Changes& changes) const;

    // The times to schedule and show: the usual ones unless own times are on, then the valid
    // stored ones in order (duplicates kept).
    QList<DayTime> activeTimes() const;

    bool operator==(const VerseNotificationPrefs&) const = default;
};

namespace versePrefKeys {
inline const QString enabled = QStringLiteral("verseNotifications.enabled");
inline const QString custom = QStringLiteral("verseNotifications.custom");
inline const QString times = QStringLiteral("verseNotifications.times");
inline const QString asked = QStringLiteral("verseNotifications.asked");
inline const QString dismissedLatest = QStringLiteral("update.dismissedLatest");
}  // namespace versePrefKeys

// 07:30, 12:30, 19:30.
const QList<DayTime>& usualVerseTimes();

VerseNotificationPrefs loadVersePrefs();
// Writes enabled, custom, times and asked, in that order.
void saveVersePrefs(const VerseNotificationPrefs& prefs);

std::optional<QString> loadDismissedLatest();
void saveDismissedLatest(const QString& latest);

}  // namespace velorin
