#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "platform/time_zone_lookup.h"

namespace {

// Each source in turn: TZ wins, then /etc/timezone, then the /etc/localtime link; names the
// machine does not know fall through to the next source instead of reaching the scheduler.
TEST(SystemTimeZoneLookup, ReadsTheFirstKnownSource) {
    struct Case {
        const char* name;
        QString tz;
        QByteArray timezoneFile;  // absent when null
        QString localtimeLink;    // absent when empty
        QString expected;         // empty: throws
    };
    const std::vector<Case> cases{
        {"TZ with colon", ":Europe/Berlin", "America/New_York\n", {}, "Europe/Berlin"},
        {"TZ as a zoneinfo path", "/usr/share/zoneinfo/Asia/Tokyo", {}, {}, "Asia/Tokyo"},
        {"bad TZ, timezone file", "Not/AZone", "Asia/Ulaanbaatar\n", {}, "Asia/Ulaanbaatar"},
        {"bad file, posix link", {}, "garbage", "/usr/share/zoneinfo/posix/Asia/Seoul", "Asia/Seoul"},
        {"relative link", {}, {}, "../usr/share/zoneinfo/America/Chicago", "America/Chicago"},
        {"nothing usable", "Mars/Olympus", "", "/nowhere/UTC", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir etc;
        if (!c.timezoneFile.isNull()) {
            QFile f(etc.filePath("timezone"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.timezoneFile);
        }
        if (!c.localtimeLink.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.localtimeLink, etc.filePath("localtime")));
        }
        velorin::platform::SystemTimeZoneLookup lookup(etc.path(), c.tz);
        if (c.expected.isEmpty()) {
            EXPECT_THROW(lookup.localTimeZone(), std::runtime_error);
        } else {
            EXPECT_EQ(lookup.localTimeZone(), c.expected);
        }
    }
}

}  // namespace
