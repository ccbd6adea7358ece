// Two installations of the program on one account against the emulators, each with its own
// preference store and keyring: one deletes the account, the other must not write it back, and
// no local profile stays linked to the deleted account on either.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "cloud/emulator_support.h"
#include "platform/cloud_core.h"
#include "platform/keyring.h"
#include "platform/memory_preference_store.h"
#include "services/auth_service.h"
#include "services/clock.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using test::await;

const QString kEmail = QStringLiteral("anna@velorin.test");
const QString kPassword = QStringLiteral("secret-1");

QCoro::Task<> suspend(FirestoreSyncService* sync) { co_await sync->suspendForAccountDeletion(); }

// One installation: the cloud app with its own client and keyring, its own preference store and
// profiles, and the sign-in and sync services wired as the program wires them.
struct Installation {
    std::shared_ptr<platform::MemoryKeyring> keyring = std::make_shared<platform::MemoryKeyring>();
    std::shared_ptr<platform::CloudApp> app = std::make_shared<platform::CloudApp>();
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    AuthService auth;
    FirestoreSyncService sync{profiles};

    explicit Installation(const QStringList& names) {
        app->name = QStringLiteral("[DEFAULT]");
        app->options.projectId = test::emulatorProject;
        app->auth = test::newAuthClient(keyring);
        app->firestore = test::storeFor(app->auth);
        for (const QString& name : names) await(profiles.createProfile(name));
        await(profiles.selectProfile(profiles.profiles().first().id()));
        await(auth.initialize(app));
        EXPECT_TRUE(QTest::qWaitFor([&] { return auth.currentUser().has_value(); }, 10000));
        await(sync.initialize(app->firestore, app->auth));
        FirestoreSyncService* s = &sync;
        auth.setBeforeAccountDeletion([s] { return suspend(s); });
        QObject::connect(&auth, &AuthService::accountGone, &sync, &FirestoreSyncService::noteAccountGone);
    }
    ~Installation() { sync.dispose(); }

    void link(const QString& profileId) {
        await(profiles.selectProfile(profileId));
        ASSERT_EQ(await(sync.linkLocalProfile()), LinkResult::ok());
    }
    std::optional<QString> linkOf(int index) const { return profiles.profiles().at(index).linkedAccountId(); }
};

int storedDocuments(const QString& uid) {
    auto owner = test::ownerStore();
    int count = await(owner->get(QStringLiteral("users/") + uid)) ? 1 : 0;
    for (const char* collection :
         {"bookmarks", "underlines", "memos", "notes", "deletions", "readingPosition", "settings", "readingMarks"})
        count += static_cast<int>(await(owner->list(QStringLiteral("users/%1/%2").arg(uid, collection))).size());
    return count;
}

class AccountDeletionCloud : public ::testing::Test {
protected:
    AccountDeletionCloud() {
        test::resetEmulators();
        Clock::setInstance(&clock);
    }
    ~AccountDeletionCloud() override { Clock::setInstance(nullptr); }
    ManualClock clock{QDateTime::currentDateTimeUtc()};
};

TEST_F(AccountDeletionCloud, ADeletedAccountIsNotWrittenBackAndNoProfileStaysLinked) {
    // The laptop creates the account and links its profile.
    Installation laptop({QStringLiteral("Anna")});
    ASSERT_TRUE(await(laptop.auth.createAccount(kEmail, kPassword, QStringLiteral("Anna"))).success);
    laptop.link(laptop.profiles.profiles()[0].id());
    await(laptop.profiles.addBookmark(VerseReference("jhn", 3, "16")));
    ASSERT_TRUE(await(laptop.sync.syncToCloud()).success);
    const QString uid = laptop.auth.currentUser()->uid;
    ASSERT_GT(storedDocuments(uid), 2);

    // The phone signs in to it and links two of its three profiles.
    Installation phone({QStringLiteral("Anna"), QStringLiteral("Bat"), QStringLiteral("Cem")});
    ASSERT_TRUE(await(phone.auth.signInWithEmailPassword(kEmail, kPassword)).success);
    phone.link(phone.profiles.profiles()[1].id());
    phone.link(phone.profiles.profiles()[0].id());
    ASSERT_EQ(phone.linkOf(0), uid);
    ASSERT_EQ(phone.linkOf(1), uid);

    // The phone deletes the account.
    const AuthResult deleted = await(phone.auth.deleteAccount());
    ASSERT_TRUE(deleted.success) << deleted.code.value_or(QString()).toStdString();
    ASSERT_EQ(storedDocuments(uid), 0);
    EXPECT_EQ(phone.linkOf(0), std::nullopt);
    EXPECT_EQ(phone.linkOf(1), std::nullopt) << "another local profile stayed linked to the deleted account";
    EXPECT_EQ(phone.linkOf(2), std::nullopt);

    // The laptop, still holding a valid token, changes something and restores as it does every
    // 300 seconds: nothing of the account comes back.
    QSignalSpy gone(&laptop.sync, &FirestoreSyncService::accountDeleted);
    await(laptop.profiles.addBookmark(VerseReference("rom", 8, "28")));
    EXPECT_FALSE(await(laptop.sync.syncToCloud()).success);
    EXPECT_FALSE(await(laptop.sync.restoreForActiveProfile(true)).success);
    EXPECT_EQ(storedDocuments(uid), 0) << "the deleted account was written back";
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(laptop.linkOf(0), std::nullopt);
    EXPECT_EQ(laptop.profiles.profileData()->bookmarks().size(), 2) << "the local data stays";

    // Its next token refresh learns the same from the sign-in service and signs out.
    std::optional<QString> code;
    try {
        await(laptop.app->auth->idToken(true));
    } catch (const platform::AuthError& e) {
        code = e.code();
    }
    // The service answers "user-not-found"; the emulator calls a deleted user's refresh token invalid.
    EXPECT_TRUE(code == QLatin1String("user-not-found") || code == QLatin1String("invalid-user-token"))
        << code.value_or(QString()).toStdString();
    EXPECT_FALSE(laptop.app->auth->currentUser());
    EXPECT_EQ(storedDocuments(uid), 0);
}

// The account is deleted on the server while this installation is signed in to it. Signing in to
// the linked account again learns that the address is unknown: the profile is unlinked as after a
// deletion (the deletion sentence follows `accountDeleted`), and its data stays.
TEST_F(AccountDeletionCloud, SigningInAgainToADeletedAccountUnlinksTheProfileAndKeepsItsData) {
    const struct {
        const char* name;
        bool refreshFirst;  // the token refresh was refused first, and signed the installation out
    } cases[] = {{"after the session expired", true}, {"while the session still looks alive", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::resetEmulators();
        Installation laptop({QStringLiteral("Anna"), QStringLiteral("Bat")});
        ASSERT_TRUE(await(laptop.auth.createAccount(kEmail, kPassword, QStringLiteral("Anna"))).success);
        laptop.link(laptop.profiles.profiles()[0].id());
        await(laptop.profiles.addBookmark(VerseReference("jhn", 3, "16")));
        ASSERT_TRUE(await(laptop.sync.syncToCloud()).success);
        const QString uid = laptop.auth.currentUser()->uid;

        test::deleteAccountOnServer(uid);
        QSignalSpy gone(&laptop.sync, &FirestoreSyncService::accountDeleted);
        if (c.refreshFirst) {
            try {
                await(laptop.app->auth->idToken(true));
            } catch (const platform::AuthError&) {
            }
            ASSERT_FALSE(laptop.auth.currentUser());
            // The emulator calls the refresh token invalid, as for a revoked session: still linked.
            ASSERT_EQ(laptop.linkOf(0), uid);
        }

        const AuthResult again = await(laptop.auth.signInAgainWithEmail(uid, kEmail, kPassword));
        EXPECT_FALSE(again.success);
        EXPECT_EQ(again.code, QStringLiteral("user-not-found"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !laptop.linkOf(0).has_value(); }, 10000));
        EXPECT_EQ(gone.count(), 1);
        EXPECT_TRUE(laptop.sync.isAccountGone(uid));
        EXPECT_EQ(laptop.profiles.activeProfile()->id(), laptop.profiles.profiles()[0].id());
        EXPECT_EQ(laptop.profiles.profiles()[0].name(), QStringLiteral("Anna"));
        ASSERT_TRUE(laptop.profiles.profileData());
        EXPECT_EQ(laptop.profiles.profileData()->bookmarks().size(), 1) << "the local data stays";
        EXPECT_FALSE(laptop.sync.isPausedForActiveProfile());
    }
}

// The account is turned off on the server: the next token refresh signs this installation out
// and sync waits, the link kept. Once the account is on again, the kept session signs back in at
// its next try and sync goes on, without the password.
TEST_F(AccountDeletionCloud, ATurnedOffAccountResumesWithoutThePasswordOnceItIsOnAgain) {
    Installation laptop({QStringLiteral("Anna")});
    ASSERT_TRUE(await(laptop.auth.createAccount(kEmail, kPassword, QStringLiteral("Anna"))).success);
    laptop.link(laptop.profiles.profiles()[0].id());
    const QString uid = laptop.auth.currentUser()->uid;

    test::setAccountDisabled(uid, true);
    QSignalSpy turnedOff(&laptop.sync, &FirestoreSyncService::accountDisabled);
    try {
        await(laptop.app->auth->idToken(true));
    } catch (const platform::AuthError&) {
    }
    ASSERT_EQ(turnedOff.count(), 1);
    EXPECT_FALSE(laptop.auth.currentUser());
    EXPECT_TRUE(laptop.sync.isAccountDisabled(uid));
    EXPECT_EQ(laptop.linkOf(0), uid);
    EXPECT_FALSE(laptop.keyring->values().isEmpty()) << "the session is kept for when the account is back";

    // Still off at the next try: nothing changes, and it is tried again later.
    clock.advance(AuthService::turnedOffRetry);
    QTest::qWait(500);
    EXPECT_FALSE(laptop.auth.currentUser());
    EXPECT_TRUE(laptop.sync.isAccountDisabled(uid));

    test::setAccountDisabled(uid, false);
    clock.advance(AuthService::turnedOffRetry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return laptop.auth.currentUser().has_value(); }, 20000));
    EXPECT_EQ(laptop.auth.currentUser()->uid, uid);
    EXPECT_FALSE(laptop.sync.isAccountDisabled(uid));
    EXPECT_EQ(laptop.linkOf(0), uid);
    await(laptop.profiles.addBookmark(VerseReference("jhn", 3, "16")));
    EXPECT_TRUE(await(laptop.sync.syncToCloud()).success);
    EXPECT_EQ(await(test::ownerStore()->list(QStringLiteral("users/%1/bookmarks").arg(uid))).size(), 1);
}

}  // namespace
}  // namespace velorin
