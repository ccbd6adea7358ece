#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>

#include "platform/memory_preference_store.h"
#include "platform/sqlite_preference_store.h"
#include "support/test_support.h"

using namespace velorin::platform;

namespace {

struct StoreFactory {
    const char* name;
    std::function<std::unique_ptr<PreferenceStore>(const QString& dir)> make;
};

void PrintTo(const StoreFactory& factory, std::ostream* os) { *os << factory.name; }

class PreferenceStoreTest : public ::testing::TestWithParam<StoreFactory> {
protected:
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store = GetParam().make(dir.path());
};

TEST_P(PreferenceStoreTest, ValuesKeepTheirType) {
    store->setString("s", QString::fromUtf8("Библи 📖"));
    store->setBool("b", false);
    store->setStringList("one", {"only"});
    store->setStringList("empty", {});
    EXPECT_EQ(store->getString("s"), QString::fromUtf8("Библи 📖"));
    EXPECT_EQ(store->getBool("b"), false);
    EXPECT_EQ(store->getStringList("one"), QStringList{"only"});
    EXPECT_EQ(store->getStringList("empty"), QStringList{});
    // Reading as another type gives nothing: a one-item list never turns into a string.
    EXPECT_EQ(store->getString("one"), std::nullopt);
    EXPECT_EQ(store->getBool("s"), std::nullopt);
    EXPECT_EQ(store->getStringList("b"), std::nullopt);
    EXPECT_EQ(store->getString("missing"), std::nullopt);
    EXPECT_EQ(store->keys(), (QStringList{"b", "empty", "one", "s"}));
}

TEST_P(PreferenceStoreTest, OverwriteAndRemove) {
    store->setString("k", "a");
    store->setBool("k", true);
    EXPECT_EQ(store->getString("k"), std::nullopt);
    EXPECT_EQ(store->getBool("k"), true);
    store->remove("k");
    store->remove("never-there");
    EXPECT_FALSE(store->containsKey("k"));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PreferenceStoreTest,
    ::testing::Values(
        StoreFactory{"memory", [](const QString&) { return std::make_unique<MemoryPreferenceStore>(); }},
        StoreFactory{"sqlite",
                     [](const QString& dir) { return std::make_unique<SqlitePreferenceStore>(dir + "/prefs.sqlite3"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqlitePreferenceStore, ValuesSurviveReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.sqlite3");
    {
        SqlitePreferenceStore store(path);
        store.setString("user_profiles", "[{\"id\":\"x\"}]");
        store.setStringList("verseNotifications.times", {"07:30"});
        store.setBool("welcome.seen", true);
        store.setString("gone", "x");
        store.remove("gone");
    }
    SqlitePreferenceStore store(path);
    EXPECT_EQ(store.getString("user_profiles"), QString("[{\"id\":\"x\"}]"));
    EXPECT_EQ(store.getStringList("verseNotifications.times"), QStringList{"07:30"});
    EXPECT_EQ(store.getBool("welcome.seen"), true);
    EXPECT_FALSE(store.containsKey("gone"));
}

TEST(SqlitePreferenceStore, KeysAreDataNotSql) {
    QTemporaryDir dir;
    SqlitePreferenceStore store(dir.filePath("prefs.sqlite3"));
    const QString evil = "x'); DROP TABLE prefs; --";
    store.setString(evil, "v");
    store.setString("other", "w");
    SqlitePreferenceStore reopened(dir.filePath("prefs.sqlite3"));
    EXPECT_EQ(reopened.getString(evil), QString("v"));
    EXPECT_EQ(reopened.getString("other"), QString("w"));
}

TEST(SqlitePreferenceStore, UnopenablePathThrows) {
    EXPECT_THROW(SqlitePreferenceStore("/proc/velorin/none/prefs.sqlite3"), PreferenceError);
}

// A writer killed half-way loses at most the write in flight; every key it finished reads back
// whole, with its type.
TEST(SqlitePreferenceStore, KilledWriterLeavesNoTornKey) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.sqlite3");
    QProcess writer;
    writer.start(velorin::test::binDir() + "/velorin_pref_writer", {path});
    ASSERT_TRUE(writer.waitForStarted(5000));
    ASSERT_TRUE(writer.waitForReadyRead(20000));
    QThread::msleep(300);
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished(5000);

    SqlitePreferenceStore store(path);
    const QString big(200000, QLatin1Char('x'));
    int last = -1;
    while (store.containsKey("s" + QString::number(last + 1))) ++last;
    ASSERT_GE(last, 3);
    for (int i = 0; i <= last; ++i) {
        const QString n = QString::number(i);
        ASSERT_EQ(store.getString("s" + n), n + big + n) << i;
        // The last string may have been the write in flight when the process died.
        if (i < last) {
            ASSERT_EQ(store.getStringList("l" + n), (QStringList{n, big, n})) << i;
            ASSERT_EQ(store.getBool("b" + n), i % 2 == 0) << i;
        }
    }
    EXPECT_FALSE(store.containsKey("s" + QString::number(last + 2)));
}

}  // namespace
