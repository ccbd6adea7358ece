// Which account a profile's data may go to: a profile linked to one account syncs only with that
// account signed in, a deleted account is never written back, and an unreachable store reads as
// waiting for the network.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/memory_preference_store.h"
#include "services/cloud/cloud_documents.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/test_support.h"
#include "unit/services/cloud/fake_cloud.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::await;
using test::SyncFakeAuth;
using test::SyncFakeStore;

namespace {

UserProfile linkedTo(const UserProfile& profile, const QString& uid) {
    return profile.copyWith({.linkedAccountId = uid, .linkedAccountEmail = uid + "@mail.test"});
}

int documentsUnder(const SyncFakeStore& store, const QString& uid) {
    int count = 0;
    for (const QString& path : store.documents.keys())
        if (path == "users/" + uid || path.startsWith("users/" + uid + "/")) ++count;
    return count;
}

// One installation: its preference store, profiles, sign-in client and sync service.
struct Device {
    Device() {
        Clock::setInstance(&clock);
        // Retries keep their count but not their pauses.
        sync.setRetryPolicy({.attempts = 3, .firstPause = 1ms, .longestPause = 2ms});
    }
    ~Device() {
        sync.dispose();
        Clock::setInstance(nullptr);
    }

    // "Anna" active and linked to `linkedUid` (none: unlinked), "Bat" linked to x as well, "Cem"
    // linked to another account; the service started with `signedIn` signed in.
    void start(std::optional<QString> linkedUid, std::optional<QString> signedIn) {
        anna = await(profiles.createProfile("Anna"));
        bat = await(profiles.createProfile("Bat"));
        cem = await(profiles.createProfile("Cem"));
        await(profiles.updateProfile(linkedTo(bat, "x")));
        await(profiles.updateProfile(linkedTo(cem, "other")));
        if (linkedUid) {
            await(profiles.updateProfile(linkedTo(anna, *linkedUid)));
            // Linking wrote the account's document.
            store->documents.insert("users/" + *linkedUid,
                                    platform::Fields{{"displayName", cloud::stringValue("Anna")}});
        }
        await(profiles.selectProfile(anna.id()));
        await(profiles.addBookmark(VerseReference("gen", 1, "1")));
        if (signedIn) auth->user = SyncFakeAuth::userOf(*signedIn, *signedIn + "@mail.test");
        await(sync.initialize(store, auth));
    }
    std::optional<QString> linkOf(const UserProfile& profile) const {
        for (const UserProfile& p : profiles.profiles())
            if (p.id() == profile.id()) return p.linkedAccountId();
        return QStringLiteral("missing");
    }

    ManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 0), QTimeZone::utc())};
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    std::shared_ptr<SyncFakeStore> store = std::make_shared<SyncFakeStore>();
    std::shared_ptr<SyncFakeAuth> auth = std::make_shared<SyncFakeAuth>();
    FirestoreSyncService sync{profiles};
    UserProfile anna{"", std::nullopt}, bat{"", std::nullopt}, cem{"", std::nullopt};
};

struct AccountSyncTest : ::testing::Test, Device {};

TEST_F(AccountSyncTest, ALinkedProfileSyncsOnlyWhileItsOwnAccountIsSignedIn) {
    // A lost session: the next start signed in anonymously as a new user.
    start(QStringLiteral("x"), QStringLiteral("anon"));
    EXPECT_TRUE(sync.isPausedForActiveProfile());
    await(profiles.addBookmark(VerseReference("gen", 1, "2")));
    clock.advance(FirestoreSyncService::restorePeriod + 5s);
    EXPECT_FALSE(await(sync.restoreForActiveProfile(true)).success);
    EXPECT_FALSE(await(sync.syncToCloud()).success);
    EXPECT_FALSE(await(sync.pullFromCloud()).success);
    EXPECT_EQ(documentsUnder(*store, "anon"), 0) << "the linked profile's data went into another account";
    EXPECT_EQ(documentsUnder(*store, "x"), 1);
    EXPECT_EQ(sync.state().status, SyncStatus::paused);

    // Its own account signs in again: sync goes on, into that account only.
    auth->signIn("x", QStringLiteral("x@mail.test"));
    EXPECT_FALSE(sync.isPausedForActiveProfile());
    // The sign-in starts a push that yields to the event loop on a slow build.
    (void)QTest::qWaitFor([&] { return documentsUnder(*store, "x") > 2 && sync.state().status != SyncStatus::syncing; },
                    10'000);
    EXPECT_EQ(documentsUnder(*store, "anon"), 0);
    EXPECT_GT(documentsUnder(*store, "x"), 2);
    EXPECT_EQ(store->plain("users/x")["email"], "x@mail.test");

    // Nobody signed in (the session ended): paused again, nothing written anywhere.
    auth->signOut();
    EXPECT_TRUE(sync.isPausedForActiveProfile());
}

TEST_F(AccountSyncTest, AnUnlinkedProfileStillSyncsWithTheAccountSignedIn) {
    start(std::nullopt, QStringLiteral("anon"));
    EXPECT_FALSE(sync.isPausedForActiveProfile());
    EXPECT_GT(documentsUnder(*store, "anon"), 1);
}

TEST(AccountSync, AnAccountDeletedElsewhereIsNeverWrittenBack) {
    const struct {
        const char* how;
        std::function<void(Device&)> gone;
    } rows[] = {
        // Its documents went while this device stayed signed in with a valid token.
        {"documents gone",
         [](Device& t) {
             t.store->documents.clear();
             t.clock.advance(FirestoreSyncService::restorePeriod);
         }},
        // A change pushed after the deletion.
        {"documents gone before a push",
         [](Device& t) {
             t.store->documents.clear();
             await(t.profiles.addBookmark(VerseReference("gen", 1, "3")));
             t.clock.advance(3s);
         }},
        // The token refresh said the user no longer exists.
        {"refresh refused",
         [](Device& t) {
             t.store->documents.clear();
             t.auth->user.reset();
             emit t.auth->userChanged();
             emit t.auth->sessionEnded("x", "user-not-found");
         }},
        // An unlinked profile is active while the account is signed in: still not written back.
        {"another profile active",
         [](Device& t) {
             const UserProfile dan = await(t.profiles.createProfile("Dan"));
             await(t.profiles.selectProfile(dan.id()));
             t.clock.advance(3s);
             t.store->documents.clear();
             await(t.profiles.addBookmark(VerseReference("gen", 1, "4")));
             t.clock.advance(3s);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        Device fresh;
        fresh.start(QStringLiteral("x"), QStringLiteral("x"));
        ASSERT_TRUE(fresh.store->plain("users/x").is_object());
        QSignalSpy deleted(&fresh.sync, &FirestoreSyncService::accountDeleted);
        row.gone(fresh);
        fresh.clock.advance(FirestoreSyncService::restorePeriod * 2);
        const auto bookmarks = fresh.profiles.profileData()->bookmarks();
        await(fresh.profiles.addBookmark(VerseReference("gen", 2, "1")));
        fresh.clock.advance(3s);

        EXPECT_EQ(documentsUnder(*fresh.store, "x"), 0) << "the deleted account came back";
        EXPECT_EQ(deleted.count(), 1);
        EXPECT_EQ(fresh.linkOf(fresh.anna), std::nullopt);
        EXPECT_EQ(fresh.linkOf(fresh.bat), std::nullopt);
        EXPECT_EQ(fresh.linkOf(fresh.cem), QStringLiteral("other"));
        // The local data stays.
        EXPECT_EQ(fresh.profiles.profileData()->bookmarks().size(), bookmarks.size() + 1);
    }
}

// A turned-off account is not a deleted one: sync waits, every link stays, nothing is written to
// it, and it goes on once the account signs in again.
TEST(AccountSync, ADisabledAccountPausesSyncAndKeepsTheLinks) {
    const struct {
        const char* how;
        bool sessionForgotten;  // the client dropped the session before telling (as it does)
    } rows[] = {{"session forgotten", true}, {"still signed in", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        Device fresh;
        fresh.start(QStringLiteral("x"), QStringLiteral("x"));
        (void)QTest::qWaitFor([&] { return fresh.sync.state().status != SyncStatus::syncing; }, 10'000);
        const int before = documentsUnder(*fresh.store, "x");
        QSignalSpy deleted(&fresh.sync, &FirestoreSyncService::accountDeleted);
        QSignalSpy disabled(&fresh.sync, &FirestoreSyncService::accountDisabled);
        if (row.sessionForgotten) {
            fresh.auth->user.reset();
            emit fresh.auth->userChanged();
        }
        emit fresh.auth->sessionEnded("x", "user-disabled");
        await(fresh.profiles.addBookmark(VerseReference("gen", 2, "1")));
        fresh.clock.advance(FirestoreSyncService::restorePeriod + 5s);

        EXPECT_EQ(deleted.count(), 0);
        EXPECT_EQ(disabled.count(), 1);
        EXPECT_TRUE(fresh.sync.isAccountDisabled("x"));
        EXPECT_FALSE(fresh.sync.isAccountGone("x"));
        EXPECT_EQ(fresh.sync.state().status, SyncStatus::paused);
        EXPECT_EQ(fresh.linkOf(fresh.anna), QStringLiteral("x"));
        EXPECT_EQ(fresh.linkOf(fresh.bat), QStringLiteral("x"));
        EXPECT_EQ(documentsUnder(*fresh.store, "x"), before) << "a turned-off account was written to";
        EXPECT_FALSE(await(fresh.sync.syncToCloud()).success);

        // Turned on again: its next sign-in goes on syncing, the new bookmark included.
        if (!row.sessionForgotten) fresh.auth->signOut();
        fresh.auth->signIn("x", QStringLiteral("x@mail.test"));
        EXPECT_FALSE(fresh.sync.isAccountDisabled("x"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return documentsUnder(*fresh.store, "x") > before; }, 10'000));
    }
}

TEST_F(AccountSyncTest, ARevokedSessionKeepsTheLinkAndPauses) {
    start(QStringLiteral("x"), QStringLiteral("x"));
    QSignalSpy deleted(&sync, &FirestoreSyncService::accountDeleted);
    auth->user.reset();
    emit auth->userChanged();
    emit auth->sessionEnded("x", "user-token-expired");
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_EQ(linkOf(anna), QStringLiteral("x"));
    EXPECT_TRUE(sync.isPausedForActiveProfile());
}

TEST_F(AccountSyncTest, DeletingTheAccountHereUnlinksEveryProfileLinkedToIt) {
    start(QStringLiteral("x"), QStringLiteral("x"));
    await(sync.suspendForAccountDeletion());
    store->documents.clear();
    auth->signOut();  // the deleted user's session is forgotten
    EXPECT_EQ(linkOf(anna), std::nullopt);
    EXPECT_EQ(linkOf(bat), std::nullopt);
    EXPECT_EQ(linkOf(cem), QStringLiteral("other"));
    EXPECT_EQ(documentsUnder(*store, "x"), 0);
}

TEST_F(AccountSyncTest, AnUnreachableStoreReadsAsWaitingForTheNetwork) {
    start(std::nullopt, QStringLiteral("u1"));
    // A store that does not answer: after 8 seconds the status says so, in a sentence.
    store->listDelay = 20s;
    auto restore = sync.restoreForActiveProfile(true);
    clock.advance(7900ms);
    EXPECT_EQ(sync.state().status, SyncStatus::syncing);
    clock.advance(200ms);
    EXPECT_EQ(sync.state().status, SyncStatus::offline);
    EXPECT_EQ(sync.state().message, WaitingForNetwork::text);
    store->listDelay.reset();
    clock.advance(20s);
    await(std::move(restore));

    // Refused connections or a transport timeout: the same sentence, never the transport's text.
    for (const char* code : {"network", "timeout", "network-request-failed"}) {
        store->failListsWith = QString::fromLatin1(code);
        const SyncResult result = await(sync.restoreForActiveProfile(true));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, WaitingForNetwork::text) << code;
        EXPECT_EQ(sync.state().status, SyncStatus::offline) << code;
        EXPECT_EQ(sync.state().message, WaitingForNetwork::text) << code;
    }
}

}  // namespace
