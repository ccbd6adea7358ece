// Sync and usage count against the local emulators: two devices with their own preference
// stores, signed in to one account, converge; offline changes arrive later; the usage count
// creates its records. Timers stand still (ManualClock); each step is awaited.
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "cloud/emulator_support.h"
#include "platform/keyring.h"
#include "platform/memory_preference_store.h"
#include "platform/network_http_transport.h"
#include "platform/rest_cloud_core.h"
#include "services/clock.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "services/usage_ping.h"
#include "support/test_support.h"

using namespace velorin;
using test::await;

namespace {

// The project every Device and the usage endpoint address; the owner-token URLs below build their
// document paths from it too.
const QString kProject = QStringLiteral("demo-velorin");

// Passes requests on, or fails them as a dropped network would.
class SwitchableTransport : public platform::HttpTransport {
public:
    // Read on each send, so setting it between awaits affects only requests sent afterwards; a
    // request already passed on runs to its end.
    bool offline = false;
    QCoro::Task<platform::HttpResponse> send(platform::HttpRequest request,
                                             std::chrono::milliseconds timeout) override {
        // The throw happens inside the coroutine, so the caller meets the CloudError only when it
        // awaits the task; the offline test below expects the sync service to end in
        // SyncStatus::offline after it.
        if (offline) throw platform::CloudError("network", "offline");
        auto response = co_await _inner.send(std::move(request), timeout);
        co_return response;
    }

private:
    platform::NetworkHttpTransport _inner;
};

// Reads the store with the emulator's owner token, which passes every access rule, through a
// transport of its own, so neither a device's switch nor its sign-in affects what it sees; blocks
// for up to 10 seconds.
platform::HttpResponse adminRequest(QByteArray method, const QUrl& url) {
    platform::NetworkHttpTransport transport;
    platform::HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    request.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer owner")});
    return await(transport.send(std::move(request), std::chrono::seconds(10)));
}

QUrl storeUrl(const QString& path) { return QUrl(QStringLiteral("http://%1/%2").arg(test::storeEmulatorHost(), path)); }

struct Device {
    // Each device gets its own switchable transport so one can go offline alone, and a memory
    // keyring so its sign-in stays with it; a profile is created and selected before the sync
    // service ever runs, so restore has an active profile.
    explicit Device(const QString& name) : transport(std::make_shared<SwitchableTransport>()) {
        core = std::make_shared<platform::RestCloudCore>(transport, std::make_shared<platform::MemoryKeyring>());
        platform::CloudOptions options;
        options.apiKey = QStringLiteral("fake-api-key");
        options.projectId = kProject;
        app = core->initializeApp(QStringLiteral("[DEFAULT]"), options);
        const UserProfile profile = await(profiles.createProfile(name));
        await(profiles.selectProfile(profile.id()));
    }
    // Disposes the service in the body, while the profile service and app it was given are still
    // alive; members are destroyed only after this.
    ~Device() { sync.dispose(); }

    // Sets, so two devices compare equal whatever order their lists hold.
    QSet<QString> bookmarkIds() const {
        QSet<QString> ids;
        for (const Bookmark& b : profiles.profileData()->bookmarks()) ids.insert(b.id());
        return ids;
    }
    QSet<QString> noteIds() const {
        QSet<QString> ids;
        for (const Note& n : profiles.profileData()->notes()) ids.insert(n.id());
        return ids;
    }

    std::shared_ptr<SwitchableTransport> transport;
    std::shared_ptr<platform::RestCloudCore> core;
    std::shared_ptr<platform::CloudApp> app;
    platform::MemoryPreferenceStore prefs;
    // Declaration order matters: prefs is built before profiles and profiles before sync, since
    // each is constructed from the one above it.
    ProfileService profiles{prefs};
    FirestoreSyncService sync{profiles};
};

class SyncEmulatorTest : public ::testing::Test {
protected:
    SyncEmulatorTest() {
        // The app's cloud core and the usage count find the emulators by these variables.
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", test::authEmulatorHost().toUtf8());
        qputenv("FIRESTORE_EMULATOR_HOST", test::storeEmulatorHost().toUtf8());
        test::resetEmulators();
        // The ManualClock stands still, so timers never fire and every sync step happens only when
        // a test awaits it; the destructor unsets it before the clock member is destroyed.
        Clock::setInstance(&clock);
    }
    ~SyncEmulatorTest() override { Clock::setInstance(nullptr); }

    ManualClock clock{QDateTime::currentDateTimeUtc()};
};

TEST_F(SyncEmulatorTest, TwoDevicesOnOneAccountConverge) {
    Device laptop("Laptop");
    await(laptop.app->auth->createUserWithEmail("anna@example.com", "secret-1"));
    await(laptop.profiles.addBookmark(VerseReference("gen", 1, "1")));
    await(laptop.profiles.addBookmark(VerseReference("jhn", 3, "16")));
    await(laptop.sync.initialize(laptop.app->firestore, laptop.app->auth));
    // Passing true here pushes the laptop's two bookmarks, so the phone's first restore can pull
    // them.
    ASSERT_EQ(await(laptop.sync.restoreForActiveProfile(true)), SyncResult::ok());

    Device phone("Phone");
    await(phone.app->auth->signInWithEmail("anna@example.com", "secret-1"));
    const Note note("Psalm", "text",
                    Note::Options{.linkedVerses = QList<VerseReference>{VerseReference("psa", 23, "1")},
                                  .spans = {NoteSpan(0, 4, true, 0xFF336699, 18.0)},
                                  .ink = Handwriting({InkStroke({{0.1, 0.2, 1.0}, {0.3, 0.4, 0.5}})})});
    await(phone.profiles.addNote(note));
    await(phone.sync.initialize(phone.app->firestore, phone.app->auth));
    ASSERT_EQ(await(phone.sync.restoreForActiveProfile(true)), SyncResult::ok());
    EXPECT_EQ(phone.bookmarkIds(), laptop.bookmarkIds());

    // The phone deletes a bookmark and colours a verse; the laptop edits nothing and pulls.
    const QString removed = phone.profiles.profileData()->bookmarks()[0].id();
    await(phone.profiles.removeBookmark(removed));
    await(phone.profiles.addUnderline(VerseReference("rom", 8, "28"), HighlightColor::green));
    // Pushes the deletion and the underline; the laptop's next restore must then drop the removed
    // bookmark, not push it back.
    ASSERT_EQ(await(phone.sync.syncToCloud()), SyncResult::ok());
    ASSERT_EQ(await(laptop.sync.restoreForActiveProfile(true)), SyncResult::ok());

    EXPECT_FALSE(laptop.bookmarkIds().contains(removed));
    EXPECT_EQ(laptop.bookmarkIds(), phone.bookmarkIds());
    EXPECT_EQ(laptop.profiles.profileData()->underlines(), phone.profiles.profileData()->underlines());
    // ASSERT, since notes()[0] is read next and would be out of range on an empty list.
    ASSERT_EQ(laptop.noteIds(), QSet<QString>{note.id()});
    // Whole doubles and integers survive the real store's typed values.
    const Note& copy = laptop.profiles.profileData()->notes()[0];
    EXPECT_EQ(copy.spans(), note.spans());
    EXPECT_EQ(copy.ink(), note.ink());
    EXPECT_EQ(copy.linkedVerses(), note.linkedVerses());
    // Compared in microseconds, which the round trip through the store's typed values must keep
    // exactly.
    EXPECT_EQ(copy.updatedAt().microsecondsSinceEpoch(), note.updatedAt().microsecondsSinceEpoch());
}

TEST_F(SyncEmulatorTest, ChangesMadeOfflineReachTheCloudLater) {
    Device laptop("Laptop");
    await(laptop.app->auth->signInAnonymously());
    await(laptop.sync.initialize(laptop.app->firestore, laptop.app->auth));
    ASSERT_TRUE(await(laptop.sync.restoreForActiveProfile(true)).success);

    laptop.transport->offline = true;
    await(laptop.profiles.addBookmark(VerseReference("mat", 5, "3")));
    // The push fails at the transport, and the new bookmark stays only on the device.
    EXPECT_FALSE(await(laptop.sync.syncToCloud()).success);
    EXPECT_EQ(laptop.sync.state().status, SyncStatus::offline);

    laptop.transport->offline = false;
    // Back online, the next restore must push the bookmark left behind while offline; the
    // owner-token read then finds its document under the user's path.
    ASSERT_EQ(await(laptop.sync.restoreForActiveProfile(true)), SyncResult::ok());
    const QString uid = laptop.app->auth->currentUser()->uid;
    const QString id = laptop.profiles.profileData()->bookmarks()[0].id();
    const auto stored = adminRequest(
        "GET",
        storeUrl("v1/projects/" + kProject + "/databases/(default)/documents/users/" + uid + "/bookmarks/" + id));
    EXPECT_EQ(stored.status, 200);
}

TEST_F(SyncEmulatorTest, TheUsageCountCreatesOneRecordPerPeriodAndInstall) {
    platform::MemoryPreferenceStore prefs;
    UsagePing ping;
    ping.setPreferences(&prefs);
    ping.setEndpoint(UsageEndpoint::forProject(kProject));
    await(ping.record(false));
    // One preference key for each of the four periods is set once its record is sent.
    for (const char* period : {"i", "d", "w", "m"})
        EXPECT_TRUE(prefs.getString(QString("usage_sent_") + period).has_value()) << period;

    const auto listed =
        adminRequest("GET", storeUrl("v1/projects/" + kProject + "/databases/(default)/documents/usage"));
    ASSERT_EQ(listed.status, 200);
    const auto documents = nlohmann::json::parse(listed.body.toStdString())["documents"];
    // Four records, one for each period of this single install.
    ASSERT_EQ(documents.size(), 4u);
    const auto& fields = documents[0]["fields"];
    EXPECT_EQ(fields["platform"]["stringValue"], "macos");
    EXPECT_EQ(fields["signedIn"]["booleanValue"], false);

    // Sending a period again for the same install meets the existing record: still counted.
    prefs.remove("usage_sent_d");
    await(ping.record(false));
    EXPECT_TRUE(prefs.getString("usage_sent_d").has_value());
}

}  // namespace
