// The sign-in service's decisions that need no cloud: form checks, codes, the default app.
#include <gtest/gtest.h>

#include "platform/cloud_core.h"
#include "services/auth_service.h"
#include "services/firebase_options.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using test::await;

// Each row gives confirmation, email, password, the create flag and the expected code. A
// five-character password and a blank email both give need-email-password, and a mismatched
// confirmation only matters when creating.
TEST(AuthForms, EmailAndPasswordAreCheckedBeforeAnyCall) {
    const struct {
        const char *confirm, *email, *password;
        bool create;
        std::optional<QString> code;
    } rows[] = {
        {"", "a@b.test", "12345", false, QStringLiteral("need-email-password")},
        {"", "   ", "123456", false, QStringLiteral("need-email-password")},
        {"", "a@b.test", "123456", false, std::nullopt},
        {"123457", "a@b.test", "123456", true, QStringLiteral("password-mismatch")},
        {"123457", "a@b.test", "123456", false, std::nullopt},
        {"123456", "a@b.test", "123456", true, std::nullopt},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(emailPasswordFormError(QString::fromLatin1(r.confirm), r.create, QString::fromLatin1(r.email),
                                         QString::fromLatin1(r.password)),
                  r.code)
            << r.email << "/" << r.password;
    }
    // Linking the anonymous user is chosen only when both flags are true; if either is false,
    // createUser is chosen.
    EXPECT_EQ(emailAccountCreatePath(true, true), EmailAccountCreatePath::linkAnonymous);
    EXPECT_EQ(emailAccountCreatePath(false, true), EmailAccountCreatePath::createUser);
    EXPECT_EQ(emailAccountCreatePath(true, false), EmailAccountCreatePath::createUser);
}

// Matching ignores letter case; credential and permission errors are not taken as network
// failures.
TEST(AuthForms, NetworkFailuresAreRecognisedInAnyLetterCase) {
    for (const char* text : {"Connection Reset by peer", "FAILED HOST LOOKUP", "network: host: HostNotFoundError",
                             "auth/network-request-failed"})
        EXPECT_TRUE(looksLikeNetworkError(QString::fromLatin1(text))) << text;
    for (const char* text : {"wrong-password", "PERMISSION_DENIED"})
        EXPECT_FALSE(looksLikeNetworkError(QString::fromLatin1(text))) << text;
    // The nonce is 32 characters long, and two calls give different values.
    const QString nonce = randomNonce();
    EXPECT_EQ(nonce.size(), 32);
    EXPECT_NE(nonce, randomNonce());
    // A provider list that holds apple.com selects native revocation, even beside other providers;
    // a list without it selects none.
    EXPECT_EQ(appleRevokeModeFor({QStringLiteral("password"), QStringLiteral("apple.com")}), AppleRevokeMode::native);
    EXPECT_EQ(appleRevokeModeFor({QStringLiteral("google.com")}), AppleRevokeMode::none);
}

// With a null app the service reports itself unavailable and notifies once, from initialize; none
// of the later calls notify.
TEST(AuthWithoutCloud, EveryOperationGivesItsNotAvailableResult) {
    AuthService auth;
    int notifications = 0;
    QObject::connect(&auth, &Observable::changed, [&] { ++notifications; });
    await(auth.initialize(nullptr));
    EXPECT_FALSE(auth.config().available);
    EXPECT_EQ(notifications, 1);
    // Only the Google link appends the not-configured message to its code. The other calls give
    // their own fixed texts, such as unavailable for the reset and Not available for deletion.
    EXPECT_EQ(await(auth.linkWithGoogle()).code,
              QStringLiteral("Firebase is not configured. ") + FirebaseConfig::notConfigured().message.value());
    EXPECT_EQ(await(auth.signInWithEmailPassword(QStringLiteral("a@b.test"), QStringLiteral("123456"))).code,
              QStringLiteral("Firebase is not configured."));
    EXPECT_EQ(await(auth.createAccount(QStringLiteral("a@b.test"), QStringLiteral("123456"), QStringLiteral("A"))).code,
              QStringLiteral("Firebase is not configured."));
    EXPECT_EQ(await(auth.sendPasswordResetEmail(QStringLiteral("a@b.test"))), QStringLiteral("unavailable"));
    EXPECT_EQ(await(auth.deleteAccount()).code, QStringLiteral("Not available"));
    EXPECT_EQ(await(auth.linkWithApple()).code, QStringLiteral("Firebase is not configured."));
    EXPECT_FALSE(auth.currentUser());
    EXPECT_EQ(notifications, 1);
}

// Counts initializeApp calls and lists the apps it made, so a test can see whether
// initializeDefaultCloudApp reused an app or created one.
class FakeCore : public platform::CloudCore {
public:
    std::shared_ptr<platform::CloudApp> initializeApp(const QString& name,
                                                      const platform::CloudOptions& options) override {
        ++made;
        auto app = std::make_shared<platform::CloudApp>();
        app->name = name;
        app->options = options;
        list.append(app);
        return app;
    }
    QList<std::shared_ptr<platform::CloudApp>> apps() const override { return list; }
    QList<std::shared_ptr<platform::CloudApp>> list;
    int made = 0;
};

TEST(DefaultCloudApp, AnExistingAppIsTakenOnlyWithTheSameKeyAndBucket) {
    const platform::CloudOptions options = defaultCloudOptions();
    // The default options carry a 39-character API key.
    EXPECT_EQ(options.apiKey.size(), 39);

    FakeCore empty;
    // With no apps present, a new app named [DEFAULT] is made.
    EXPECT_EQ(initializeDefaultCloudApp(empty, options)->name, QStringLiteral("[DEFAULT]"));
    EXPECT_EQ(empty.made, 1);

    FakeCore same;
    same.initializeApp(defaultCloudAppName, options);
    // An existing default app with the same options is returned as it is, and no second app is
    // made.
    EXPECT_EQ(initializeDefaultCloudApp(same, options), same.list.first());
    EXPECT_EQ(same.made, 1);

    FakeCore other;
    platform::CloudOptions otherBucket = options;
    otherBucket.storageBucket = QStringLiteral("elsewhere.appspot.com");
    other.initializeApp(defaultCloudAppName, otherBucket);
    // An existing default app with a different storage bucket is not reused; the call throws a
    // CloudError with code duplicate-app.
    try {
        initializeDefaultCloudApp(other, options);
        ADD_FAILURE() << "a default app with another bucket was taken";
    } catch (const platform::CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("duplicate-app"));
    }
}

}  // namespace
}  // namespace velorin
