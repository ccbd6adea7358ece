#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <future>
#include <mutex>

#include <sqlite3.h>

#include "platform/memory_preference_store.h"
#include "platform/sqlite_preference_store.h"
#include "support/file_access.h"
#include "support/ordered_writes.h"
#include "support/slow_sqlite_store.h"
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
    ::testing::Values(StoreFactory{"memory", [](const QString&) { return std::make_unique<MemoryPreferenceStore>(); }},
                      StoreFactory{"sqlite",
                                   [](const QString& dir) {
                                       return std::make_unique<SqlitePreferenceStore>(dir + "/prefs.sqlite3");
                                   }}),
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

// A row the file holds but that cannot be read as its stored type is present and damaged: it never
// reads as absent (a caller would write over it), and it stays as it is until the key is written.
TEST(SqlitePreferenceStore, ARowThatCannotBeReadAsItsTypeIsKeptAndReadsAsDamaged) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.sqlite3");
    const struct {
        const char* key;
        int type;
        const char* value;
    } rows[] = {
        {"list holding an object", 2, "[{\"id\":\"p1\"}]"},
        {"list holding text", 2, "{\"fontSize\":24}"},
        {"list of numbers", 2, "[1,2]"},
        {"unknown type", 7, "[\"a\"]"},
    };
    SqlitePreferenceStore(path).setBool("ok", true);
    // Every row of the file, as stored, through a connection of its own.
    const auto rowsOnDisk = [&] {
        QStringList found;
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs ORDER BY key", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            found << QStringLiteral("%1|%2|%3").arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))))
                         .arg(sqlite3_column_int(s, 1))
                         .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2))));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return found;
    };
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        for (const auto& r : rows) {
            sqlite3_stmt* s = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3)", -1, &s, nullptr),
                      SQLITE_OK);
            sqlite3_bind_text(s, 1, r.key, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 2, r.type);
            sqlite3_bind_text(s, 3, r.value, -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
    }
    const QStringList before = rowsOnDisk();
    ASSERT_EQ(before.size(), int(std::size(rows)) + 1);
    {
        SqlitePreferenceStore store(path);
        for (const auto& r : rows) {
            SCOPED_TRACE(r.key);
            EXPECT_TRUE(store.containsKey(r.key));
            EXPECT_EQ(store.typeOf(r.key), PreferenceStore::Type::Unreadable);
            EXPECT_EQ(store.getString(r.key), std::nullopt);
            EXPECT_EQ(store.getUtf8String(r.key), std::nullopt);
            EXPECT_EQ(store.getStringList(r.key), std::nullopt);
            EXPECT_EQ(store.getBool(r.key), std::nullopt);
        }
        EXPECT_EQ(store.keys().size(), before.size());
        store.setBool("ok", true);
        store.reload();
        EXPECT_EQ(store.typeOf("unknown type"), PreferenceStore::Type::Unreadable);
        ASSERT_TRUE(store.flushLater());
    }
    EXPECT_EQ(rowsOnDisk(), before);
    {
        // Written on purpose, the key holds the new value.
        SqlitePreferenceStore store(path);
        store.setStringList("list of numbers", {"1"});
    }
    EXPECT_EQ(SqlitePreferenceStore(path).getStringList("list of numbers"), QStringList{"1"});
}

// Text handed over as UTF-8 is the same stored string as the one given as a QString: the same
// file contents, the same value in memory and after a reopen.
TEST(SqlitePreferenceStore, Utf8TextIsStoredAsTheSameString) {
    QTemporaryDir dir;
    const QString text = QStringLiteral("{\"title\":\"Дуулал 23 · 시편 \U0001F54A\"}");
    const auto fileBytes = [&](const QString& name, auto write) {
        {
            SqlitePreferenceStore store(dir.filePath(name));
            write(store);
            EXPECT_EQ(store.getString("k"), text);
            EXPECT_EQ(store.typeOf("k"), PreferenceStore::Type::String);
        }
        SqlitePreferenceStore reopened(dir.filePath(name));
        EXPECT_EQ(reopened.getString("k"), text);
        EXPECT_EQ(reopened.typeOf("k"), PreferenceStore::Type::String);
        return SqlitePreferenceStore::readString(dir.filePath(name), "k");
    };
    const auto viaString = fileBytes("a.sqlite3", [&](PreferenceStore& store) { store.setString("k", text); });
    const auto viaUtf8 =
        fileBytes("b.sqlite3", [&](PreferenceStore& store) { store.setUtf8String("k", text.toUtf8()); });
    EXPECT_EQ(viaUtf8, viaString);

    MemoryPreferenceStore memory;
    memory.setUtf8String("k", text.toUtf8());
    EXPECT_EQ(memory.getString("k"), text);
    EXPECT_EQ(memory.keys(), QStringList{"k"});
}

TEST(SqlitePreferenceStore, KeysAreDataNotSql) {
    QTemporaryDir dir;
    SqlitePreferenceStore store(dir.filePath("prefs.sqlite3"));
    const QString evil = "x'); DROP TABLE prefs; --";
    store.setString(evil, "v");
    store.setString("other", "w");
    ASSERT_TRUE(store.flushLater());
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

// A later write goes to the file on its own, with the caller never coming back to the store
// (busy, or about to be killed), and once there a kill -9 does not lose it.
TEST(SqlitePreferenceStore, LaterWriteLandsWithoutTheCallerAndSurvivesAKill) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.sqlite3");
    QProcess writer;
    writer.start(velorin::test::binDir() + "/velorin_pref_writer", {path, "later"});
    ASSERT_TRUE(writer.waitForStarted(5000));
    ASSERT_TRUE(writer.waitForReadyRead(20000));
    // Another connection sees it committed; the writer is never asked to flush.
    const bool landed = QTest::qWaitFor(
        [&] {
            try {
                return SqlitePreferenceStore::readString(path, "profile").has_value();
            } catch (const PreferenceError&) {
                return false;  // the file is still being made
            }
        },
        60'000);
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished(5000);
    ASSERT_TRUE(landed);

    SqlitePreferenceStore store(path);
    const auto value = store.getUtf8String("profile");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->size(), 10'000'003);
    EXPECT_TRUE(value->endsWith("end"));
}

// Writes of every kind (large ones made later, plain ones, removals), the writer killed at any
// point: the file holds the writes up to some point and none after it, so a write is never on
// disk without every write given before it.
TEST(SqlitePreferenceStore, KilledWriterLeavesEveryWriteBeforeTheLastOneOnDisk) {
    using velorin::test::OrderedWrite;
    QStringList keys;
    for (int n = 0; n < 12; ++n)
        if (!keys.contains(velorin::test::orderedWrite(n).key)) keys << velorin::test::orderedWrite(n).key;
    // The numbers that the writes up to `last` leave under each key.
    const auto after = [](int last) {
        QHash<QString, int> state;
        for (int n = 0; n <= last; ++n) {
            const OrderedWrite write = velorin::test::orderedWrite(n);
            if (write.kind == OrderedWrite::Kind::remove) {
                state.remove(write.key);
            } else {
                state.insert(write.key, n);
            }
        }
        return state;
    };
    const auto describe = [](const QHash<QString, int>& state) {
        QStringList parts;
        for (auto it = state.cbegin(); it != state.cend(); ++it) parts << it.key() + "=" + QString::number(it.value());
        parts.sort();
        return parts.join(' ').toStdString();
    };
    // From at once to well into the run, while large writes still wait behind each other.
    for (const int killAfterMs : {0, 15, 40, 80, 130, 200, 300, 450, 650, 900, 1200, 1600}) {
        SCOPED_TRACE(killAfterMs);
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.sqlite3");
        QProcess writer;
        writer.start(velorin::test::binDir() + "/velorin_pref_writer", {path, "ordered"});
        ASSERT_TRUE(writer.waitForStarted(5000));
        ASSERT_TRUE(writer.waitForReadyRead(20000));
        QThread::msleep(killAfterMs);
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished(5000);

        SqlitePreferenceStore store(path);
        QHash<QString, int> found;
        int last = -1;
        for (const QString& key : keys) {
            const auto value = store.getUtf8String(key);
            if (!value) continue;
            const int n = velorin::test::orderedNumber(*value);
            ASSERT_GE(n, 0) << key.toStdString();
            if (velorin::test::orderedWrite(n).kind == OrderedWrite::Kind::later) {
                ASSERT_EQ(*value, velorin::test::orderedValue(n)) << n;
            }
            found.insert(key, n);
            last = std::max(last, n);
        }
        // A removal right after the last numbered value leaves no number of its own.
        const bool prefix = found == after(last) ||
                            (velorin::test::orderedWrite(last + 1).kind == OrderedWrite::Kind::remove &&
                             found == after(last + 1));
        EXPECT_TRUE(prefix) << "on disk: " << describe(found) << "; the writes up to " << last
                            << " leave: " << describe(after(last));
    }
}

// Files the store cannot open: the reason tells the interface what to say, the file is left as
// it was, and once the cause is gone the same store opens.
TEST(SqlitePreferenceStore, UnopenableFilesAreReportedKeptAndOpenLater) {
    using Reason = PreferenceError::Reason;
    const auto damage = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("these are not preferences\n").repeated(300));
    };
    const auto lock = [](const QString& path, bool locked) {
        QFile::setPermissions(
            path, locked ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    struct Case {
        const char* name;
        bool damaged;        // the file holds something else
        const char* locked;  // what is made read-only: "", "folder", "file", "parent"
        Reason reason;
        bool readableMeanwhile;  // reads still give the stored values
    };
    const Case cases[] = {
        {"damaged", true, "", Reason::damaged, false},
        {"read-only folder", false, "folder", Reason::readOnly, true},
        {"read-only file", false, "file", Reason::readOnly, true},
        {"folder that cannot be made", false, "parent", Reason::readOnly, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("data/Velorin"));
        const QString path = folder + QStringLiteral("/prefs.sqlite3");
        const QString parent = root.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.damaged) {
            damage(path);
        } else if (QString(c.locked) != QLatin1String("parent")) {
            SqlitePreferenceStore(path).setString(QStringLiteral("uiLanguage"), QStringLiteral("mn"));
        } else {
            ASSERT_TRUE(QDir(folder).removeRecursively());
        }

        const auto bytes = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                                  : QByteArray();
        };
        const QByteArray before = bytes();
        const QString lockedPath = QString(c.locked) == QLatin1String("file")     ? path
                                   : QString(c.locked) == QLatin1String("folder") ? folder
                                                                                  : parent;
        if (*c.locked) lock(lockedPath, true);
        {
            velorin::test::OrdinaryFileAccess ordinary;
            try {
                SqlitePreferenceStore store(path);
                ADD_FAILURE() << "opened";
            } catch (const PreferenceError& e) {
                EXPECT_EQ(e.reason(), c.reason) << e.what();
                EXPECT_EQ(e.path(), path);
            }
            auto later = SqlitePreferenceStore::openLater(path);
            EXPECT_FALSE(later->isOpen());
            EXPECT_THROW(later->ensureOpen(), PreferenceError);
            EXPECT_THROW(later->setString(QStringLiteral("k"), QStringLiteral("v")), PreferenceError);
            EXPECT_EQ(later->getString(QStringLiteral("uiLanguage")).has_value(), c.readableMeanwhile);
            EXPECT_EQ(bytes(), before);
            EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

            // The cause goes away: the same store opens and writes.
            if (*c.locked) lock(lockedPath, false);
            if (c.damaged) {
                ASSERT_TRUE(QFile::remove(path));
            }
            later->ensureOpen();
            EXPECT_TRUE(later->isOpen());
            later->setString(QStringLiteral("k"), QStringLiteral("v"));
            EXPECT_EQ(later->getString(QStringLiteral("uiLanguage")).has_value(), !c.damaged && *c.locked != 'p');
        }
    }
}

// The file holds notes, photos and linked e-mail addresses: its folder ends 0700 and the database
// with its side files 0600, for a new store and for files an older run left open to others.
// Permissions are only taken away: a read-only file stays read-only and is reported as before,
// and a file the store may not change (another user's) is used as it is and logged once.
TEST(SqlitePreferenceStore, FilesAreTheUsersAlone) {
    const auto mode = [](const QString& p) {
        struct stat info {};
        return ::stat(QFile::encodeName(p).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    const auto setMode = [](const QString& p, int m) { ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), m), 0); };
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("data/Velorin"));
    const QString path = folder + QStringLiteral("/prefs.sqlite3");
    const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    const auto allPrivate = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(mode(folder), 0700);
        for (const QString& file : files) EXPECT_EQ(mode(file), 0600) << file.toStdString();
    };

    // New: made private from the first byte on.
    {
        SqlitePreferenceStore created(path);
        created.setString(QStringLiteral("k"), QStringLiteral("v"));
        ASSERT_TRUE(created.flushLater());
        allPrivate("new");

        // Left open by an older run (the side files exist while a store is open).
        setMode(folder, 0755);
        for (const QString& file : files) setMode(file, 0644);
        SqlitePreferenceStore again(path);
        allPrivate("existing");
        again.setString(QStringLiteral("k"), QStringLiteral("w"));
    }
    EXPECT_EQ(SqlitePreferenceStore(path).getString(QStringLiteral("k")), QStringLiteral("w"));

    // Read-only: it stays so, and the store says why as before.
    setMode(folder, 0755);
    setMode(path, 0444);
    {
        velorin::test::OrdinaryFileAccess ordinary;
        auto later = SqlitePreferenceStore::openLater(path);
        EXPECT_FALSE(later->isOpen());
        try {
            later->ensureOpen();
            ADD_FAILURE() << "opened";
        } catch (const PreferenceError& e) {
            EXPECT_EQ(e.reason(), PreferenceError::Reason::readOnly) << e.what();
        }
        EXPECT_EQ(later->getString(QStringLiteral("k")), QStringLiteral("w"));
    }
    EXPECT_EQ(mode(path), 0400);
    EXPECT_EQ(mode(folder), 0700);

    // Another user's file (only root can make one here): the change fails, one line says so, and
    // the file is read as before.
    setMode(path, 0644);
    if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) return;
    QStringList logged;
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
    {
        velorin::test::OrdinaryFileAccess ordinary;
        auto later = SqlitePreferenceStore::openLater(path);
        EXPECT_THROW(later->ensureOpen(), PreferenceError);
        EXPECT_EQ(later->getString(QStringLiteral("k")), QStringLiteral("w"));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(mode(path), 0644);
    EXPECT_EQ(logged.filter(QStringLiteral("private from other users")).size(), 1) << logged.join('\n').toStdString();
}

// A value changed behind the store's back shows after a reload; a reload that fails keeps
// what the store had.
TEST(SqlitePreferenceStore, ReloadReadsTheFileAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
    SqlitePreferenceStore store(path);
    store.setString(QStringLiteral("a"), QStringLiteral("1"));
    ASSERT_TRUE(store.flushLater());
    SqlitePreferenceStore(path).setString(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(store.getString(QStringLiteral("a")), QStringLiteral("1"));
    store.reload();
    EXPECT_EQ(store.getString(QStringLiteral("a")), QStringLiteral("2"));
    store.setString(QStringLiteral("b"), QStringLiteral("3"));
    ASSERT_TRUE(store.flushLater());
    EXPECT_EQ(SqlitePreferenceStore(path).getString(QStringLiteral("b")), QStringLiteral("3"));
}

// Writes made later run on the store's own thread, yet never overtake or undo the writes made
// after them: a slow later write still in progress when the next change comes lands first.
TEST(SqlitePreferenceStore, LaterWritesKeepTheOrderOfChanges) {
    const auto slow = [](QByteArray value) {
        return [value] {
            QThread::msleep(60);
            return value;
        };
    };
    struct Case {
        const char* name;
        std::function<void(PreferenceStore&)> changes;
        std::optional<QString> stored;
    };
    const QList<Case> cases = {
        {"the newest later text",
         [&](PreferenceStore& s) {
             s.setUtf8StringLater("k", slow("a"));
             s.setUtf8StringLater("k", slow("b"));
             s.flushLater();
         },
         "b"},
        {"a change after a later write",
         [&](PreferenceStore& s) {
             s.setUtf8StringLater("k", slow("a"));
             s.setString("k", "s");
         },
         "s"},
        {"a removal after a later write",
         [&](PreferenceStore& s) {
             s.setUtf8StringLater("k", slow("a"));
             s.remove("k");
         },
         std::nullopt},
        {"a later write left waiting at close",
         [&](PreferenceStore& s) {
             s.setString("k", "s");
             s.setUtf8StringLater("k", slow("a"));
         },
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
        {
            SqlitePreferenceStore store(path);
            c.changes(store);
            store.flushLater();
            EXPECT_EQ(store.getString("k"), c.stored);
        }
        EXPECT_EQ(SqlitePreferenceStore(path).getString("k"), c.stored);
    }
}

// The text of a later write is made off the caller's thread; a failure to make or write it is
// logged, reported once by flushLater and leaves the stored value.
TEST(SqlitePreferenceStore, LaterWritesRunOffTheCallersThreadAndReportFailures) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
    SqlitePreferenceStore store(path);
    store.setString("k", "old");
    std::atomic<bool> offThread = false;
    store.setUtf8StringLater("k", [&] {
        offThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        return QByteArray("new");
    });
    // Neither read nor flushed here: the file gets it all the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SqlitePreferenceStore::readString(path, "k") == QStringLiteral("new"); },
                                10'000));
    EXPECT_TRUE(offThread);
    EXPECT_TRUE(store.flushLater());

    QStringList logged;
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
    store.setUtf8StringLater("k", []() -> QByteArray { throw std::runtime_error("disk on fire"); });
    const bool flushed = store.flushLater();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(flushed);
    EXPECT_TRUE(store.flushLater());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains("disk on fire"));
    EXPECT_EQ(SqlitePreferenceStore(dir.filePath(QStringLiteral("prefs.sqlite3"))).getString("k"),
              QStringLiteral("new"));
}

// Each later write tells its `done` how it went, on the thread that made it; a text replaced
// while it waited hears the outcome of the one that replaced it.
TEST(SqlitePreferenceStore, LaterWritesReportTheirOutcome) {
    QTemporaryDir dir;
    SqlitePreferenceStore store(dir.filePath(QStringLiteral("prefs.sqlite3")));
    std::mutex mutex;
    QStringList heard;
    const auto report = [&](QString name) {
        return [&, name](std::exception_ptr error) {
            std::lock_guard lock(mutex);
            heard << name + (error ? ": failed" : ": written");
        };
    };
    // Keeps the writer busy until both texts of "k" wait together.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    store.setUtf8StringLater("slow", [opened] {
        opened.wait();
        return QByteArray("s");
    }, report("slow"));
    store.setUtf8StringLater("k", [] { return QByteArray("first"); }, report("first"));
    store.setUtf8StringLater("k", []() -> QByteArray { throw std::runtime_error("no"); }, report("second"));
    gate.set_value();
    EXPECT_FALSE(store.flushLater());
    EXPECT_EQ(heard, (QStringList{"slow: written", "first: failed", "second: failed"}));
    EXPECT_FALSE(store.getString("k").has_value());

    heard.clear();
    MemoryPreferenceStore memory;
    memory.setUtf8StringLater("k", [] { return QByteArray("v"); }, report("at once"));
    EXPECT_EQ(heard, QStringList{"at once: written"});
    memory.setFailWrites(true);
    memory.setUtf8StringLater("k", [] { return QByteArray("w"); }, report("refused"));
    EXPECT_EQ(heard, (QStringList{"at once: written", "refused: failed"}));
    EXPECT_EQ(memory.getString("k"), QStringLiteral("v"));
}

// Reads see the newest value given, on disk or not: a later write's text, a plain write over it,
// a removal. What reaches the file in the end is the same.
TEST(SqlitePreferenceStore, ReadsSeeEveryWriteBeforeItIsOnDisk) {
    struct Case {
        const char* name;
        std::function<void(PreferenceStore&)> changes;
        std::optional<QString> string;
        std::optional<QStringList> list = std::nullopt;
    };
    const auto later = [](QByteArray text) { return [text] { return text; }; };
    const QList<Case> cases = {
        {"a later write", [&](PreferenceStore& s) { s.setUtf8StringLater("k", later("new")); }, "new"},
        {"a plain write over a later one",
         [&](PreferenceStore& s) {
             s.setUtf8StringLater("k", later("new"));
             s.setString("k", "plain");
         },
         "plain"},
        {"a later write over a plain one",
         [&](PreferenceStore& s) {
             s.setString("k", "plain");
             s.setUtf8StringLater("k", later("new"));
         },
         "new"},
        {"a removal of a later write",
         [&](PreferenceStore& s) {
             s.setUtf8StringLater("k", later("new"));
             s.remove("k");
         },
         std::nullopt},
        {"a later write after a removal",
         [&](PreferenceStore& s) {
             s.remove("k");
             s.setUtf8StringLater("k", later("new"));
         },
         "new"},
        {"a list over a later write",
         [&](PreferenceStore& s) {
             s.setUtf8StringLater("k", later("new"));
             s.setStringList("k", {"one"});
         },
         std::nullopt, QStringList{"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
        const auto check = [&](PreferenceStore& s) {
            EXPECT_EQ(s.getString("k"), c.string);
            EXPECT_EQ(s.getUtf8String("k"), c.string ? std::optional(c.string->toUtf8()) : std::nullopt);
            EXPECT_EQ(s.getStringList("k"), c.list);
            EXPECT_EQ(s.containsKey("k"), c.string || c.list);
            EXPECT_EQ(s.keys().contains("k"), c.string || c.list);
        };
        {
            velorin::test::SlowSqliteStore store(path);
            store.setString("k", "old");
            ASSERT_TRUE(store.flushLater());
            store.hold(true);
            c.changes(store);
            check(store);
            // None of it is in the file yet.
            EXPECT_EQ(SqlitePreferenceStore::readString(path, "k"), QStringLiteral("old"));
            store.hold(false);
            EXPECT_TRUE(store.flushLater());
            check(store);
        }
        SqlitePreferenceStore reopened(path);
        check(reopened);
    }
}

// While the writer is busy with a large value, the caller's writes, reads and removals return at
// once; every write then reaches the file in the order given, a newer later text of the key
// given last taking the older one's place.
TEST(SqlitePreferenceStore, WritesNeverWaitForTheWriterAndLandInTheirOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
    velorin::test::SlowSqliteStore store(path);
    store.hold(true);
    std::atomic<bool> made = false;
    store.setUtf8StringLater("profile_data_a", [&] {
        made = true;
        return QByteArray(20'000'000, 'a');
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.load(); }, 20'000));
    // The writer now waits with the large value in its hands.
    store.setString("active_profile_id", "b");
    store.setUtf8String("user_profiles", "[1]");
    store.setUtf8StringLater("profile_data_b", [] { return QByteArray("b1"); });
    store.setUtf8StringLater("profile_data_b", [] { return QByteArray("b2"); });
    store.setBool("welcome.seen", true);
    store.remove("profile_data_a");
    store.setStringList("times", {"07:30"});
    EXPECT_EQ(store.getString("profile_data_b"), QStringLiteral("b2"));
    EXPECT_EQ(store.keys(), (QStringList{"active_profile_id", "profile_data_b", "times", "user_profiles", "welcome.seen"}));
    EXPECT_EQ(store.persisted(), 0);

    store.hold(false);
    ASSERT_TRUE(store.flushLater());
    EXPECT_EQ(store.persistedKeys(), (QStringList{"profile_data_a", "active_profile_id", "user_profiles", "profile_data_b",
                                                  "welcome.seen", "profile_data_a", "times"}));
    SqlitePreferenceStore reopened(path);
    EXPECT_EQ(reopened.getString("profile_data_b"), QStringLiteral("b2"));
    EXPECT_FALSE(reopened.containsKey("profile_data_a"));
    EXPECT_EQ(reopened.getStringList("times"), QStringList{"07:30"});
}

// A write the file refuses: its report comes in the order of the writes, memory goes back to
// what the file holds unless a newer value of the key was given, and flushLater says so once.
TEST(SqlitePreferenceStore, RefusedWritesAreReportedInOrderAndPutMemoryBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
    velorin::test::SlowSqliteStore store(path);
    store.setString("k", "old");
    store.setString("n", "old");
    ASSERT_TRUE(store.flushLater());
    std::mutex mutex;
    QStringList heard;
    const auto report = [&](QString name) {
        return [&, name](std::exception_ptr error) {
            std::lock_guard lock(mutex);
            heard << name + (error ? ": failed" : ": written");
        };
    };
    const auto text = [](QByteArray value) { return [value] { return value; }; };
    store.hold(true);
    store.failNext("k");
    store.setUtf8StringLater("a", text("1"), report("a"));
    store.setUtf8StringLater("k", text("new"), report("k"));
    store.setString("n", "plain");
    store.setUtf8StringLater("b", text("2"), report("b"));
    EXPECT_EQ(store.getString("k"), QStringLiteral("new"));
    store.hold(false);
    EXPECT_FALSE(store.flushLater());
    EXPECT_TRUE(store.flushLater());
    EXPECT_EQ(heard, (QStringList{"a: written", "k: failed", "b: written"}));
    EXPECT_EQ(store.getString("k"), QStringLiteral("old"));
    EXPECT_EQ(store.getString("n"), QStringLiteral("plain"));

    // A refused write followed by a newer value of the key: memory keeps the newer one.
    store.hold(true);
    store.failNext("k");
    store.setString("k", "refused");
    store.setUtf8StringLater("k", text("newer"), report("newer"));
    store.hold(false);
    EXPECT_FALSE(store.flushLater());
    EXPECT_EQ(store.getString("k"), QStringLiteral("newer"));
    EXPECT_EQ(SqlitePreferenceStore::readString(path, "k"), QStringLiteral("newer"));
}

}  // namespace
