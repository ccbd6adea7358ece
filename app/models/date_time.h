#pragma once
// A date-time with microseconds, local or UTC, as stored in profile data. QDateTime keeps only
// milliseconds, so stored times use this value instead.
//
// A local time is held as its wall-clock fields, so that the text read from storage is written
// back unchanged even around a change of daylight-saving time; it becomes an instant only when
// two times are compared.
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velorin {

class DateTime {
public:
    // 1970-01-01T00:00:00.000 local time.
    DateTime() = default;

    // The device clock, in local time.
    static DateTime now();
    // The instant given in microseconds since the epoch, as a local or a UTC time.
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool utc = false);
    // Wall-clock fields; no range check beyond what the calendar arithmetic needs.
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

    // Reads the ISO 8601 forms that toIsoString writes ("2024-03-05T07:08:09.123", with three
    // more digits of microseconds, with a trailing "Z"), and times with an offset, which read as
    // UTC. Nothing when the text is no such date.
    static std::optional<DateTime> parse(std::string_view text);
    static std::optional<DateTime> parse(const QString& text);

    // "2024-03-05T07:08:09.123", microsecond digits only when they are not 0, "Z" for UTC.
    QString toIsoString() const;
    std::string toIsoStdString() const;

    bool isUtc() const { return _utc; }
    // The instant; a local time is converted with the device's time zone.
    std::int64_t microsecondsSinceEpoch() const;

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;

    // Comparisons of the instants.
    bool isBefore(const DateTime& other) const;
    bool isAfter(const DateTime& other) const;

    // Same fields and same kind (local or UTC).
    bool operator==(const DateTime& other) const = default;

private:
    DateTime(std::int64_t wall, bool utc) : _wall(wall), _utc(utc) {}
    std::int64_t qtLocalToEpoch() const;

    // The wall-clock fields as microseconds since 1970-01-01T00:00 of the same calendar.
    std::int64_t _wall = 0;
    bool _utc = false;
};

// Microseconds since the epoch of now, strictly increasing within the process, so that two ids
// taken from the clock in one microsecond still differ.
std::int64_t uniqueMicrosecondsNow();

}  // namespace velorin
