#include "models/date_time.h"

#include "models/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>

namespace velorin {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

std::int64_t systemMicros() { return Clock::instance().nowMicros(); }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

std::int64_t wallOf(int year, int month, int day, int hour, int minute, int second, int milli, int micro) {
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kMicrosPerDay +
           ((hour * 60LL + minute) * 60LL + second) * kMicrosPerSecond + milli * 1000LL + micro;
}

// Offset of local time from UTC at an instant, in seconds.
std::int64_t localOffsetAt(std::int64_t utcMicros) {
    const Clock& clock = Clock::instance();
    if (!clock.usesSystemZone())
        return QDateTime::fromMSecsSinceEpoch(floorDiv(utcMicros, 1000), clock.timeZone()).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(floorDiv(utcMicros, 1000), Qt::LocalTime).offsetFromUtc();
}

// The C library's offset of local time from UTC at an instant, in seconds.
std::optional<long> libcOffsetAt(time_t seconds) {
    tm local{};
    if (!localtime_r(&seconds, &local)) return std::nullopt;
    return local.tm_gmtoff;
}

// Reads the system zone again at most once a second. Qt's conversion of a local time re-reads it
// on every call (a file system look-up each time), which made encoding thousands of times slow.
void refreshSystemZone() {
    // Long enough before any reading of the clock that the first call reads the zone.
    static std::atomic<std::int64_t> lastRead{-1'000'000};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const std::int64_t millis = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    std::int64_t last = lastRead.load(std::memory_order_relaxed);
    if (millis - last < 1000) return;
    if (lastRead.compare_exchange_strong(last, millis)) tzset();
}

// The instant of a local wall time in the system zone, when the zone keeps one offset for a day
// either side of it and the time lies in the years Qt converts with the C library. Then the wall
// time names exactly one instant, the one Qt gives. Nothing near a change of offset (a skipped or
// repeated hour), where Qt's own rules apply.
std::optional<std::int64_t> steadyLocalToEpoch(std::int64_t wall) {
    static const std::int64_t from = daysFromCivil(1970, 1, 3) * kMicrosPerDay;
    static const std::int64_t until = daysFromCivil(2037, 12, 1) * kMicrosPerDay;
    if (wall < from || wall >= until) return std::nullopt;
    refreshSystemZone();
    const auto wallSeconds = static_cast<time_t>(floorDiv(wall, kMicrosPerSecond));
    const auto guess = libcOffsetAt(wallSeconds);
    if (!guess) return std::nullopt;
    const time_t instant = wallSeconds - *guess;
    const auto offset = libcOffsetAt(instant);
    if (offset != guess || libcOffsetAt(instant - 86'400) != offset || libcOffsetAt(instant + 86'400) != offset)
        return std::nullopt;
    return wall - static_cast<std::int64_t>(*offset) * kMicrosPerSecond;
}

// A small cursor over the text being parsed.
class Cursor {
public:
    explicit Cursor(std::string_view text) : _text(text) {}
    bool atEnd() const { return _pos == _text.size(); }
    char peek() const { return atEnd() ? '\0' : _text[_pos]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++_pos;
        return true;
    }
    // Exactly n ASCII digits.
    std::optional<int> digits(int n) {
        if (_text.size() - _pos < static_cast<std::size_t>(n)) return std::nullopt;
        int value = 0;
        for (int i = 0; i < n; ++i) {
            const char c = _text[_pos + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        _pos += n;
        return value;
    }
    bool isDigit() const { return peek() >= '0' && peek() <= '9'; }
    void skip() { ++_pos; }

private:
    std::string_view _text;
    std::size_t _pos = 0;
};

}  // namespace

DateTime DateTime::now() { return fromMicrosecondsSinceEpoch(systemMicros(), false); }

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t micros, bool utc) {
    if (utc) return DateTime(micros, true);
    return DateTime(micros + localOffsetAt(micros) * kMicrosPerSecond, false);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
    return DateTime(wallOf(year, month, day, hour, minute, second, millisecond, microsecond), false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
    return DateTime(wallOf(year, month, day, hour, minute, second, millisecond, microsecond), true);
}

std::optional<DateTime> DateTime::parse(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
    Cursor c(text);
    // Year: four digits, or a sign and six digits for years outside 0..9999.
    std::int64_t year;
    if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        c.skip();
        const auto y = c.digits(6);
        if (!y) return std::nullopt;
        year = negative ? -*y : *y;
    } else {
        const auto y = c.digits(4);
        if (!y) return std::nullopt;
        year = *y;
    }
    if (!c.take('-')) return std::nullopt;
    const auto month = c.digits(2);
    if (!month || !c.take('-')) return std::nullopt;
    const auto day = c.digits(2);
    if (!day || *month < 1 || *month > 12 || *day < 1 ||
        static_cast<unsigned>(*day) > daysInMonth(year, static_cast<unsigned>(*month)))
        return std::nullopt;
    if (!c.take('T') && !c.take('t') && !c.take(' ')) return std::nullopt;
    const auto hour = c.digits(2);
    if (!hour || !c.take(':')) return std::nullopt;
    const auto minute = c.digits(2);
    if (!minute) return std::nullopt;
    int second = 0;
    std::int64_t fraction = 0;  // microseconds
    if (c.take(':')) {
        const auto s = c.digits(2);
        if (!s) return std::nullopt;
        second = *s;
        if (c.take('.') || c.take(',')) {
            if (!c.isDigit()) return std::nullopt;
            std::int64_t scale = 100'000;
            while (c.isDigit()) {  // digits past the microsecond are dropped
                fraction += (c.peek() - '0') * scale;
                scale /= 10;
                c.skip();
            }
        }
    }
    if (*hour > 23 || *minute > 59 || second > 59) return std::nullopt;

    bool utc = false;
    std::int64_t offsetMinutes = 0;
    if (c.take('Z') || c.take('z')) {
        utc = true;
    } else if (c.peek() == '+' || c.peek() == '-') {
        const int sign = c.peek() == '-' ? -1 : 1;
        c.skip();
        const auto oh = c.digits(2);
        if (!oh) return std::nullopt;
        int om = 0;
        if (!c.atEnd()) {
            c.take(':');
            const auto m = c.digits(2);
            if (!m) return std::nullopt;
            om = *m;
        }
        if (*oh > 23 || om > 59) return std::nullopt;
        utc = true;
        offsetMinutes = sign * (*oh * 60 + om);
    }
    if (!c.atEnd()) return std::nullopt;

    // Six-digit years reach past what the microsecond count holds (about 292,000 years from
    // 1970); such a date would come back as another one. A day of margin leaves room for the
    // local time zone's offset.
    const __int128 wall =
        static_cast<__int128>(daysFromCivil(year, static_cast<unsigned>(*month), static_cast<unsigned>(*day))) *
            kMicrosPerDay +
        ((*hour * 60LL + *minute) * 60LL + second) * kMicrosPerSecond + fraction -
        offsetMinutes * 60 * kMicrosPerSecond;
    constexpr __int128 kLimit = std::numeric_limits<std::int64_t>::max() - kMicrosPerDay;
    if (wall > kLimit || wall < -kLimit) return std::nullopt;
    return DateTime(static_cast<std::int64_t>(wall), utc);
}

std::string DateTime::toIsoStdString() const {
    const Civil date = civilFromDays(floorDiv(_wall, kMicrosPerDay));
    const std::int64_t inDay = _wall - floorDiv(_wall, kMicrosPerDay) * kMicrosPerDay;
    const std::int64_t seconds = inDay / kMicrosPerSecond;
    const std::int64_t micros = inDay % kMicrosPerSecond;

    char buffer[48];
    int n;
    if (date.year >= 0 && date.year <= 9999) {
        n = std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(date.year));
    } else {
        n = std::snprintf(buffer, sizeof buffer, "%c%06lld", date.year < 0 ? '-' : '+',
                          static_cast<long long>(date.year < 0 ? -date.year : date.year));
    }
    n += std::snprintf(buffer + n, sizeof buffer - n, "-%02u-%02uT%02lld:%02lld:%02lld.%03lld", date.month,
                       date.day, static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                       static_cast<long long>(seconds % 60), static_cast<long long>(micros / 1000));
    if (micros % 1000 != 0)
        n += std::snprintf(buffer + n, sizeof buffer - n, "%03lld", static_cast<long long>(micros % 1000));
    if (_utc) n += std::snprintf(buffer + n, sizeof buffer - n, "Z");
    return std::string(buffer, static_cast<std::size_t>(n));
}

QString DateTime::toIsoString() const { return QString::fromStdString(toIsoStdString()); }

std::int64_t DateTime::microsecondsSinceEpoch() const {
    if (_utc) return _wall;
    if (year() < 1) {
        // QDate has no year 0 (its year -1 is our year 0), so early dates take the zone's
        // offset at the instant instead: once guessed from the wall time, once from the guess.
        const std::int64_t guess = _wall - localOffsetAt(_wall) * kMicrosPerSecond;
        return _wall - localOffsetAt(guess) * kMicrosPerSecond;
    }
    const Clock& clock = Clock::instance();
    if (clock.usesSystemZone()) {
        if (const auto instant = steadyLocalToEpoch(_wall)) return *instant;
    }
    return qtLocalToEpoch();
}

std::int64_t DateTime::qtLocalToEpoch() const {
    const std::int64_t subMilli = _wall - floorDiv(_wall, 1000) * 1000;
    const QDate date(year(), month(), day());
    const QTime time(hour(), minute(), second(), millisecond());
    const Clock& clock = Clock::instance();
    const QDateTime local =
        clock.usesSystemZone() ? QDateTime(date, time, Qt::LocalTime) : QDateTime(date, time, clock.timeZone());
    return local.toMSecsSinceEpoch() * 1000 + subMilli;
}

int DateTime::year() const { return static_cast<int>(civilFromDays(floorDiv(_wall, kMicrosPerDay)).year); }
int DateTime::month() const { return static_cast<int>(civilFromDays(floorDiv(_wall, kMicrosPerDay)).month); }
int DateTime::day() const { return static_cast<int>(civilFromDays(floorDiv(_wall, kMicrosPerDay)).day); }
int DateTime::hour() const {
    return static_cast<int>((_wall - floorDiv(_wall, kMicrosPerDay) * kMicrosPerDay) / (3600 * kMicrosPerSecond));
}
int DateTime::minute() const {
    return static_cast<int>((_wall - floorDiv(_wall, kMicrosPerDay) * kMicrosPerDay) / (60 * kMicrosPerSecond) % 60);
}
int DateTime::second() const {
    return static_cast<int>((_wall - floorDiv(_wall, kMicrosPerDay) * kMicrosPerDay) / kMicrosPerSecond % 60);
}
int DateTime::millisecond() const {
    return static_cast<int>((_wall - floorDiv(_wall, kMicrosPerSecond) * kMicrosPerSecond) / 1000);
}
int DateTime::microsecond() const { return static_cast<int>(_wall - floorDiv(_wall, 1000) * 1000); }

bool DateTime::isBefore(const DateTime& other) const {
    if (_utc == other._utc && _utc) return _wall < other._wall;
    return microsecondsSinceEpoch() < other.microsecondsSinceEpoch();
}

bool DateTime::isAfter(const DateTime& other) const { return other.isBefore(*this); }

std::int64_t uniqueMicrosecondsNow() {
    static std::atomic<std::int64_t> last{0};
    const std::int64_t now = systemMicros();
    std::int64_t previous = last.load();
    std::int64_t next;
    do {
        next = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

}  // namespace velorin
