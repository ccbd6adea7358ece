// Start-up with a preference file that cannot be used, and stored data that cannot be read: the
// error page says in the person's language what happened and to which file, keeps the file, and
// "Try again" works once the cause is gone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include "app_platform.h"
#include "platform/plugin_registry.h"
#include "platform/sqlite_preference_store.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "support/file_access.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "velorin_app.h"
#include "widgets/overlay.h"

using namespace velorin;
using Kind = VelorinApp::ScreenKind;

namespace {

class StartupFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(folder));
        registry = std::make_unique<platform::PluginRegistry>();
        registry->setAssetBundle(std::make_shared<test::TestAssets>());
        setPlatformRegistry(registry.get());
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
    }
    void TearDown() override {
        delete app;
        app = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
        store.reset();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // A finished first run in `language`, written by another connection.
    void seed(const QString& language) {
        platform::SqlitePreferenceStore store(path);
        store.setBool(QStringLiteral("uiLanguage.chosen"), true);
        store.setString(QStringLiteral("uiLanguage"), language);
        store.setBool(QStringLiteral("welcome.seen"), true);
        store.setString(QStringLiteral("bibleTranslation"), QStringLiteral("bsb"));
    }
    QByteArray fileHash() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    }
    void start() {
        store = platform::SqlitePreferenceStore::openLater(path);
        registry->registerPlugin(platform::PluginKind::Preferences, store);
        app = new VelorinApp(false);
        app->resize(1280, 800);
        app->show();
    }
    bool waitFor(Kind kind) {
        return QTest::qWaitFor([&] { return app->screenKind() == kind; }, 5000);
    }
    QString shown(const QString& key) { return test::findKey<QLabel>(app, key)->text(); }

    // A row of the file as it is stored (type and bytes), through a connection of its own.
    struct Row {
        int type = -1;
        QByteArray value;
        bool operator==(const Row&) const = default;
    };
    Row row(const QString& key) const { return sql("SELECT type, value FROM prefs WHERE key = ?1", key); }
    // How write() stores a text: as a text, as a list of that one text, or as a row whose type
    // column says bool, list or a type no build knows while it still holds the text itself.
    enum class Stored { text, listOfIt, boolRow, listRow, unknownRow };
    void write(const QString& key, const QString& text, Stored stored) const {
        {
            platform::SqlitePreferenceStore other(path);
            if (stored == Stored::listOfIt) {
                other.setStringList(key, {text});
            } else {
                other.setString(key, text);
            }
        }
        if (stored == Stored::boolRow) sql("UPDATE prefs SET type = 1 WHERE key = ?1", key);
        if (stored == Stored::listRow) sql("UPDATE prefs SET type = 2 WHERE key = ?1", key);
        if (stored == Stored::unknownRow) sql("UPDATE prefs SET type = 7 WHERE key = ?1", key);
    }
    Row sql(const std::string& statement, const QString& key) const {
        Row found;
        sqlite3* db = nullptr;
        if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, statement.c_str(), -1, &s, nullptr);
            const QByteArray k = key.toUtf8();
            sqlite3_bind_text(s, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_count(s) == 2) {
                found.type = sqlite3_column_int(s, 0);
                found.value = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1));
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return found;
    }

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/Velorin"));
    const QString path = folder + QStringLiteral("/preferences.sqlite3");
    std::unique_ptr<platform::PluginRegistry> registry;
    std::shared_ptr<platform::SqlitePreferenceStore> store;
    VelorinApp* app = nullptr;
};

}  // namespace

TEST_F(StartupFailure, AnUnusableFileShowsWhyAndWhichFileKeepsItAndRetrySucceedsOnceFixed) {
    struct Case {
        const char* name;
        const char* language;  // stored language; "" when the file is damaged
        bool lockFolder;
        bool lockFile;
        QString title;
        QString says;  // part of the sentence
    };
    const Case cases[] = {
        {"damaged", "", false, false, "Could not start", "is damaged and could not be read"},
        {"read-only folder, Mongolian", "mn", true, false, "Эхлүүлж чадсангүй", "бичих эрхгүй"},
        {"read-only file, English", "en", false, true, "Could not start", "is not allowed to write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QFile::remove(path);
        if (*c.language) {
            seed(QString::fromLatin1(c.language));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, '\x7f'));
        }
        const QByteArray before = fileHash();
        if (c.lockFolder) QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        if (c.lockFile) QFile::setPermissions(path, QFile::ReadOwner);
        {
            test::OrdinaryFileAccess ordinary;
            start();
            ASSERT_TRUE(waitFor(Kind::error));
            EXPECT_EQ(shown(QStringLiteral("error-title")), c.title);
            EXPECT_TRUE(shown(QStringLiteral("error-text")).contains(c.says)) << qPrintable(shown("error-text"));
            EXPECT_TRUE(shown(QStringLiteral("error-text")).contains(path)) << qPrintable(shown("error-text"));
            EXPECT_EQ(fileHash(), before);

            // Nothing changes while the cause stays.
            ASSERT_TRUE(test::tap(app, QStringLiteral("error-retry")));
            ASSERT_TRUE(waitFor(Kind::error));
            EXPECT_EQ(fileHash(), before);

            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            if (!*c.language) QFile::rename(path, path + QStringLiteral(".damaged"));
            ASSERT_TRUE(test::tap(app, QStringLiteral("error-retry")));
            ASSERT_TRUE(waitFor(*c.language ? Kind::profiles : Kind::language));
        }
    }
}

// A damaged profile list is told as damaged data, also one whose text is intact but stored as
// another type: it is not read as no profiles, so nothing offers to start over and write a new
// list over it. Once another copy of the file is good again, "Try again" reads it anew and starts.
TEST_F(StartupFailure, ADamagedProfileListIsToldAndRetryReadsTheFileAgain) {
    const QString list = QStringLiteral(
        "[{\"id\":\"p1\",\"name\":\"Anna\",\"avatarColor\":\"#4CAF50\",\"createdAt\":\"2024-03-05T09:00:00.000\","
        "\"lastUsedAt\":\"2024-03-05T09:00:00.000\"}]");
    const struct {
        const char* name;
        QString text;
        Stored stored;
    } cases[] = {
        {"bad JSON", QStringLiteral("[{\"id\":1"), Stored::text},
        {"stored as a bool", list, Stored::boolRow},
        {"stored as a list", list, Stored::listOfIt},
        {"a list row holding the text", list, Stored::listRow},
        {"a row of an unknown type", list, Stored::unknownRow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QFile::remove(path);
        seed(QStringLiteral("en"));
        write(QStringLiteral("user_profiles"), c.text, c.stored);
        const Row before = row(QStringLiteral("user_profiles"));
        start();
        ASSERT_TRUE(waitFor(Kind::error));
        EXPECT_EQ(shown(QStringLiteral("error-text")),
                  QStringLiteral("Saved data is damaged and could not be read. Velorin left it unchanged."));
        EXPECT_EQ(test::findKey<QWidget>(app, QStringLiteral("profile-selection")), nullptr);
        ASSERT_TRUE(test::tap(app, QStringLiteral("error-retry")));
        ASSERT_TRUE(waitFor(Kind::error));
        EXPECT_EQ(row(QStringLiteral("user_profiles")), before);

        platform::SqlitePreferenceStore(path).setString(QStringLiteral("user_profiles"), QStringLiteral("[]"));
        ASSERT_TRUE(test::tap(app, QStringLiteral("error-retry")));
        ASSERT_TRUE(waitFor(Kind::profiles));
    }
}

// The active profile's data cannot be read at start (bad JSON, or intact JSON stored as another
// type): the chooser that shows instead says why in the person's language, and the stored row stays
// as it was, also after the program ends; a profile read fine says nothing.
TEST_F(StartupFailure, AnActiveProfileWhoseDataCannotBeReadSaysSoAtStart) {
    const QString id = QStringLiteral("8a2f7c1e-5b3d-4e6f-9a0b-1c2d3e4f5a6b");
    const QString list = QStringLiteral(
        "[{\"id\":\"%1\",\"name\":\"Bat\",\"avatarColor\":\"#4CAF50\",\"createdAt\":\"2024-03-05T09:00:00.000\","
        "\"lastUsedAt\":\"2024-03-05T09:00:00.000\"}]").arg(id);
    const char* kept = "{\"fontSize\":24,\"notes\":[],\"bookmarks\":[]}";
    const char* english = "This profile's saved data is damaged and could not be opened. Velorin left it unchanged.";
    const struct {
        const char* language;
        const char* data;
        Stored stored;
        const char* said;   // nothing when empty
    } cases[] = {
        {"en", "{broken", Stored::text, english},
        {"mn", "{broken", Stored::text, "Энэ профайлын хадгалсан өгөгдөл гэмтсэн тул нээж чадсангүй. Велорин түүнийг өөрчлөөгүй."},
        {"en", kept, Stored::boolRow, english},
        {"en", kept, Stored::listOfIt, english},
        {"en", kept, Stored::listRow, english},
        {"en", kept, Stored::unknownRow, english},
        {"en", "{}", Stored::text, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.data + " " + std::to_string(int(c.stored)));
        seed(QString::fromUtf8(c.language));
        {
            platform::SqlitePreferenceStore seeded(path);
            seeded.setString(QStringLiteral("user_profiles"), list);
            seeded.setString(QStringLiteral("active_profile_id"), id);
        }
        write(ProfileService::dataKey(id), QString::fromUtf8(c.data), c.stored);
        const Row before = row(ProfileService::dataKey(id));
        registry = std::make_unique<platform::PluginRegistry>();
        registry->setAssetBundle(std::make_shared<test::TestAssets>());
        setPlatformRegistry(registry.get());
        start();
        if (!*c.said) {
            ASSERT_TRUE(waitFor(Kind::home));
            EXPECT_EQ(SnackBar::current(app), nullptr);
        } else {
            ASSERT_TRUE(waitFor(Kind::profiles));
            ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(app) != nullptr; }));
            EXPECT_EQ(SnackBar::current(app)->text(), QString::fromUtf8(c.said));
            EXPECT_TRUE(SnackBar::current(app)->isVisible());
            EXPECT_TRUE(test::findKey<QWidget>(app, QStringLiteral("profile-card-") + id));
        }
        delete app;
        app = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store.reset();
        if (*c.said) {
            EXPECT_EQ(row(ProfileService::dataKey(id)), before);
        }
    }
}

// Tapping a profile whose data cannot be read says so, and leaves its data as it was: also a
// large one, read behind the loading page, whose profile page is a new one afterwards, and intact
// JSON stored as another type.
TEST_F(StartupFailure, AProfileWhoseDataCannotBeReadSaysSoWhenTapped) {
    seed(QStringLiteral("en"));
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    const QString large = QStringLiteral("{\"bookmarks\":[") + QStringLiteral("{\"id\":\"x\"},").repeated(300000);
    const QString kept = QStringLiteral("{\"fontSize\":24,\"notes\":[],\"bookmarks\":[]}");
    const struct {
        QString damaged;
        Stored stored;
    } cases[] = {{QStringLiteral("{broken"), Stored::text}, {large, Stored::text}, {kept, Stored::boolRow},
                 {kept, Stored::listOfIt}, {kept, Stored::listRow}, {kept, Stored::unknownRow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.damaged.size()) + " " + std::to_string(int(c.stored)));
        const UserProfile profile = test::await(app->profiles().createProfile(QStringLiteral("Bat")));
        const QString key = ProfileService::dataKey(profile.id());
        if (c.stored != Stored::text) {
            ASSERT_TRUE(store->flushLater());
            write(key, c.damaged, c.stored);
            store->reload();
        } else {
            store->setString(key, c.damaged);
            ASSERT_TRUE(store->flushLater());
        }
        const Row before = row(key);
        QTest::qWait(20);
        if (SnackBar* old = SnackBar::current(app)) delete old;
        ASSERT_TRUE(test::tap(app, QStringLiteral("profile-card-") + profile.id()));
        ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(app) != nullptr; }));
        EXPECT_EQ(
            SnackBar::current(app)->text(),
            QStringLiteral("This profile's saved data is damaged and could not be opened. Velorin left it unchanged."));
        ASSERT_TRUE(waitFor(Kind::profiles));
        QTest::qWait(100);  // a few frames: the message outlives the page that was tapped
        ASSERT_TRUE(SnackBar::current(app));
        EXPECT_TRUE(SnackBar::current(app)->isVisible());
        ASSERT_TRUE(store->flushLater());
        EXPECT_EQ(row(key), before);
        // The chooser keeps room for the next case's card.
        test::await(app->profiles().deleteProfile(profile.id()));
    }
}
