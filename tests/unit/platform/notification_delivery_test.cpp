// These cases need a private session bus: ctest runs them under dbus-run-session with
// VELORIN_PRIVATE_BUS=1, and they skip anywhere else so that no real desktop is touched.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QTimeZone>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/freedesktop_notifications.h"
#include "platform/notification_delivery.h"
#include "platform/sqlite_preference_store.h"
#include "support/test_support.h"

using namespace velorin::platform;

namespace {

// A notification server that records what it is asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString summary;
        QString body;
        QStringList actions;
    };

    // A connection of its own name, apart from the ones the engines open, so that the engines'
    // calls go over the bus to this object.
    FakeNotificationServer() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-server")) {}
    // Gives up the service name, so the next test's fixture can claim it again on the same bus.
    ~FakeNotificationServer() override { stop(); }

    // True only if both the object and the service name were registered; with && the name is never
    // claimed when the object fails.
    bool start() {
        return bus.registerObject("/org/freedesktop/Notifications", this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               bus.registerService("org.freedesktop.Notifications");
    }
    void stop() {
        bus.unregisterService("org.freedesktop.Notifications");
        bus.unregisterObject("/org/freedesktop/Notifications");
    }

    QDBusConnection bus;
    QList<Shown> shown;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        shown.append({summary, body, actions});
        // Records the call and returns the new count as its id, so the first notification gets 1
        // and the second 2; the id 1 sent in the last test relies on this numbering.
        return uint(shown.size());
    }
    QStringList GetCapabilities() { return {"body", "actions"}; }
    // The QString& parameters of an exported slot are D-Bus output arguments, which is how the
    // three extra values reach the caller.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return "fake";
    }
    // Does nothing; the tests emit NotificationClosed themselves when they want a close to happen.
    void CloseNotification(uint) {}

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};

bool privateBus() { return qEnvironmentVariable("VELORIN_PRIVATE_BUS") == "1"; }

class NotifierBus : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips before the server starts, so the service name is never claimed outside the private
        // bus.
        if (!privateBus()) GTEST_SKIP() << "needs the private session bus of its ctest entry";
        ASSERT_TRUE(server.start());
        path = dir.filePath("preferences.sqlite3");
        store = std::make_shared<SqlitePreferenceStore>(path);
    }

    // Each engine gets a bus connection under its own name, because connectToBus hands back the
    // existing connection when a name is reused. nowMs reads the fixture's `now` through `this`,
    // so a test moves time by changing `now` and calling tick().
    std::unique_ptr<NotificationDelivery> engine(const QString& name, QStringList open = {}) {
        NotificationDelivery::Options options;
        options.preferencesPath = path;
        options.openCommand = open;
        options.bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        options.nowMs = [this] { return now; };
        return std::make_unique<NotificationDelivery>(options);
    }

    void writeSchedule(const QList<ScheduledNotification>& entries) {
        store->setString(notificationKeys::schedule, encodeSchedule(entries));
        // The delivery mode reads the file.
        ASSERT_TRUE(store->flushLater());
    }

    FakeNotificationServer server;
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<SqlitePreferenceStore> store;
    // A fixed clock, so the minute offsets in the schedules give the same due times on every run.
    qint64 now = QDateTime(QDate(2024, 3, 5), QTime(7, 30), QTimeZone::utc()).toMSecsSinceEpoch();
};

TEST_F(NotifierBus, ShowsTheDueSlotOnceAcrossRestartsAndRunsOnce) {
    const qint64 minute = 60'000;
    // The first slot is a minute overdue and should be shown at start; the second is five minutes
    // ahead and should wait.
    writeSchedule({{4100, now - minute, "Psalms 23:1", "The Lord is my shepherd & guide", "bsb|psa|23|1"},
                   {4101, now + 5 * minute, "Proverbs 3:5", "Trust", "bsb|pro|3|5"}});
    {
        auto first = engine("engine-a");
        ASSERT_TRUE(first->start());
        // A second delivery mode leaves at once.
        auto second = engine("engine-b");
        EXPECT_FALSE(second->start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }, 5000));
        EXPECT_EQ(server.shown[0].summary, "Psalms 23:1");
        // The body comes through with & written as the &amp; entity.
        EXPECT_EQ(server.shown[0].body, "The Lord is my shepherd &amp; guide");
        EXPECT_TRUE(server.shown[0].actions.contains("default"));
    }
    // Started again (at login, say) at the same moment: nothing is shown twice.
    auto again = engine("engine-c");
    ASSERT_TRUE(again->start());
    // Gives a wrongly repeated Notify time to arrive before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(server.shown.size(), 1);
    // The next slot comes due.
    now += 5 * minute;
    again->tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 2; }, 5000));
    EXPECT_EQ(server.shown[1].summary, "Proverbs 3:5");
}

TEST_F(NotifierBus, TwoSlotsAtTheSameTimeAreBothShownOnce) {
    const qint64 minute = 60'000;
    writeSchedule({{4100, now + minute, "Psalms 23:1", "Shepherd", "bsb|psa|23|1"},
                   {4101, now + minute, "Proverbs 3:5", "Trust", "bsb|pro|3|5"}});
    auto delivery = engine("engine-equal");
    ASSERT_TRUE(delivery->start());
    now += minute;
    delivery->tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 2; }, 5000));
    // Sorted because the test does not fix which of two slots with the same time is shown first.
    QStringList summaries{server.shown[0].summary, server.shown[1].summary};
    summaries.sort();
    EXPECT_EQ(summaries, QStringList({"Proverbs 3:5", "Psalms 23:1"}));
    // Waking again (or a restart) at that time shows neither a second time.
    delivery->tick();
    auto again = engine("engine-equal-again");
    // The old engine is destroyed only after the new one is built and before it starts, so the new
    // start is not turned away the way the second engine's was in the first test.
    delivery.reset();
    ASSERT_TRUE(again->start());
    QTest::qWait(200);
    EXPECT_EQ(server.shown.size(), 2);
}

TEST_F(NotifierBus, SlotsFoundHoursLateArePassedOver) {
    writeSchedule({{4100, now - 3 * 3'600'000, "Old", "x", "bsb|psa|1|1"}});
    auto delivery = engine("engine-late");
    bool idle = false;
    QObject::connect(delivery.get(), &NotificationDelivery::idle, [&] { idle = true; });
    ASSERT_TRUE(delivery->start());
    QTest::qWait(200);
    EXPECT_TRUE(server.shown.isEmpty());
    EXPECT_TRUE(idle);
    // The passed-over slot's time, now minus 10,800,000 ms, is written as delivered, so it counts
    // as handled rather than still pending.
    EXPECT_EQ(SqlitePreferenceStore::readString(path, notificationKeys::delivered),
              QString::number(now - 3 * 3'600'000));
}

TEST_F(NotifierBus, AClickOpensTheVerseAndANewScheduleIsPickedUp) {
    const QString out = dir.filePath("opened.txt");
    // The shell writes each of its arguments on its own line into the file; "sh" fills $0, so the
    // arguments the engine adds become $@.
    auto delivery = engine("engine-click", {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > '" + out + "'", "sh"});
    ASSERT_TRUE(delivery->start());

    // The program replaces the schedule and wakes the delivery mode over the bus.
    FreedesktopNotifications program(store, {});
    EXPECT_TRUE(velorin::test::await(program.requestPermission()));
    program.replacePending({{4100, now, "John 3:16", "For God so loved", "bsb|jhn|3|16"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }, 5000));
    // Waits for the engine's own record as well: the server having the notification does not yet
    // mean the engine has its id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivery->shown().size() == 1; }, 5000));

    // Sends the click for the id the engine holds, which is the one Notify returned.
    emit server.ActionInvoked(delivery->shown().keys().first(), "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(out).size() > 0; }, 5000));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "--open-verse\nbsb|jhn|3|16\n");

    // Closed: nothing waits for a click any more.
    bool idle = false;
    QObject::connect(delivery.get(), &NotificationDelivery::idle, [&] { idle = true; });
    // Reason 2 is a dismissal by the user in the notification specification.
    emit server.NotificationClosed(delivery->shown().keys().first(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle; }, 5000));
}

TEST_F(NotifierBus, PermissionIsANotificationServerAnswering) {
    FreedesktopNotifications program(store, {});
    EXPECT_TRUE(velorin::test::await(program.requestPermission()));
    server.stop();
    EXPECT_FALSE(velorin::test::await(program.requestPermission()));
    EXPECT_THROW(program.replacePending({{qint64(1) << 32, now, "t", "b", "p"}}), NotificationError);
}

// The delivery mode as its own process, with the program closed.
TEST_F(NotifierBus, TheDeliveryModeShowsASlotWithTheProgramClosed) {
    const QString host = velorin::test::binDir() + "/velorin";
    // Skipped rather than failed when the application binary is absent.
    if (!QFileInfo::exists(host)) GTEST_SKIP() << "host not built in this configuration";
    QTemporaryDir home;
    // The path the child process reaches through the XDG_DATA_HOME given below. The store lives in
    // its own scope, so it is closed before the process starts.
    const QString prefs = home.filePath("data/Velorin/Velorin/preferences.sqlite3");
    {
        SqlitePreferenceStore real(prefs);
        // Real wall-clock time, since the separate process reads the real clock; the slot comes
        // due 1.5 s after it is written.
        const qint64 soon = QDateTime::currentMSecsSinceEpoch() + 1500;
        real.setString(notificationKeys::schedule,
                       encodeSchedule({{4100, soon, "Psalms 46:1", "Refuge", "bsb|psa|46|1"}}));
    }
    QProcess notifier;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    notifier.setProcessEnvironment(env);
    notifier.start(host, {"--notifier"});
    ASSERT_TRUE(notifier.waitForStarted(5000));
    // The child's standard error is printed if nothing is shown within 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }, 20000))
        << notifier.readAllStandardError().toStdString();
    EXPECT_EQ(server.shown[0].summary, "Psalms 46:1");
    // Once its notification is closed and nothing is pending, it quits.
    emit server.NotificationClosed(1, 2);
    EXPECT_TRUE(notifier.waitForFinished(10000));
    // Kills a process that did not quit, so no notifier outlives the test.
    if (notifier.state() != QProcess::NotRunning) notifier.kill();
}

}  // namespace

#include "notification_delivery_test.moc"
