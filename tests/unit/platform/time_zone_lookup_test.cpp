#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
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

// Every name the zone database can load is the device's zone, from each source and with or
// without the colon of TZ: canonical names, aliases and legacy names that Qt does not list.
// Unknown names, rules that are not names and names that climb out of the zone folder are refused.
TEST(SystemTimeZoneLookup, TakesEveryNameTheZoneDatabaseLoads) {
    struct Case {
        const char* kind;
        QString name;
        bool accepted;
        // The file system resolves a link's "..": what a link to the name gives, when it differs.
        const char* viaLink = nullptr;
    };
    const std::vector<Case> cases{
        {"canonical", "Europe/Berlin", true},
        {"canonical", "Asia/Ulaanbaatar", true},
        {"canonical, three parts", "America/Argentina/Buenos_Aires", true},
        {"canonical, plain", "UTC", true},
        {"alias", "Etc/UTC", true},
        {"alias", "Europe/Kiev", true},
        {"alias", "Asia/Calcutta", true},
        {"alias with a sign", "Etc/GMT+5", true},
        {"legacy", "US/Eastern", true},
        {"legacy", "Japan", true},
        {"legacy rule zone", "EST5EDT", true},
        {"unknown", "Mars/Olympus", false},
        {"a rule, not a name", "JST-9", false},
        {"a Qt offset id", "UTC+05:00", false},
        {"climbs out and back", "Asia/../Asia/Tokyo", false, "Asia/Tokyo"},
        {"climbs out", "../zoneinfo/Asia/Tokyo", false, "Asia/Tokyo"},
        {"climbs out to a file", "../../../etc/passwd", false},
        {"a folder", "Europe", false},
        {"the zone list", "zone.tab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + std::string(": ") + c.name.toStdString());
        // This machine's zone database may lack a legacy name; a refusal then says nothing.
        if (c.accepted && !QFileInfo::exists("/usr/share/zoneinfo/" + c.name)) continue;
        // From TZ with and without the colon, from /etc/timezone and from the /etc/localtime link.
        QTemporaryDir empty;
        QTemporaryDir withFile;
        {
            QFile f(withFile.filePath("timezone"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.name.toUtf8() + "\n");
        }
        QTemporaryDir withLink;
        ASSERT_TRUE(QFile::link("/usr/share/zoneinfo/" + c.name, withLink.filePath("localtime")));
        const struct {
            const char* source;
            QString tz;
            QString etcDir;
        } sources[] = {{"TZ", c.name, empty.path()},
                       {"TZ with colon", ":" + c.name, empty.path()},
                       {"/etc/timezone", {}, withFile.path()},
                       {"/etc/localtime", {}, withLink.path()}};
        for (const auto& source : sources) {
            SCOPED_TRACE(source.source);
            velorin::platform::SystemTimeZoneLookup lookup(source.etcDir, source.tz);
            if (c.viaLink && source.tz.isEmpty() && source.etcDir == withLink.path()) {
                EXPECT_EQ(lookup.localTimeZone(), c.viaLink);
            } else if (c.accepted) {
                EXPECT_EQ(lookup.localTimeZone(), c.name);
            } else {
                EXPECT_THROW(lookup.localTimeZone(), std::runtime_error);
            }
        }
    }
}

}  // namespace
