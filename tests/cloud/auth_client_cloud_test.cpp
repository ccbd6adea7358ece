// The sign-in client against the Auth emulator.
#include <gtest/gtest.h>

#include "cloud/emulator_support.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using platform::AuthError;
using test::await;

// Fixture that clears every account and document in both emulators before each test, so uids,
// taken addresses and stored codes from earlier tests cannot affect the checks.
class AuthClientCloud : public ::testing::Test {
protected:
    void SetUp() override { test::resetEmulators(); }
};

// Runs the call and returns the code of the AuthError it throws, or the text "no error" when it
// returns normally, so a missing refusal shows up as a readable mismatch. Exceptions of other
// types are not caught and fail the test. Example: a sign-in with a wrong password yields
// "wrong-password".
QString codeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AuthError& e) {
        return e.code();
    }
    return QStringLiteral("no error");
}

TEST_F(AuthClientCloud, LinkingAnEmailKeepsTheAnonymousUidAndASecondDeviceSignsInToIt) {
    auto keyring = std::make_shared<platform::MemoryKeyring>();
    auto client = test::newAuthClient(keyring);
    int changes = 0;
    // Counts userChanged emissions; the check after the anonymous sign-in expects exactly one.
    QObject::connect(client.get(), &platform::AuthClient::userChanged, [&] { ++changes; });

    auto anonymous = await(client->signInAnonymously());
    EXPECT_TRUE(anonymous.user.isAnonymous);
    EXPECT_TRUE(anonymous.isNewUser);
    EXPECT_EQ(changes, 1);

    // Linking upgrades the same account in place: the uid stays the anonymous one, the account
    // stops being anonymous, and "password" joins its provider ids.
    auto linked = await(client->linkWithEmail(QStringLiteral("reader@velorin.test"), QStringLiteral("secret1")));
    EXPECT_EQ(linked.user.uid, anonymous.user.uid);
    EXPECT_FALSE(linked.user.isAnonymous);
    EXPECT_EQ(linked.user.email, QStringLiteral("reader@velorin.test"));
    EXPECT_TRUE(linked.user.providerIds.contains(QStringLiteral("password")));

    // Another device: its own session object, its own keyring.
    auto second = test::newAuthClient();
    // newAuthClient without a keyring gets a fresh MemoryKeyring, so this sign-in can only succeed
    // through the account stored in the emulator, and it must land on the linked uid.
    auto signedIn = await(second->signInWithEmail(QStringLiteral("reader@velorin.test"), QStringLiteral("secret1")));
    EXPECT_EQ(signedIn.user.uid, anonymous.user.uid);
    EXPECT_FALSE(signedIn.isNewUser);

    // A restart on the first device restores the session from the keyring and can get tokens.
    auto restarted = test::newAuthClient(keyring);
    // The restarted client shares only the keyring with the first one; restoreSession must finish
    // before currentUser is read.
    await(restarted->restoreSession());
    ASSERT_TRUE(restarted->currentUser());
    EXPECT_EQ(restarted->currentUser()->uid, anonymous.user.uid);
    // A non-empty ID token shows that the restored session can still produce tokens, and the
    // keyring being non-empty shows the first client wrote its session there.
    EXPECT_FALSE(await(restarted->idToken()).isEmpty());
    EXPECT_FALSE(keyring->values().isEmpty());
}

// Each row uses a fresh client, so no session state carries over between rows. The loop compares
// codes through codeOf and names the failing row.
TEST_F(AuthClientCloud, RefusalsCarryTheCodesTheTextsAreKeyedBy) {
    auto client = test::newAuthClient();
    // Creates the account that the wrong-password and address-in-use rows depend on.
    await(client->createUserWithEmail(QStringLiteral("taken@velorin.test"), QStringLiteral("secret1")));
    const struct {
        const char* name;
        std::function<void()> call;
        const char* code;
    } cases[] = {
        {"wrong password",
         [&] {
             await(test::newAuthClient()->signInWithEmail(QStringLiteral("taken@velorin.test"),
                                                          QStringLiteral("wrong11")));
         },
         "wrong-password"},
        {"unknown user",
         [&] {
             await(test::newAuthClient()->signInWithEmail(QStringLiteral("nobody@velorin.test"),
                                                          QStringLiteral("secret1")));
         },
         "user-not-found"},
        {"address in use",
         [&] {
             await(test::newAuthClient()->createUserWithEmail(QStringLiteral("taken@velorin.test"),
                                                              QStringLiteral("secret1")));
         },
         "email-already-in-use"},
        {"weak password",
         [&] {
             await(
                 test::newAuthClient()->createUserWithEmail(QStringLiteral("new@velorin.test"), QStringLiteral("123")));
         },
         "weak-password"},
        {"bad address",
         [&] {
             await(test::newAuthClient()->createUserWithEmail(QStringLiteral("not-an-address"),
                                                              QStringLiteral("secret1")));
         },
         "invalid-email"},
    };
    for (const auto& c : cases) EXPECT_EQ(codeOf(c.call), QString::fromLatin1(c.code)) << c.name;
}

TEST_F(AuthClientCloud, PasswordResetSendsACodeThatSetsANewPassword) {
    auto client = test::newAuthClient();
    await(client->createUserWithEmail(QStringLiteral("forgot@velorin.test"), QStringLiteral("secret1")));
    await(client->sendPasswordResetEmail(QStringLiteral("forgot@velorin.test")));
    // oobCodesFor keeps only the emulator's codes for this exact address; after the reset in SetUp
    // there must be exactly one.
    auto codes = test::oobCodesFor(QStringLiteral("forgot@velorin.test"));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].value("requestType", ""), "PASSWORD_RESET");
    // The code is redeemed directly against the emulator, not through the client under test.
    test::resetPassword(QString::fromStdString(codes[0].value("oobCode", "")), QStringLiteral("another1"));
    auto again = await(
        test::newAuthClient()->signInWithEmail(QStringLiteral("forgot@velorin.test"), QStringLiteral("another1")));
    // The same uid shows that the reset changed the password of the existing account rather than
    // producing a new one.
    EXPECT_EQ(again.user.uid, client->currentUser()->uid);
}

TEST_F(AuthClientCloud, GoogleCredentialSignsInLinksAndNamesTheOtherAccountWhenTaken) {
    // The credential pairs the provider id with claims built by googleIdToken; the third member is
    // left empty.
    const platform::IdpCredential google{
        QStringLiteral("google.com"), test::googleIdToken(QStringLiteral("g-1"), QStringLiteral("g@velorin.test")), {}};
    auto first = test::newAuthClient();
    auto anonymous = await(first->signInAnonymously());
    auto linked = await(first->linkWithCredential(google));
    EXPECT_EQ(linked.user.uid, anonymous.user.uid);
    EXPECT_TRUE(linked.user.providerIds.contains(QStringLiteral("google.com")));

    auto second = test::newAuthClient();
    await(second->signInAnonymously());
    // The Google identity already belongs to the first account, so linking it to a second
    // anonymous user must fail with "credential-already-in-use". ADD_FAILURE records an unexpected
    // success.
    try {
        await(second->linkWithCredential(google));
        ADD_FAILURE() << "linking a taken Google account succeeded";
    } catch (const AuthError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("credential-already-in-use"));
    }
    // Signing in with the same credential, instead of linking it, switches this client to the
    // first account: same uid, and not a new user.
    auto signedIn = await(second->signInWithCredential(google));
    EXPECT_EQ(signedIn.user.uid, anonymous.user.uid);
    EXPECT_FALSE(signedIn.isNewUser);
}

TEST_F(AuthClientCloud, DisplayNameReauthenticationAndDeletion) {
    auto client = test::newAuthClient();
    await(client->createUserWithEmail(QStringLiteral("gone@velorin.test"), QStringLiteral("secret1")));
    await(client->updateDisplayName(QStringLiteral("Bat")));
    EXPECT_EQ(client->currentUser()->displayName, QStringLiteral("Bat"));
    // Reauthenticating with the current user's own address and password succeeds.
    await(client->reauthenticateWithEmail(QStringLiteral("gone@velorin.test"), QStringLiteral("secret1")));

    auto other = test::newAuthClient();
    await(other->createUserWithEmail(QStringLiteral("other@velorin.test"), QStringLiteral("secret1")));
    // Credentials of a different existing account are refused with "user-mismatch", and the check
    // after it shows the client's current user is unchanged.
    EXPECT_EQ(
        codeOf([&] {
            await(client->reauthenticateWithEmail(QStringLiteral("other@velorin.test"), QStringLiteral("secret1")));
        }),
        QStringLiteral("user-mismatch"));
    EXPECT_EQ(client->currentUser()->email, QStringLiteral("gone@velorin.test"));

    // Once deleteUser completes the client holds no user, and a fresh client gets "user-not-found"
    // for the old credentials.
    await(client->deleteUser());
    EXPECT_FALSE(client->currentUser());
    EXPECT_EQ(codeOf([&] {
                  await(test::newAuthClient()->signInWithEmail(QStringLiteral("gone@velorin.test"),
                                                               QStringLiteral("secret1")));
              }),
              QStringLiteral("user-not-found"));
}

}  // namespace
}  // namespace velorin
