/*
 * Tests DateTime: parsing ISO text and writing it back, comparing local and UTC values as
 * instants, ordering local dates near year zero, strictly rising unique timestamps, and
 * local-to-instant conversion checked against Qt in several time zones. Each parsed value is
 * checked against the expected text and by reparsing its own output. The zone test changes the
 * process TZ variable and restores it at the end.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <ctime>

#include "models/date_time.h"
#include "unit/models/record_printers.h"

using velorin::DateTime;

namespace {

struct IsoCase {
    const char* text;
    const char* written;  // nullptr: no such date
};

class DateTimeParse : public ::testing::TestWithParam<IsoCase> {};

TEST_P(DateTimeParse, ReadsAndWritesBack) {
    const auto parsed = DateTime::parse(std::string_view(GetParam().text));
    if (!GetParam().written) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    // Output uses three fraction digits when the part below the millisecond is zero and six
    // otherwise, so .000001 keeps six digits and a bare second gets .000.
    EXPECT_EQ(parsed->toIsoStdString(), GetParam().written);
    // What was written reads back as the same value.
    EXPECT_EQ(DateTime::parse(parsed->toIsoString()), parsed);
}

// Fractions past six digits are cut, not rounded: .1234567 becomes .123456. Offsets move the time
// to UTC: 07:08:09.5 at +01:30 becomes 05:38:09.500Z, and 00:30 at +01 moves to the previous day.
// A signed 64-bit microsecond count spans about 292,277 years either side of 1970, roughly years
// -290307 to +294247, so +294000 and -280000 parse and +295000 does not. Year 0 is a leap year
// here.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateTimeParse,
    ::testing::Values(
        // What the system writes reads back unchanged, local or UTC.
        IsoCase{"2024-03-05T07:08:09.123", "2024-03-05T07:08:09.123"},
        IsoCase{"2024-03-05T07:08:09.123456", "2024-03-05T07:08:09.123456"},
        IsoCase{"2024-03-05T07:08:09.000001", "2024-03-05T07:08:09.000001"},
        IsoCase{"2024-03-05T07:08:09.123Z", "2024-03-05T07:08:09.123Z"},
        IsoCase{"2024-03-05T07:08:09.123456Z", "2024-03-05T07:08:09.123456Z"},
        // A local time that a daylight-saving change skips in many zones still reads back as written.
        IsoCase{"2024-03-31T02:30:00.000", "2024-03-31T02:30:00.000"},
        IsoCase{"2024-02-29T23:59:59.999999", "2024-02-29T23:59:59.999999"},
        // Other ISO forms: no fraction, longer fraction, offsets (held in UTC).
        IsoCase{"2024-03-05T07:08:09Z", "2024-03-05T07:08:09.000Z"},
        IsoCase{"2024-03-05T07:08:09", "2024-03-05T07:08:09.000"},
        IsoCase{"2024-03-05T07:08:09.1234567", "2024-03-05T07:08:09.123456"},
        IsoCase{"2024-03-05T07:08:09.5+01:30", "2024-03-05T05:38:09.500Z"},
        IsoCase{"2024-01-01T00:30:00-0100", "2024-01-01T01:30:00.000Z"},
        IsoCase{"2024-01-01T00:30:00.000+01", "2023-12-31T23:30:00.000Z"},
        // Not dates.
        IsoCase{"", nullptr}, IsoCase{"yesterday", nullptr}, IsoCase{"2024-03-05", nullptr},
        IsoCase{"2023-02-29T00:00:00", nullptr}, IsoCase{"2024-13-01T00:00:00", nullptr},
        IsoCase{"2024-03-05T24:00:00", nullptr}, IsoCase{"2024-03-05T07:08:09.", nullptr},
        IsoCase{"2024-03-05T07:08:09Zx", nullptr}, IsoCase{"24-03-05T07:08:09", nullptr},
        IsoCase{"2024-03-05T07:08:09+25:00", nullptr},
        // Years far out still fit the microsecond count, until they do not.
        IsoCase{"+294000-01-01T00:00:00.000Z", "+294000-01-01T00:00:00.000Z"},
        IsoCase{"-280000-12-31T23:59:59.999999", "-280000-12-31T23:59:59.999999"},
        IsoCase{"0000-02-29T12:00:00.000", "0000-02-29T12:00:00.000"}, IsoCase{"+295000-01-01T00:00:00Z", nullptr},
        IsoCase{"+999999-12-31T23:59:59", nullptr}, IsoCase{"-999999-01-01T00:00:00Z", nullptr}));

TEST(DateTime, ComparesInstantsAcrossLocalAndUtc) {
    // The same count built as local and as UTC compares equal either way; one microsecond more is
    // after both.
    const std::int64_t instant = 1'709'622'489'123'456;
    const DateTime local = DateTime::fromMicrosecondsSinceEpoch(instant);
    const DateTime utc = DateTime::fromMicrosecondsSinceEpoch(instant, true);
    EXPECT_EQ(local.microsecondsSinceEpoch(), instant);
    EXPECT_EQ(utc.microsecondsSinceEpoch(), instant);
    EXPECT_FALSE(local.isAfter(utc));
    EXPECT_FALSE(utc.isAfter(local));
    EXPECT_TRUE(DateTime::fromMicrosecondsSinceEpoch(instant + 1, true).isAfter(local));
    EXPECT_TRUE(local.isBefore(DateTime::fromMicrosecondsSinceEpoch(instant + 1)));
    EXPECT_EQ(utc.toIsoStdString(), "2024-03-05T07:08:09.123456Z");
    // microsecond() gives the part below the millisecond, the last three digits 456 of the count.
    EXPECT_EQ(local.microsecond(), 456);
}

TEST(DateTime, LocalTimesAroundYearZeroKeepTheirOrderAsInstants) {
    // Year numbering includes 0, so year -1 comes directly before year 0; the UTC entry is ordered
    // against local neighbours too.
    const DateTime ordered[] = {DateTime::local(-1, 12, 31, 23, 59, 59),
                                DateTime::local(0, 1, 1),
                                DateTime::local(0, 12, 31, 12),
                                DateTime::local(1, 1, 1),
                                DateTime::utc(1, 1, 3),
                                DateTime::local(1970, 1, 1)};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(ordered[i].isBefore(ordered[i + 1])) << ordered[i].toIsoStdString();
        EXPECT_FALSE(ordered[i + 1].isBefore(ordered[i])) << ordered[i].toIsoStdString();
    }
    for (const DateTime& time : ordered) {
        // UTC values are skipped because the one-argument fromMicrosecondsSinceEpoch builds a
        // local value.
        if (time.isUtc()) continue;
        EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(time.microsecondsSinceEpoch()), time) << time.toIsoStdString();
    }
}

TEST(DateTime, UniqueMicrosecondsNeverRepeat) {
    std::int64_t previous = velorin::uniqueMicrosecondsNow();
    // Calls within the same microsecond must still return a larger value each time.
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t next = velorin::uniqueMicrosecondsNow();
        ASSERT_GT(next, previous);
        previous = next;
    }
}

// Local times convert to the instant Qt gives them, in zones with summer time, half-hour changes
// and a skipped day: ordinary days through the years and every hour around each change.
TEST(DateTime, LocalTimesConvertAsQtConvertsThem) {
    // The test saves both the value of TZ and whether it was set, so it can restore or unset it
    // afterwards; tzset makes the C library reread TZ after each change.
    const QByteArray savedZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "Asia/Tehran",
                             "America/Sao_Paulo", "UTC"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        tzset();
        const auto check = [&](const QDateTime& when) {
            const QDate d = when.date();
            const QTime t = when.time();
            // The QDateTime only carries wall-clock fields; they are built as local time here,
            // with 321 microseconds added on both sides.
            const DateTime local =
                DateTime::local(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), 321);
            const std::int64_t expected = QDateTime(d, t, Qt::LocalTime).toMSecsSinceEpoch() * 1000 + 321;
            // ASSERT_EQ inside the lambda returns only from the lambda, so the loops and the TZ
            // restore below still run.
            ASSERT_EQ(local.microsecondsSinceEpoch(), expected) << local.toIsoStdString();
        };
        // Days step by 13 over about 70 years, and the time of day is day times 7919 modulo 86400
        // seconds: day 13 gives 102947 mod 86400 = 16547 s, which is 04:35:47.
        for (qint64 day = 0; day < 70 * 366; day += 13) {
            check(QDateTime(QDate(1968, 1, 1).addDays(day), QTime(0, 0).addSecs(static_cast<int>(day * 7919 % 86400)),
                            Qt::UTC));
        }
        const QTimeZone tz(zone);
        for (const QTimeZone::OffsetData& change : tz.transitions(QDateTime(QDate(1969, 6, 1), QTime(0, 0), Qt::UTC),
                                                                  QDateTime(QDate(2038, 6, 1), QTime(0, 0), Qt::UTC))) {
            // wall is the clock reading just after the change, UTC plus the new offset; 15-minute
            // steps from 26 hours before to 26 hours after give 209 checks per change, more than a
            // day on each side.
            const QDateTime wall = change.atUtc.addSecs(change.offsetFromUtc);
            for (int minutes = -26 * 60; minutes <= 26 * 60; minutes += 15) {
                QDateTime near = wall.addSecs(minutes * 60);
                near.setTimeSpec(Qt::UTC);
                check(near);
            }
        }
    }
    if (hadZone) {
        qputenv("TZ", savedZone);
    } else {
        qunsetenv("TZ");
    }
    tzset();
}

}  // namespace
