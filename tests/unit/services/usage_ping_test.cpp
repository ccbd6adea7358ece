/*
 * Tests the usage ping, which posts a usage document per period (install, day, week, month) to a
 * REST document endpoint and remembers each period's last sent key in preferences. Period keys
 * come from the clock shifted to UTC+8. Each request's documentId begins with the period letter,
 * which the fake transport uses to choose a status or a network failure. The fixture installs a
 * manual clock, an in-memory preference store and the fake transport before any call to record,
 * and clears the clock instance on teardown.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "platform/cloud_error.h"
#include "platform/http_transport.h"
#include "platform/memory_preference_store.h"
#include "services/clock.h"
#include "services/usage_ping.h"
#include "support/test_support.h"
#include "unit/services/cloud/log_capture.h"

using namespace velorin;
using namespace std::chrono_literals;

namespace {

// Builds a UTC instant to the minute, so each case reads as wall time before the UTC+8 shift.
QDateTime utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// 16:30 UTC on Sunday 8 March 2026 is 00:30 Monday in UTC+8, so both the day and the week become
// 2026-03-09. Weeks are keyed by their Monday. The last two cases cross a year end (Dec 31 16:00
// UTC is Jan 1 in UTC+8) and a leap day.
TEST(UsageKeys, DayWeekAndMonthInUtcPlus8) {
    const struct {
        QDateTime now;
        const char* day;
        const char* week;
        const char* month;
    } cases[] = {
        {utc(2026, 3, 8, 16, 30), "2026-03-09", "2026-03-09", "2026-03"},  // Monday already in UTC+8
        {utc(2026, 3, 8, 15, 59), "2026-03-08", "2026-03-02", "2026-03"},  // still Sunday
        {utc(2026, 12, 31, 16, 0), "2027-01-01", "2026-12-28", "2027-01"},
        {utc(2024, 2, 28, 16, 0), "2024-02-29", "2024-02-26", "2024-02"},
    };
    for (const auto& c : cases) {
        // usageLocal takes microseconds since the epoch, hence the factor of 1000 on milliseconds.
        const QDate date = usageLocal(c.now.toMSecsSinceEpoch() * 1000);
        EXPECT_EQ(usageDayKey(date), c.day);
        EXPECT_EQ(usageWeekKey(date), c.week);
        EXPECT_EQ(usageMonthKey(date), c.month);
    }
    // An install id must be a lowercase hyphenated UUID with nothing after it. Uppercase letters
    // or a trailing newline are rejected.
    EXPECT_TRUE(isInstallId("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(isInstallId("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_FALSE(isInstallId("0f8fad5b-d9cb-469f-a165-70867728950e\n"));
}

// Answers each request with the status given for its period letter; 0 is a network failure.
class UsageFakeTransport : public platform::HttpTransport {
public:
    // Maps a period letter to the HTTP status to answer; letters not listed get 200.
    QMap<QString, int> statusByPeriod;
    QList<platform::HttpRequest> requests;
    // When set, each send waits this long before answering, so overlapping record calls can be
    // staged.
    std::optional<std::chrono::milliseconds> delay;

    QCoro::Task<platform::HttpResponse> send(platform::HttpRequest request, std::chrono::milliseconds) override {
        requests.append(request);
        if (delay) co_await sleepFor(*delay);
        const QString id = QUrlQuery(request.url).queryItemValue("documentId");
        // The first character of documentId is the period letter, e.g. "i" from i_2026-03-08_<id>.
        const int status = statusByPeriod.value(id.left(1), 200);
        // Status 0 models an unreachable network: the send throws instead of answering.
        if (status == 0) throw platform::CloudError("network", "unreachable");
        co_return platform::HttpResponse{status, {}};
    }
    // Returns the period letters of all recorded requests, in send order.
    QStringList periods() const {
        QStringList letters;
        for (const auto& r : requests) letters.append(QUrlQuery(r.url).queryItemValue("documentId").left(1));
        return letters;
    }
};

class UsagePingTest : public ::testing::Test {
protected:
    UsagePingTest() {
        // The clock must be installed before record runs because period keys come from the current
        // time. 15:00 UTC on 8 March is 23:00 that Sunday in UTC+8.
        Clock::setInstance(&clock);
        ping.setTransport(transport);
        ping.setPreferences(&prefs);
        ping.setEndpoint(UsageEndpoint{QUrl("http://127.0.0.1:8080"), "demo-velorin"});
    }
    ~UsagePingTest() override { Clock::setInstance(nullptr); }

    ManualClock clock{utc(2026, 3, 8, 15, 0)};
    platform::MemoryPreferenceStore prefs;
    std::shared_ptr<UsageFakeTransport> transport = std::make_shared<UsageFakeTransport>();
    UsagePing ping;
};

// A first run sends install, day, week and month in that order, generates and stores an install
// id, and stores each period's key. A repeat call on the same day sends nothing, and only the
// changed periods go later.
TEST_F(UsagePingTest, FirstRunSendsEveryPeriodOnceThenOnlyWhatChanged) {
    test::await(ping.record(true));
    ASSERT_EQ(transport->periods(), (QStringList{"i", "d", "w", "m"}));
    const QString installId = *prefs.getString("usage_install_id");
    EXPECT_TRUE(isInstallId(installId));

    // The body carries typed field values for period, key, platform, version and signedIn. The
    // install id appears only in the document id, appended after the period and date.
    const platform::HttpRequest& first = transport->requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(
        first.url.toString(QUrl::FullyDecoded),
        "http://127.0.0.1:8080/v1/projects/demo-velorin/databases/(default)/documents/usage?documentId=i_2026-03-08_" +
            installId);
    EXPECT_EQ(first.headers, (QList<QPair<QByteArray, QByteArray>>{{"Content-Type", "application/json"}}));
    EXPECT_EQ(
        first.body.toStdString(),
        R"({"fields":{"period":{"stringValue":"i"},"key":{"stringValue":"2026-03-08"},)"
        R"("platform":{"stringValue":"macos"},"version":{"stringValue":"1.0.3"},"signedIn":{"booleanValue":true}}})");
    EXPECT_EQ(prefs.getString("usage_sent_i"), "2026-03-08");
    // The week key is that week's Monday, 2026-03-02, not the current day.
    EXPECT_EQ(prefs.getString("usage_sent_w"), "2026-03-02");

    test::await(ping.record(false));
    EXPECT_EQ(transport->requests.size(), 4) << "the same day sends nothing";

    // 15:00 plus two hours is 17:00 UTC, which is 01:00 on 9 March in UTC+8, so the day and week
    // keys change while 2026-03 stays.
    clock.advance(2h);  // Monday in UTC+8: a new day and week, the same month
    test::await(ping.record(false));
    EXPECT_EQ(transport->periods().mid(4), (QStringList{"d", "w"}));
    EXPECT_EQ(*prefs.getString("usage_install_id"), installId);
}

// A 403 leaves that period unstored so it is sent again on a later run, and the other periods
// still go. A 409 counts as already sent. A thrown network error stops the run right after the
// failing request and logs one skip line.
TEST_F(UsagePingTest, RefusalsAndFailures) {
    const struct {
        const char* name;
        QMap<QString, int> statuses;
        QStringList sent;
        QStringList stored;
        int logLines;
    } cases[] = {
        {"a refused period is retried later, the rest still go",
         {{"d", 403}},
         {"i", "d", "w", "m"},
         {"i", "w", "m"},
         0},
        {"an existing record counts as sent", {{"i", 409}, {"m", 409}}, {"i", "d", "w", "m"}, {"i", "d", "w", "m"}, 0},
        {"a network failure ends the run", {{"d", 0}}, {"i", "d"}, {"i"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing every key makes all four periods due again, so each case starts from a first
        // run.
        for (const QString& key : prefs.keys()) prefs.remove(key);
        transport->requests.clear();
        transport->statusByPeriod = c.statuses;
        test::LogCapture log;
        test::await(ping.record(false));
        EXPECT_EQ(transport->periods(), c.sent);
        QStringList stored;
        for (const char* p : {"i", "d", "w", "m"})
            if (prefs.getString(QString("usage_sent_") + p)) stored.append(p);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(log.count("Usage ping skipped: "), c.logLines);
    }
}

// A stored install key, even from another date, keeps the install period from being sent again. An
// install id that fails isInstallId is replaced before use.
TEST_F(UsagePingTest, DamagedStoreValuesAndOverlappingCalls) {
    prefs.setString("usage_install_id", "0F8FAD5B-D9CB-469F-A165-70867728950E");
    prefs.setString("usage_sent_i", "2026-01-01");
    transport->delay = 1s;
    // With each send delayed by one second, the first run is still inside its first request when
    // the second call arrives.
    auto first = ping.record(false);
    auto second = ping.record(false);  // returns at once: a run is going on
    test::await(std::move(second));
    // Three one-second steps let the three delayed sends (d, w, m) finish.
    for (int i = 0; i < 3; ++i) clock.advance(1s);
    test::await(std::move(first));
    EXPECT_EQ(transport->periods(), (QStringList{"d", "w", "m"}));
    EXPECT_TRUE(isInstallId(*prefs.getString("usage_install_id")));

    // A key holding another type is damage: logged, nothing sent.
    prefs.setBool("usage_sent_d", true);
    // Removing the week key makes the week due again. The empty request list then shows that the
    // damaged day key stops the whole run before any send.
    prefs.remove("usage_sent_w");
    transport->requests.clear();
    test::LogCapture log;
    test::await(ping.record(false));
    EXPECT_TRUE(transport->requests.isEmpty());
    EXPECT_EQ(log.count("Usage ping skipped: "), 1);
}

}  // namespace
