// The sign-in service over the emulators: the start, the link dialog's operations, Google
// sign-in (through the browser flow against a stand-in of Google's endpoints) and deletion.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>
#include <QUrlQuery>

#include "cloud/emulator_support.h"
#include "platform/cloud_core.h"
#include "platform/loopback_google_sign_in.h"
#include "services/auth_service.h"
#include "services/clock.h"
#include "services/guarded_task.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using json = nlohmann::ordered_json;
using test::await;

// Google's endpoints played locally: the "browser" answers the loopback listener at once, and
// the token endpoint checks the PKCE verifier before it hands out an emulator ID token.
class GoogleStandIn : public platform::HttpTransport {
public:
    QCoro::Task<platform::HttpResponse> send(platform::HttpRequest request,
                                             std::chrono::milliseconds timeout) override {
        if (request.url.host() != QLatin1String("oauth.stand-in"))
            co_return co_await test::transport()->send(request, timeout);
        // The form body is parsed as a URL query. The redirect is read fully decoded so that it
        // compares with the decoded value that open stored.
        const QUrlQuery form(QString::fromLatin1(request.body));
        const bool ok = form.queryItemValue(QStringLiteral("code")) == QLatin1String("the-code") &&
                        platform::pkceChallenge(form.queryItemValue(QStringLiteral("code_verifier"))) == challenge &&
                        form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) == redirect;
        if (!ok) co_return platform::HttpResponse{400, QByteArray("{\"error\":\"invalid_grant\"}")};
        // The ID token comes from the subject and email members, so a test can change which Google
        // identity signs in.
        const json tokens{{"id_token", test::googleIdToken(subject, email).toStdString()}, {"access_token", "at"}};
        co_return platform::HttpResponse{200, QByteArray::fromStdString(tokens.dump())};
    }

    // The browser: reads the authorization request and sends the person's answer back.
    bool open(const QUrl& url) {
        // Records scope, challenge and redirect for later use by send and by the test's checks. It
        // then builds the answer to the loopback listener: code=the-code, or error=access_denied
        // when cancelInBrowser is set, with the request's state echoed either way.
        const QUrlQuery query(url);
        scope = query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded);
        challenge = query.queryItemValue(QStringLiteral("code_challenge"));
        redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        QUrl back(redirect);
        back.setQuery(cancelInBrowser
                          ? QStringLiteral("error=access_denied&state=") + query.queryItemValue(QStringLiteral("state"))
                          : QStringLiteral("code=the-code&state=") + query.queryItemValue(QStringLiteral("state")));
        // The request back is started with runGuarded rather than awaited, so open returns true at
        // once. The URL is captured by value because the task outlives this call.
        runGuarded("browser", [back]() -> QCoro::Task<> {
            platform::HttpRequest r;
            r.url = back;
            co_await test::transport()->send(r, std::chrono::seconds(10));
        });
        return true;
    }

    // subject and email feed the token; scope, challenge and redirect are filled by open;
    // cancelInBrowser makes the browser refuse.
    QString subject = QStringLiteral("google-1"), email = QStringLiteral("g@velorin.test");
    QString scope, challenge, redirect;
    bool cancelInBrowser = false;
};

class AuthServiceCloud : public ::testing::Test {
protected:
    void SetUp() override { test::resetEmulators(); }

    // One device: a cloud app of its own (own client, own keyring) and the service over it.
    struct Device {
        std::shared_ptr<platform::CloudApp> app = std::make_shared<platform::CloudApp>();
        std::unique_ptr<AuthService> auth = std::make_unique<AuthService>();
        std::shared_ptr<GoogleStandIn> google = std::make_shared<GoogleStandIn>();

        // Builds an app named "[DEFAULT]" with its own auth client, and a document store that uses
        // that client's tokens. It plugs a LoopbackGoogleSignIn into the GoogleStandIn, which
        // serves as both its HTTP transport and its browser. It then initializes the service and
        // waits up to 10 s for the automatic anonymous sign-in, so every Device starts with an
        // anonymous user.
        Device() {
            app->name = QStringLiteral("[DEFAULT]");
            app->options.projectId = test::emulatorProject;
            app->auth = test::newAuthClient();
            app->firestore = test::storeFor(app->auth);
            platform::GoogleOAuthSettings settings;
            settings.clientId = QStringLiteral("desktop-client");
            settings.authorizationEndpoint = QUrl(QStringLiteral("https://oauth.stand-in/auth"));
            settings.tokenEndpoint = QUrl(QStringLiteral("https://oauth.stand-in/token"));
            // The lambda captures its own copy of the shared pointer, so the sign-in object keeps
            // the GoogleStandIn alive without relying on the Device member.
            auto standIn = google;
            auth->setGoogleSignIn(std::make_shared<platform::LoopbackGoogleSignIn>(
                settings, google, [standIn](const QUrl& url) { return standIn->open(url); }));
            await(auth->initialize(app));
            // The anonymous sign-in runs on its own after the start.
            EXPECT_TRUE(QTest::qWaitFor([&] { return auth->currentUser().has_value(); }, 10000));
        }
    };
};

TEST_F(AuthServiceCloud, StartSignsInAnonymouslyAndCreatingAnAccountKeepsTheUid) {
    Device device;
    ASSERT_TRUE(device.auth->config().available);
    EXPECT_EQ(device.auth->config().projectId, test::emulatorProject);
    const CloudUser anonymous = *device.auth->currentUser();
    EXPECT_TRUE(anonymous.isAnonymous);

    // Creating an account while anonymous keeps the anonymous uid and applies the display name.
    // The result reports a new user, with linked left false.
    AuthResult created = await(device.auth->createAccount(QStringLiteral("bat@velorin.test"), QStringLiteral("secret1"),
                                                          QStringLiteral("Bat")));
    ASSERT_TRUE(created.success) << created.code.value_or(QString()).toStdString();
    EXPECT_TRUE(created.isNewUser);
    EXPECT_FALSE(created.linked);
    EXPECT_EQ(created.user->uid, anonymous.uid);
    EXPECT_EQ(device.auth->currentUser()->displayName, QStringLiteral("Bat"));
    EXPECT_FALSE(device.auth->currentUser()->isAnonymous);

    // A second device first gets "wrong-password", then signs in to the created account and moves
    // to its uid. A create with the taken address fails with "email-already-in-use" and leaves
    // that user in place.
    Device second;
    EXPECT_EQ(
        await(second.auth->signInWithEmailPassword(QStringLiteral("bat@velorin.test"), QStringLiteral("wrong11"))).code,
        QStringLiteral("wrong-password"));
    AuthResult signedIn =
        await(second.auth->signInWithEmailPassword(QStringLiteral("bat@velorin.test"), QStringLiteral("secret1")));
    EXPECT_TRUE(signedIn.success);
    EXPECT_EQ(second.auth->currentUser()->uid, anonymous.uid);
    EXPECT_EQ(await(second.auth->createAccount(QStringLiteral("bat@velorin.test"), QStringLiteral("secret1"),
                                               QStringLiteral("B")))
                  .code,
              QStringLiteral("email-already-in-use"));
    EXPECT_EQ(second.auth->currentUser()->uid, anonymous.uid);
    // The emulator keeps the codes of earlier runs: one more must come.
    const size_t codesBefore = test::oobCodesFor(QStringLiteral("bat@velorin.test")).size();
    // The address is passed with surrounding spaces, yet the count for the exact address rises by
    // one, so the service trims it. A nullopt return means no error.
    EXPECT_EQ(await(second.auth->sendPasswordResetEmail(QStringLiteral("  bat@velorin.test "))), std::nullopt);
    EXPECT_EQ(test::oobCodesFor(QStringLiteral("bat@velorin.test")).size(), codesBefore + 1);
}

TEST_F(AuthServiceCloud, GoogleLinksTheAnonymousUserAndASecondDeviceSwitchesToThatAccount) {
    Device first;
    const QString uid = first.auth->currentUser()->uid;
    // Linking Google on the first device's anonymous user reports linked and new-user, and keeps
    // the uid.
    AuthResult linked = await(first.auth->linkWithGoogle());
    ASSERT_TRUE(linked.success) << linked.code.value_or(QString()).toStdString();
    EXPECT_TRUE(linked.linked);
    EXPECT_TRUE(linked.isNewUser);
    EXPECT_EQ(linked.user->uid, uid);
    EXPECT_TRUE(first.google->scope.split(QLatin1Char(' ')).contains(QStringLiteral("openid")));
    EXPECT_TRUE(first.google->scope.split(QLatin1Char(' ')).contains(QStringLiteral("email")));
    EXPECT_TRUE(first.google->redirect.startsWith(QStringLiteral("http://127.0.0.1:")));

    Device second;
    EXPECT_NE(second.auth->currentUser()->uid, uid);
    // The Google identity is already linked to the first uid, so the second device switches to
    // that account instead of linking: switchedAccount is set, linked is not, and its current uid
    // becomes the first device's.
    AuthResult switched = await(second.auth->linkWithGoogle());
    ASSERT_TRUE(switched.success) << switched.code.value_or(QString()).toStdString();
    EXPECT_TRUE(switched.switchedAccount);
    EXPECT_FALSE(switched.linked);
    EXPECT_EQ(second.auth->currentUser()->uid, uid);

    // A refusal in the browser comes back as cancelled with no error code.
    second.google->cancelInBrowser = true;
    AuthResult cancelled = await(second.auth->linkWithGoogle());
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.code);
}

TEST_F(AuthServiceCloud, DeletionNeedsARecentSignInFirstThenRemovesDocumentsAndAccount) {
    Device device;
    ASSERT_TRUE(await(device.auth->createAccount(QStringLiteral("del@velorin.test"), QStringLiteral("secret1"),
                                                 QStringLiteral("D")))
                    .success);
    const QString uid = device.auth->currentUser()->uid;
    // Seeds four documents owned by the uid (account, note, bookmark and sync meta), which
    // deletion must remove.
    QList<platform::Write> writes;
    for (const QString& path :
         {QStringLiteral("users/%1").arg(uid), QStringLiteral("users/%1/notes/n1").arg(uid),
          QStringLiteral("users/%1/bookmarks/b1").arg(uid), QStringLiteral("syncMeta/%1").arg(uid)})
        writes.append(platform::Write{platform::Write::Kind::update, path, test::stringField("x", "y")});
    await(device.app->firestore->commit(writes));

    // Ten minutes after the sign-in: refused before anything is deleted.
    ManualClock clock(QDateTime::currentDateTimeUtc().addSecs(600));
    // The service reads time through the installed ManualClock, set 600 s ahead, so the sign-in
    // counts as too old. Deletion is refused with "requires-recent-login" before the
    // beforeAccountDeletion hook runs and before the note is touched.
    Clock::setInstance(&clock);
    bool stopped = false;
    device.auth->setBeforeAccountDeletion([&]() -> QCoro::Task<> {
        stopped = true;
        co_return;
    });
    EXPECT_EQ(await(device.auth->deleteAccount()).code, QStringLiteral("requires-recent-login"));
    EXPECT_FALSE(stopped);
    // ownerStore sends the "owner" bearer token instead of a user token, so these reads do not
    // depend on the account being deleted.
    auto owner = test::ownerStore();
    EXPECT_EQ(await(owner->list(QStringLiteral("users/%1/notes").arg(uid))).size(), 1);

    // After signing in again the deletion goes through.
    ASSERT_TRUE(
        await(device.auth->reauthenticateWithEmail(QStringLiteral("del@velorin.test"), QStringLiteral("secret1")))
            .success);
    // After reauthentication the clock is put 60 s ahead, which the service accepts as recent.
    clock.setNow(QDateTime::currentDateTimeUtc().addSecs(60));
    int notified = 0;
    QObject::connect(device.auth.get(), &Observable::changed, [&] { ++notified; });
    AuthResult deleted = await(device.auth->deleteAccount());
    // The global clock is reset before any ASSERT can return early, so it never points at this
    // test's stack object afterwards.
    Clock::setInstance(nullptr);
    ASSERT_TRUE(deleted.success) << deleted.code.value_or(QString()).toStdString();
    // A successful deletion has run the hook, emitted changed at least once, cleared the user,
    // removed all four documents and removed the account, which a fresh Device's sign-in confirms
    // with "user-not-found".
    EXPECT_TRUE(stopped);
    EXPECT_GE(notified, 1);
    EXPECT_FALSE(device.auth->currentUser());
    for (const QString& path :
         {QStringLiteral("users/%1").arg(uid), QStringLiteral("users/%1/notes/n1").arg(uid),
          QStringLiteral("users/%1/bookmarks/b1").arg(uid), QStringLiteral("syncMeta/%1").arg(uid)})
        EXPECT_FALSE(await(owner->get(path))) << path.toStdString();
    EXPECT_EQ(
        await(Device().auth->signInWithEmailPassword(QStringLiteral("del@velorin.test"), QStringLiteral("secret1")))
            .code,
        QStringLiteral("user-not-found"));
}

}  // namespace
}  // namespace velorin
