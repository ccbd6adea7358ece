/*
 * Tests the daily verse feature end to end: parsing and storing notification times, drawing a
 * verse from the bundled Bible assets, working out the coming slots in a time zone, and
 * rescheduling through the VerseNotifications singleton. The fixture puts a memory preference
 * store, fake notifications and fixture assets in a plugin registry and makes it the global one.
 * It also installs a ManualClock at 06:00 UTC on 5 March 2024. Each test either swaps the
 * singleton's picker for a scripted one or keeps the real picker over the fixture assets. The
 * destructor clears the picker, the clock and the registry so no global state leaks into the next
 * test.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <QHash>
#include <QTemporaryDir>
#include <ctime>
#include <memory>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/local_notifications.h"
#include "platform/time_zone_lookup.h"
#include "platform/memory_preference_store.h"
#include "models/json_document.h"
#include "services/clock.h"
#include "services/verse_notifications.h"
#include "services/verse_picker.h"
#include "services/verse_prefs.h"
#include "support/test_support.h"

using namespace velorin;
using velorin::test::await;

namespace {

// Builds a UTC instant, so expected slots compare as absolute times.
QDateTime utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}
// Looks a zone up by its IANA id; an id Qt does not know gives an invalid zone.
QTimeZone zone(const char* name) { return QTimeZone(QByteArray(name)); }

// The generated assets, with some paths replaced or taken away.
class FixtureAssets : public platform::AssetBundle {
public:
    QByteArray load(const QString& path) const override {
        // Counted before the lookup, so overridden and missing paths show up in loads too.
        ++loads[path];
        if (auto it = files.constFind(path); it != files.constEnd()) {
            // A default-constructed QByteArray is null, so assigning QByteArray() to a path
            // removes the file.
            if (it->isNull()) throw platform::AssetError("missing: " + path.toStdString());
            return *it;
        }
        return _real.load(path);
    }
    QHash<QString, QByteArray> files;  // a null value makes the path missing
    mutable QHash<QString, int> loads;

private:
    platform::FileAssetBundle _real{test::assetRoot()};
};

// Stores the list from each replacePending call and counts the calls. A schedule left alone can
// then be told apart from one rewritten with the same entries.
class FakeNotifications : public platform::LocalNotifications {
public:
    QCoro::Task<bool> requestPermission() override { co_return answer; }
    void replacePending(const QList<platform::ScheduledNotification>& entries) override {
        ++replaced;
        pendingEntries = entries;
    }
    QList<platform::ScheduledNotification> pending() const override { return pendingEntries; }

    bool answer = true;
    int replaced = 0;
    QList<platform::ScheduledNotification> pendingEntries;
};

// Answers with a fixed zone name, where the name "fail" makes the lookup throw. When system is set
// it defers to that real lookup, so the registered plug-in can sit over a SystemTimeZoneLookup.
class FixedZone : public platform::TimeZoneLookup {
public:
    explicit FixedZone(QString name) : name(std::move(name)) {}
    QString localTimeZone() const override {
        if (system) return system->localTimeZone();
        if (name == "fail") throw std::runtime_error("no zone");
        return name;
    }
    QString name;
    // The system's own lookup, when set.
    std::shared_ptr<platform::TimeZoneLookup> system;
};

class DailyVerseTest : public ::testing::Test {
protected:
    // An empty picker puts the singleton back on its real picker, which reads the fixture assets.
    DailyVerseTest() {
        registry.registerPlugin(platform::PluginKind::Preferences, store);
        registry.registerPlugin(platform::PluginKind::LocalNotifications, notifications);
        registry.setAssetBundle(assets);
        setPlatformRegistry(&registry);
        Clock::setInstance(&clock);
        VerseNotifications::instance().setPicker({});
    }
    // The singleton outlives the test, so its picker is cleared before the registry and clock it
    // may reach for go away.
    ~DailyVerseTest() override {
        VerseNotifications::instance().setPicker({});
        Clock::setInstance(nullptr);
        setPlatformRegistry(nullptr);
    }

    std::shared_ptr<platform::MemoryPreferenceStore> store = std::make_shared<platform::MemoryPreferenceStore>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    std::shared_ptr<FixtureAssets> assets = std::make_shared<FixtureAssets>();
    platform::PluginRegistry registry;
    // 06:00 UTC falls before the first usual slot at 07:30, so a reschedule in UTC starts today.
    ManualClock clock{utc(2024, 3, 5, 6, 0), QTimeZone::utc()};
};

// ---- preferences ----

TEST(DayTime, ParsesOnlyTwoDecimalPartsInRange) {
    const struct {
        const char* text;
        std::optional<DayTime> expected;
    } cases[] = {
        {"7:30", DayTime{7, 30}},  {"9:5", DayTime{9, 5}}, {"0:0", DayTime{0, 0}},  {"23:59", DayTime{23, 59}},
        {"24:00", std::nullopt},   {"7:60", std::nullopt}, {"-1:30", std::nullopt}, {"8:x", std::nullopt},
        {"7:30:00", std::nullopt}, {"730", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DayTime::parse(c.text), c.expected) << c.text;
    EXPECT_EQ(DayTime({9, 5}).toStored(), "9:5");
    EXPECT_EQ(DayTime({9, 5}).toDisplay(), "09:05");
}

// With nothing stored, preferences default to enabled, usual times, no custom times and no
// permission asked.
TEST_F(DailyVerseTest, PreferencesLoadWithDefaultsAndDropBadTimes) {
    VerseNotificationPrefs first = loadVersePrefs();
    EXPECT_TRUE(first.enabled);
    EXPECT_FALSE(first.customTimes);
    EXPECT_FALSE(first.permissionAsked);
    EXPECT_EQ(first.times, usualVerseTimes());

    // Bad entries are dropped one by one: "25:00", "8:x" and "1:2:3" go, "7:30" and "9:5" stay in
    // their order.
    store->setStringList(versePrefKeys::times, {"7:30", "25:00", "8:x", "9:5", "1:2:3"});
    EXPECT_EQ(loadVersePrefs().times, (QList<DayTime>{{7, 30}, {9, 5}}));

    // Own times that were all removed load as the usual times, still marked as own.
    store->setStringList(versePrefKeys::times, {});
    store->setBool(versePrefKeys::custom, true);
    const VerseNotificationPrefs emptied = loadVersePrefs();
    EXPECT_TRUE(emptied.customTimes);
    EXPECT_EQ(emptied.activeTimes(), usualVerseTimes());
}

TEST_F(DailyVerseTest, PreferencesRoundTripAndActiveTimesFollowTheFlag) {
    // copyWith changes only the fields given. The repeated 9:5 is saved and loaded as it is, not
    // merged.
    VerseNotificationPrefs prefs = loadVersePrefs().copyWith({.customTimes = true,
                                                              .enabled = false,
                                                              .permissionAsked = true,
                                                              .times = QList<DayTime>{{9, 5}, {9, 5}, {21, 0}}});
    saveVersePrefs(prefs);
    EXPECT_EQ(store->getStringList(versePrefKeys::times), (QStringList{"9:5", "9:5", "21:0"}));
    EXPECT_EQ(loadVersePrefs(), prefs);
    EXPECT_EQ(prefs.activeTimes(), (QList<DayTime>{{9, 5}, {9, 5}, {21, 0}}));
    // Back to the usual times: the own ones are kept but not used.
    const VerseNotificationPrefs usual = prefs.copyWith({.customTimes = false});
    EXPECT_EQ(usual.times, prefs.times);
    EXPECT_EQ(usual.activeTimes(), usualVerseTimes());
    // An empty copyWith leaves every field as it was.
    EXPECT_EQ(prefs.copyWith({}), prefs);
}

// ---- picking ----

TEST(VersePicker, BookFollowsTheWeightTable) {
    const struct {
        int draw;
        const char* book;
    } cases[] = {{0, "psa"},  {49, "psa"}, {50, "pro"},  {79, "pro"},
                 {80, "isa"}, {94, "rom"}, {100, "1jn"}, {101, "1th"}};
    // The draw function ignores the bound it is given and returns the case's number.
    for (const auto& c : cases) EXPECT_EQ(pickEncouragingBook([&](int) { return c.draw; }), c.book) << c.draw;
}

// Every draw is 0, giving book psa, chapter 1, and the first verse that has text. Verse "1" has no
// segments, so the pick is verse "2-3"; verse numbers are strings so ranges stay whole.
TEST_F(DailyVerseTest, MongolianPickTakesAVerseWithTextAndTheShortName) {
    // Draws: book (0 -> psa), chapter (0 -> 1), verse among those with text.
    assets->files["assets/bible/psa/1.json"] =
        R"({"number":1,"verses":[{"number":"1","segments":[]},{"number":"2-3","segments":[{"type":"text","text":"Бадрах"}]}]})";
    const auto verse = await(pickDailyVerse([](int) { return 0; }, "qtz"));
    ASSERT_TRUE(verse);
    EXPECT_EQ(verse->translation, "qtz");
    EXPECT_EQ(verse->book, "psa");
    EXPECT_EQ(verse->chapter, 1);
    EXPECT_EQ(verse->number, "2-3");
    EXPECT_EQ(verse->text, "Бадрах");
    EXPECT_NE(verse->bookName, "psa");  // the index names it
    EXPECT_EQ(DailyVerse::fromPayload(verse->toPayload())->number, "2-3");
}

// The draws are consumed in order. 0 and 0 give psa 1, which has no text, so the pick tries again.
// 50, 0 and 0 then give pro chapter 1 and its only verse, 7. The missing index leaves the book id
// as the name.
TEST_F(DailyVerseTest, EmptyOrMissingChaptersMoveOnAndMalformedOnesFail) {
    // psa 1 has no text: the next try draws pro (50) chapter 1.
    assets->files["assets/bible/psa/1.json"] = R"({"number":1,"verses":[{"number":"1","segments":[]}]})";
    assets->files["assets/bible/pro/1.json"] =
        R"({"number":1,"verses":[{"number":"7","segments":[{"type":"text","text":"Мэргэн"}]}]})";
    assets->files["assets/bible/index.json"] = QByteArray();  // the name falls back to the id
    QList<int> draws{0, 0, 50, 0, 0};
    auto sequence = [&](int) { return draws.isEmpty() ? 0 : draws.takeFirst(); };
    const auto verse = await(pickDailyVerse(sequence, "qtz"));
    ASSERT_TRUE(verse);
    EXPECT_EQ(verse->book, "pro");
    EXPECT_EQ(verse->bookName, "pro");
    EXPECT_EQ(verse->number, "7");

    // With every draw 0, each try lands on the missing psa 1 again, and the pick gives up with no
    // verse instead of throwing.
    assets->files["assets/bible/psa/1.json"] = QByteArray();
    EXPECT_FALSE(await(pickDailyVerse([](int) { return 0; }, "qtz")));

    // A chapter that is cut short is a format error and throws, unlike a missing file.
    assets->files["assets/bible/psa/1.json"] = "{\"number\":1,\"verses\":[";
    EXPECT_THROW(await(pickDailyVerse([](int) { return 0; }, "qtz")), BibleFormatError);
}

// The English translation comes from one bundle, and its book name comes from the catalog entry,
// not the upper-cased code.
TEST_F(DailyVerseTest, EnglishPickUsesTheBundleAndItsCatalogName) {
    const auto verse = await(pickDailyVerse([](int) { return 0; }, "bsb"));
    ASSERT_TRUE(verse);
    EXPECT_EQ(verse->translation, "bsb");
    EXPECT_EQ(verse->book, "psa");
    EXPECT_EQ(verse->number, "1");
    EXPECT_FALSE(verse->text.isEmpty());
    EXPECT_NE(verse->bookName, "PSA");

    // Another asset bundle: no catalog entry gives the code, no bundle gives none.
    auto other = std::make_shared<FixtureAssets>();
    other->files["assets/bible/web/catalog_entry.json"] = QByteArray();
    registry.setAssetBundle(other);
    const auto web = await(pickDailyVerse([](int) { return 0; }, "web"));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->bookName, "PSA");
    // With both the compressed and the plain kjv bundle missing there is nothing to read, so the
    // pick yields no verse.
    other->files["assets/bible/kjv/kjv.json.gz"] = QByteArray();
    other->files["assets/bible/kjv/kjv.json"] = QByteArray();
    EXPECT_FALSE(await(pickDailyVerse([](int) { return 0; }, "kjv")));
}

TEST_F(DailyVerseTest, EachEnglishBundleIsDecodedOnceForManyPicks) {
    // Nobody else holds the bundle between picks, so only the picker's own cache keeps it.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(await(pickDailyVerse([i](int bound) { return i % bound; }, "bsb")));
    EXPECT_EQ(assets->loads.value("assets/bible/bsb/bsb.json.gz"), 1);
    EXPECT_EQ(assets->loads.value("assets/bible/bsb/catalog_entry.json"), 1);
}

// ---- got ----

TEST(UpcomingSlots, EachSlotIsTheLocalTimeOnItsOwnDay) {
    const struct {
        const char* name;
        QTimeZone zone;
        QDateTime now;
        QList<DayTime> times;
        QDateTime first;
        QDateTime last;
        qsizetype count;
    } cases[] = {
        {"before the first slot", QTimeZone::utc(), utc(2024, 3, 5, 6, 0), usualVerseTimes(), utc(2024, 3, 5, 7, 30),
         utc(2024, 3, 11, 19, 30), 21},
        {"at a slot: the next is tomorrow",
         QTimeZone::utc(),
         utc(2024, 3, 5, 7, 30),
         {{7, 30}},
         utc(2024, 3, 6, 7, 30),
         utc(2024, 3, 12, 7, 30),
         7},
        {"just after a slot",
         QTimeZone::utc(),
         utc(2024, 3, 5, 7, 31),
         {{7, 30}, {7, 31}, {7, 32}},
         utc(2024, 3, 5, 7, 32),
         utc(2024, 3, 12, 7, 31),
         21},
        {"Ulaanbaatar is UTC+8",
         zone("Asia/Ulaanbaatar"),
         utc(2024, 3, 5, 0, 0),
         {{7, 30}},
         utc(2024, 3, 5, 23, 30),
         utc(2024, 3, 11, 23, 30),
         7},
        {"Seoul's date is already tomorrow",
         zone("Asia/Seoul"),
         utc(2024, 3, 5, 20, 0),
         {{19, 30}},
         utc(2024, 3, 6, 10, 30),
         utc(2024, 3, 12, 10, 30),
         7},
        // New York springs forward on 10 March 2024: 7:30 stays 7:30 on the wall clock.
        {"across spring forward",
         zone("America/New_York"),
         utc(2024, 3, 7, 0, 0),
         {{7, 30}},
         utc(2024, 3, 7, 12, 30),
         utc(2024, 3, 13, 11, 30),
         7},
        {"across fall back",
         zone("America/New_York"),
         utc(2024, 11, 1, 0, 0),
         {{7, 30}},
         utc(2024, 11, 1, 11, 30),
         utc(2024, 11, 7, 12, 30),
         7},
        {"invalid times are skipped",
         QTimeZone::utc(),
         utc(2024, 3, 5, 6, 0),
         {{24, 0}, {7, 60}},
         QDateTime(),
         QDateTime(),
         0},
    };
    // Spring forward: before 10 March New York is UTC-5, so 07:30 is 12:30 UTC; from then on it is
    // UTC-4, so 11:30 UTC. Fall back goes the other way.
    for (const auto& c : cases) {
        const QList<QDateTime> got = upcomingSlots(c.zone, c.now, c.times);
        ASSERT_EQ(got.size(), c.count) << c.name;
        if (!c.count) continue;
        EXPECT_EQ(got.first(), c.first) << c.name;
        EXPECT_EQ(got.last(), c.last) << c.name;
        // Slots from different times interleave, yet the list comes back in time order.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.name;
    }
}

// Times that fall in a DST gap or overlap resolve to one instant per day. The following day is
// back to the plain offset.
TEST(UpcomingSlots, SkippedAndRepeatedWallTimes) {
    const QTimeZone ny = zone("America/New_York");
    // 2:30 does not exist on 10 March: the slot is 3:00 EDT, the first instant after the gap.
    const auto spring = upcomingSlots(ny, utc(2024, 3, 9, 12, 0), {{2, 30}});
    EXPECT_EQ(spring[0], utc(2024, 3, 10, 7, 0));
    EXPECT_EQ(spring[1], utc(2024, 3, 11, 6, 30));
    // 1:30 happens twice on 3 November: the first one (EDT) is taken.
    const auto fall = upcomingSlots(ny, utc(2024, 11, 2, 12, 0), {{1, 30}});
    EXPECT_EQ(fall[0], utc(2024, 11, 3, 5, 30));
    EXPECT_EQ(fall[1], utc(2024, 11, 4, 6, 30));
}

// ---- rescheduling ----

TEST_F(DailyVerseTest, RescheduleWritesNumberedVersesInTheLanguagesZone) {
    int picks = 0;
    VerseNotifications::instance().setPicker([&](QString translation) -> QCoro::Task<std::optional<DailyVerse>> {
        ++picks;
        co_return DailyVerse{translation, "psa", "Psalms", 23, QString::number(picks), "The Lord is my shepherd"};
    });
    // English uses the device zone (UTC here) and bsb. Mongolian uses Ulaanbaatar with qtz, and
    // Korean uses Seoul with bsb. Own times use the device zone, even in Mongolian; with no times
    // stored, they are the usual ones.
    const struct {
        UiLanguage language;
        bool custom;
        QDateTime firstSlot;
        const char* translation;
    } cases[] = {
        // Now is 06:00 UTC on 5 March; the device is in UTC.
        {UiLanguage::en, false, utc(2024, 3, 5, 7, 30), "bsb"},
        {UiLanguage::mn, false, utc(2024, 3, 5, 11, 30), "qtz"},  // 19:30 in Ulaanbaatar
        {UiLanguage::ko, false, utc(2024, 3, 5, 10, 30), "bsb"},  // 19:30 in Seoul
        {UiLanguage::mn, true, utc(2024, 3, 5, 7, 30), "qtz"},    // own times: the device's zone
    };
    for (const auto& c : cases) {
        store->setBool(versePrefKeys::custom, c.custom);
        picks = 0;
        await(VerseNotifications::instance().reschedule(c.language));
        const auto& entries = notifications->pendingEntries;
        ASSERT_EQ(entries.size(), 21);
        EXPECT_EQ(entries.first().atMs, c.firstSlot.toMSecsSinceEpoch()) << int(c.language);
        for (int i = 0; i < entries.size(); ++i) {
            // Ids are 4100 plus the slot's index, one after another.
            EXPECT_EQ(entries[i].id, 4100 + i);
            if (i) {
                EXPECT_LT(entries[i - 1].atMs, entries[i].atMs);
            }
        }
        // The title is built from the book name, chapter and verse number of the pick.
        EXPECT_EQ(entries.first().title, "Psalms 23:1");
        EXPECT_EQ(entries.first().body, "The Lord is my shepherd");
        const auto back = DailyVerse::fromPayload(entries.first().payload);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->translation, c.translation);
        EXPECT_EQ(back->chapter, 23);
        EXPECT_EQ(back->number, "1");
    }
}

// The plug-in is registered once, and only its name changes from case to case.
TEST_F(DailyVerseTest, TheDeviceZoneComesFromTheTimeZonePlugin) {
    VerseNotifications::instance().setPicker([](QString t) -> QCoro::Task<std::optional<DailyVerse>> {
        co_return DailyVerse{t, "psa", "Psalms", 1, "1", "x"};
    });
    // The clock's zone is UTC throughout: only the plug-in names the device's zone.
    auto zone = std::make_shared<FixedZone>("America/New_York");
    registry.registerPlugin(platform::PluginKind::TimeZone, zone);
    const struct {
        const char* plugin;
        QDateTime firstSlot;
    } cases[] = {
        {"America/New_York", utc(2024, 3, 5, 12, 30)},  // 07:30 in New York
        {"", utc(2024, 3, 5, 7, 30)},                   // an empty name: UTC
        {"fail", utc(2024, 3, 5, 7, 30)},               // a failing lookup: UTC
        {"Nowhere/Else", utc(2024, 3, 5, 7, 30)},       // a zone the database lacks: UTC
    };
    for (const auto& c : cases) {
        zone->name = c.plugin;
        // deviceTimeZone passes on any non-empty name it gets, even "Nowhere/Else", and gives
        // "UTC" for an empty name or a failing lookup. The schedule still falls back to UTC for a
        // zone the database lacks.
        EXPECT_EQ(deviceTimeZone(), *c.plugin && QString(c.plugin) != "fail" ? QString(c.plugin) : "UTC") << c.plugin;
        await(VerseNotifications::instance().reschedule(UiLanguage::en));
        ASSERT_EQ(notifications->pendingEntries.size(), 21) << c.plugin;
        EXPECT_EQ(notifications->pendingEntries.first().atMs, c.firstSlot.toMSecsSinceEpoch()) << c.plugin;
    }
    // The system's own plug-in with an alias that Qt does not list: 12:30 in Kyiv, not in UTC.
    QTemporaryDir etc;
    // The empty etc directory gives no zone file, so the ":Europe/Kiev" TZ value is what names the
    // zone. 06:00 UTC is 08:00 there, past 07:30, so the first slot is 12:30 local, 10:30 UTC.
    zone->system = std::make_shared<platform::SystemTimeZoneLookup>(etc.path(), QStringLiteral(":Europe/Kiev"));
    EXPECT_EQ(deviceTimeZone(), "Europe/Kiev");
    await(VerseNotifications::instance().reschedule(UiLanguage::en));
    ASSERT_EQ(notifications->pendingEntries.size(), 21);
    EXPECT_EQ(notifications->pendingEntries.first().atMs, utc(2024, 3, 5, 10, 30).toMSecsSinceEpoch());
}

// The system's clock with a fixed "now": its zone is whatever the process's TZ makes of it.
class SystemZoneClock : public Clock {
public:
    explicit SystemZoneClock(QDateTime at) : _micros(at.toMSecsSinceEpoch() * 1000) {}
    std::int64_t nowMicros() const override { return _micros; }

private:
    std::int64_t _micros;
};

// Sets TZ for the process for the life of the object.
class ScopedTz {
public:
    // Remembers whether TZ was set at all, so the destructor can unset it again instead of leaving
    // it empty. tzset makes the C library re-read TZ both times.
    explicit ScopedTz(const QByteArray& value) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
        qputenv("TZ", value);
        tzset();
    }
    ~ScopedTz() {
        if (_had)
            qputenv("TZ", _old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _had;
    QByteArray _old;
};

// Each case gives the process TZ and the lookup the same string, over an etc directory with no
// zone files. Any string that does not name a zone in the database falls back to UTC. The path
// into zoneinfo names Tokyo: 06:00 UTC is 15:00 there, so 19:30 local is 10:30 UTC.
TEST_F(DailyVerseTest, AnUnreadableDeviceZoneStillSchedulesEverySlot) {
    VerseNotifications::instance().setPicker([](QString t) -> QCoro::Task<std::optional<DailyVerse>> {
        co_return DailyVerse{t, "psa", "Psalms", 1, "1", "x"};
    });
    SystemZoneClock systemClock(utc(2024, 3, 5, 6, 0));
    Clock::setInstance(&systemClock);
    QTemporaryDir etc;  // a container: neither /etc/timezone nor /etc/localtime
    auto lookup = std::make_shared<FixedZone>(QString());
    registry.registerPlugin(platform::PluginKind::TimeZone, lookup);
    const struct {
        const char* tz;
        QDateTime firstSlot;
    } cases[] = {
        {"Bogus/Name", utc(2024, 3, 5, 7, 30)},                       // unknown: UTC
        {"../../etc/passwd", utc(2024, 3, 5, 7, 30)},                 // outside the database: UTC
        {"/etc/passwd", utc(2024, 3, 5, 7, 30)},                      // an absolute path outside it: UTC
        {"/usr/share/zoneinfo/Asia/Tokyo", utc(2024, 3, 5, 10, 30)},  // 19:30 in Tokyo
        {"", utc(2024, 3, 5, 7, 30)},                                 // nothing named: UTC
    };
    for (const auto& c : cases) {
        const ScopedTz tz(c.tz);
        lookup->system = std::make_shared<platform::SystemTimeZoneLookup>(etc.path(), QString::fromUtf8(c.tz));
        // A stale entry is put in first, so each case must replace the schedule with a full 21
        // entries.
        notifications->pendingEntries = {{4100, utc(2024, 3, 5, 12, 0).toMSecsSinceEpoch(), "old", "old", "bsb|psa|1|1"}};
        EXPECT_TRUE(Clock::instance().now().isValid()) << c.tz;
        await(VerseNotifications::instance().reschedule(UiLanguage::en));
        ASSERT_EQ(notifications->pendingEntries.size(), 21) << c.tz;
        EXPECT_EQ(notifications->pendingEntries.first().atMs, c.firstSlot.toMSecsSinceEpoch()) << c.tz;
    }

    // A zone without a name still has the clock's hours: a rule in TZ, and /etc/localtime copied
    // from Tokyo instead of linked (the C library reads the copy as it reads /etc/localtime when
    // TZ is not set). 07:30 on the clock is 22:30 UTC the day before.
    QTemporaryDir copied;
    const QString localtime = copied.filePath(QStringLiteral("localtime"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Asia/Tokyo"), localtime));
    const struct {
        QByteArray processTz;  // what the C library reads
        QString etcDir;
        QString seenTz;        // what the lookup sees
    } unnamed[] = {
        {"JST-9", etc.path(), QStringLiteral("JST-9")},
        {":" + localtime.toUtf8(), copied.path(), QString()},
    };
    for (const auto& c : unnamed) {
        const ScopedTz tz(c.processTz);
        // In the second case the lookup sees no name at all, so the hours can come only from the C
        // library's reading of the copied file.
        lookup->system = std::make_shared<platform::SystemTimeZoneLookup>(c.etcDir, c.seenTz);
        await(VerseNotifications::instance().reschedule(UiLanguage::en));
        const auto& entries = notifications->pendingEntries;
        ASSERT_EQ(entries.size(), 21) << c.processTz.constData();
        // 19:30 today, then 07:30 tomorrow on the clock.
        EXPECT_EQ(entries[0].atMs, utc(2024, 3, 5, 10, 30).toMSecsSinceEpoch()) << c.processTz.constData();
        EXPECT_EQ(entries[1].atMs, utc(2024, 3, 5, 22, 30).toMSecsSinceEpoch()) << c.processTz.constData();
    }
    // Put back before systemClock goes out of scope, so the global clock never points at a
    // destroyed object.
    Clock::setInstance(&clock);
}

// The second pick yields nothing, so its slot is dropped. Ids still follow slot positions: the
// entry after the first is 4102, and 4101 stays unused.
TEST_F(DailyVerseTest, SkippedPicksKeepTheirIdsUnused) {
    int picks = 0;
    VerseNotifications::instance().setPicker([&](QString t) -> QCoro::Task<std::optional<DailyVerse>> {
        if (++picks == 2) co_return std::nullopt;
        co_return DailyVerse{t, "psa", "Psalms", 1, "1", "x"};
    });
    await(VerseNotifications::instance().reschedule(UiLanguage::en));
    ASSERT_EQ(notifications->pendingEntries.size(), 20);
    EXPECT_EQ(notifications->pendingEntries[1].id, 4102);
}

// A picker that throws ends the run before replacePending, so the old schedule stays and replaced
// stays 0.
TEST_F(DailyVerseTest, OffCancelsAndAFailingPickKeepsTheOldSchedule) {
    notifications->pendingEntries = {{4100, 1, "old", "old", "bsb|psa|1|1"}};
    const auto old = notifications->pendingEntries;
    VerseNotifications::instance().setPicker([](QString) -> QCoro::Task<std::optional<DailyVerse>> {
        throw BibleFormatError("bad chapter");
        co_return std::nullopt;
    });
    await(VerseNotifications::instance().reschedule(UiLanguage::en));
    EXPECT_EQ(notifications->pendingEntries, old);
    EXPECT_EQ(notifications->replaced, 0);

    // With the real picker and a malformed chapter file the same holds.
    VerseNotifications::instance().setPicker({});
    // Every Psalms chapter is malformed, so a real pick that lands in Psalms throws
    // BibleFormatError.
    assets->files["assets/bible/psa/1.json"] = "not json";
    for (int chapter = 2; chapter <= 150; ++chapter)
        assets->files[QStringLiteral("assets/bible/psa/%1.json").arg(chapter)] = "not json";
    await(VerseNotifications::instance().reschedule(UiLanguage::mn));
    EXPECT_EQ(notifications->pendingEntries, old);

    // Turned off, the run replaces the schedule with an empty list, cancelling every pending
    // entry.
    store->setBool(versePrefKeys::enabled, false);
    await(VerseNotifications::instance().reschedule(UiLanguage::en));
    EXPECT_TRUE(notifications->pendingEntries.isEmpty());
}

// Each pick moves the clock 30 minutes, so 21 picks move now from 06:00 to 16:30. Slots that fell
// behind are dropped, yet the last id is still 4120, as ids count all 21 computed slots.
TEST_F(DailyVerseTest, SlotsPassedWhilePickingAreLeftOut) {
    VerseNotifications::instance().setPicker([this](QString t) -> QCoro::Task<std::optional<DailyVerse>> {
        clock.advance(std::chrono::minutes(30));  // 21 picks move now past today's three got
        co_return DailyVerse{t, "psa", "Psalms", 1, "1", "x"};
    });
    await(VerseNotifications::instance().reschedule(UiLanguage::en));
    const auto& entries = notifications->pendingEntries;
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_GT(entries.first().atMs, clock.nowMicros() / 1000);
    EXPECT_EQ(entries.last().id, 4120);
}

// The picker waits 1 ms on the manual clock, so each loop step of 1 ms lets the running reschedule
// go on. The loop ends once two schedules have been written.
TEST_F(DailyVerseTest, RunsOneAtATimeWithOneMoreAfterAChange) {
    int picks = 0;
    VerseNotifications::instance().setPicker([&](QString t) -> QCoro::Task<std::optional<DailyVerse>> {
        ++picks;
        co_await sleepFor(std::chrono::milliseconds(1));
        co_return DailyVerse{t, "psa", "Psalms", 1, "1", "x"};
    });
    const int before = VerseNotifications::instance().runCount();
    auto first = VerseNotifications::instance().reschedule(UiLanguage::en);
    // Asked for while the first run is busy, the second and third calls fold into one more run, so
    // two runs happen in all.
    auto second = VerseNotifications::instance().reschedule(UiLanguage::mn);
    auto third = VerseNotifications::instance().reschedule(UiLanguage::mn);
    for (int step = 0; step < 1000 && notifications->replaced < 2; ++step) clock.advance(std::chrono::milliseconds(1));
    await(std::move(third));
    EXPECT_EQ(VerseNotifications::instance().runCount() - before, 2);
    EXPECT_EQ(notifications->replaced, 2);
    // The last run used the last language asked for.
    EXPECT_TRUE(notifications->pendingEntries.first().payload.startsWith("qtz|"));
}

}  // namespace
