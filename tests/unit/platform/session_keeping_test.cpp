// Where the sign-in session is kept: the system keyring, or where none answers a file only the
// user can read; and a sign-in call that meets a revoked token.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "platform/cloud_core.h"
#include "platform/file_fallback_keyring.h"
#include "platform/keychain_keyring.h"
#include "platform/log.h"
#include "platform/rest_auth_client.h"
#include "services/auth_service.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using json = nlohmann::ordered_json;
using namespace velorin::platform;
using test::await;

// A keyring whose service is not there.
class NoKeyring : public Keyring {
public:
    // Every call throws a CloudError, so any keyring wrapped around this one fails on each
    // operation; the tests rely on FileFallbackKeyring then turning to its file.
    QCoro::Task<std::optional<QString>> read(QString) override { throw refused(); }
    QCoro::Task<void> write(QString, QString) override { throw refused(); }
    QCoro::Task<void> remove(QString) override { throw refused(); }

private:
    static CloudError refused() { return CloudError(QStringLiteral("keyring"), "No keyring service"); }
};

// The sign-in service as a small state machine: sessions, a revocable token, lookups.
class FakeIdentity : public HttpTransport {
public:
    // Cleared by a successful refresh or by accounts:signUp; while set, a request carrying a
    // non-empty idToken to any path other than token, accounts:signUp or
    // accounts:signInWithPassword gets a 400 TOKEN_EXPIRED.
    bool revoked = false;         // the service no longer accepts the issued ID token
    bool refreshRefused = false;  // and refuses to refresh it
    // Holds the last path segment of every request in arrival order; the tests count "token"
    // entries to see how many refreshes the client made.
    QStringList calls;
    // Counts issued ID tokens; token() pre-increments it, so the first token is "id-1", the next
    // "id-2".
    int issued = 0;
    // "anon" until a signUp with an email sets it to "new"; accounts:lookup reports it as localId.
    QString uid = QStringLiteral("anon");
    std::optional<QString> email;

    QCoro::Task<HttpResponse> send(HttpRequest request, std::chrono::milliseconds) override {
        // Keeps only the last URL segment, so a URL ending in "/v1/accounts:signUp" gives
        // "accounts:signUp" and the refresh endpoint gives "token".
        const QString path = request.url.path().section(QLatin1Char('/'), -1);
        calls << path;
        // Parsed with exceptions off: a body that is not JSON becomes a discarded value instead of
        // throwing, and contains() then finds no keys.
        const json body = json::parse(request.body.toStdString(), nullptr, false);
        // Deferred so value() runs only after contains("idToken") has confirmed the key.
        const auto idToken = [&] { return QString::fromStdString(body.value("idToken", std::string())); };
        if (path == QLatin1String("token")) {
            // The refresh endpoint answers with snake_case fields (id_token, expires_in), unlike
            // the camelCase session() answer; a refused refresh leaves revoked as it was.
            if (refreshRefused) co_return error("TOKEN_EXPIRED");
            revoked = false;
            co_return ok(json{{"id_token", token()}, {"refresh_token", "r"}, {"expires_in", "3600"}});
        }
        if (path == QLatin1String("accounts:signUp")) {
            // A signUp with an email starts a new user "new"; without one it is the anonymous
            // "anon". Both clear revoked.
            uid = body.contains("email") ? QStringLiteral("new") : QStringLiteral("anon");
            email = body.contains("email") ? std::optional(QString::fromStdString(body["email"])) : std::nullopt;
            revoked = false;
            co_return session();
        }
        if (path == QLatin1String("accounts:signInWithPassword")) co_return session();
        // Placed after the three session-issuing paths, so only update, lookup and unknown paths
        // are refused; e.g. accounts:update with idToken "id-1" while revoked gets TOKEN_EXPIRED.
        if (revoked && body.contains("idToken") && !idToken().isEmpty()) co_return error("TOKEN_EXPIRED");
        if (path == QLatin1String("accounts:update")) {
            if (body.contains("email")) email = QString::fromStdString(body["email"]);
            // Changing the password returns a fresh session with a new token; an email-only update
            // returns an empty object.
            co_return body.contains("password") ? session() : ok(json::object());
        }
        if (path == QLatin1String("accounts:lookup")) {
            json user{{"localId", uid.toStdString()}};
            if (email) {
                user["email"] = email->toStdString();
                // A password provider is listed only once an email is known.
                user["providerUserInfo"] = json::array({{{"providerId", "password"}}});
            }
            co_return ok(json{{"users", json::array({user})}});
        }
        // Any path not handled above is refused.
        co_return error("OPERATION_NOT_ALLOWED");
    }

private:
    std::string token() { return "id-" + std::to_string(++issued); }
    static HttpResponse ok(const json& body) { return {200, QByteArray::fromStdString(body.dump())}; }
    static HttpResponse error(const char* message) {
        // Error bodies take the shape {"error":{"code":400,"message":...}}.
        return {400, QByteArray::fromStdString(json{{"error", {{"code", 400}, {"message", message}}}}.dump())};
    }
    HttpResponse session() {
        return ok(
            json{{"localId", uid.toStdString()}, {"idToken", token()}, {"refreshToken", "r"}, {"expiresIn", "3600"}});
    }
};

// No request reaches the network, because FakeIdentity serves every send; these endpoints only
// shape the URLs whose last segment it reads.
AuthEndpoints endpoints() {
    return AuthEndpoints::emulator(QStringLiteral("127.0.0.1:1"), QStringLiteral("key"), QStringLiteral("p"));
}

// Captures every Qt log message that run() emits. The lines live in a static because the handler
// must be a captureless lambda convertible to a function pointer; they are cleared on each call,
// and the previous handler is put back afterwards.
QStringList captureLog(const std::function<void()>& run) {
    static QStringList lines;
    lines.clear();
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lines << m; });
    run();
    qInstallMessageHandler(previous);
    return lines;
}

TEST(SessionKeeping, WithoutAKeyringTheSessionIsKeptInAFileOnlyTheUserCanRead) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data/session.json"));
    auto transport = std::make_shared<FakeIdentity>();
    auto keyring = std::make_shared<FileFallbackKeyring>(std::make_shared<NoKeyring>(), file);
    RestAuthClient client(endpoints(), transport, keyring);
    const QStringList log = captureLog([&] { await(client.signInAnonymously()); });

    ASSERT_TRUE(QFile::exists(file));
    // The user bits are masked out, and exactly ReadOwner|WriteOwner must remain: no group, other
    // or execute bits. For a 0600 file Qt reports the owner pair plus ReadUser|WriteUser, and the
    // mask leaves just the owner pair.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    // The fallback must be reported exactly once, and no log line may show the refresh token "r"
    // in quotes.
    EXPECT_EQ(log.filter(QStringLiteral("No keyring answered")).size(), 1) << log.join('\n').toStdString();
    for (const QString& line : log) EXPECT_FALSE(line.contains(QLatin1String("\"r\""))) << line.toStdString();

    // The next start of the program signs the same user back in.
    RestAuthClient restarted(endpoints(), transport,
                             std::make_shared<FileFallbackKeyring>(std::make_shared<NoKeyring>(), file));
    // A fresh FileFallbackKeyring over the same file stands for a new program start; the shared
    // transport still answers lookups with uid "anon".
    await(restarted.restoreSession());
    ASSERT_TRUE(restarted.currentUser());
    EXPECT_EQ(restarted.currentUser()->uid, QStringLiteral("anon"));

    // A file others may read is not trusted.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // After ReadOther is added, restoring must refuse the session and delete the file.
    RestAuthClient exposed(endpoints(), transport,
                           std::make_shared<FileFallbackKeyring>(std::make_shared<NoKeyring>(), file));
    await(exposed.restoreSession());
    EXPECT_FALSE(exposed.currentUser());
    EXPECT_FALSE(QFile::exists(file));
}

// A copy left in the file by an earlier run is read when the working keyring has none; the next
// write goes to the keyring and removes the file.
TEST(SessionKeeping, AWorkingKeyringLeavesNoFileBehind) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("session.json"));
    auto memory = std::make_shared<MemoryKeyring>();
    // An earlier run without a keyring left its copy.
    FileFallbackKeyring offline(std::make_shared<NoKeyring>(), file);
    await(offline.write(QStringLiteral("session/p"), QStringLiteral("old")));
    ASSERT_TRUE(QFile::exists(file));

    FileFallbackKeyring keyring(memory, file);
    EXPECT_EQ(await(keyring.read(QStringLiteral("session/p"))), QStringLiteral("old"));
    await(keyring.write(QStringLiteral("session/p"), QStringLiteral("new")));
    EXPECT_EQ(memory->values().value(QStringLiteral("session/p")), QStringLiteral("new"));
    EXPECT_FALSE(QFile::exists(file));
    await(keyring.remove(QStringLiteral("session/p")));
    // After remove, neither the keyring nor the file holds the key, so read yields an empty
    // optional.
    EXPECT_FALSE(await(keyring.read(QStringLiteral("session/p"))));
}

// The real Secret Service, run by tests/keyring/secret_service.sh on a private session bus:
// VELORIN_SECRET_SERVICE=down before gnome-keyring starts, =up after, in two processes.
QString secretServicePhase() { return qEnvironmentVariable("VELORIN_SECRET_SERVICE"); }

// Uses the real system keyring under the name "velorin-test", with the fallback file in the home
// directory.
std::shared_ptr<FileFallbackKeyring> systemKeyring() {
    return std::make_shared<FileFallbackKeyring>(std::make_shared<KeychainKeyring>(QStringLiteral("velorin-test")),
                                                 QDir::home().filePath(QStringLiteral("velorin-session.json")));
}

TEST(SecretService, WithNoKeyringDaemonTheSessionGoesToThePrivateFile) {
    if (secretServicePhase() != QLatin1String("down")) GTEST_SKIP() << "needs tests/keyring/secret_service.sh";
    auto keyring = systemKeyring();
    RestAuthClient client(endpoints(), std::make_shared<FakeIdentity>(), keyring);
    await(client.signInAnonymously());
    EXPECT_TRUE(QFile::exists(keyring->filePath()));
    // Removing the key also deletes the fallback file.
    await(keyring->remove(client.keyringKey()));
    EXPECT_FALSE(QFile::exists(keyring->filePath()));
}

TEST(SecretService, TheSessionIsKeptInTheKeyring) {
    if (secretServicePhase() != QLatin1String("up")) GTEST_SKIP() << "needs tests/keyring/secret_service.sh";
    auto keyring = systemKeyring();
    RestAuthClient client(endpoints(), std::make_shared<FakeIdentity>(), keyring);
    await(client.signInAnonymously());
    EXPECT_FALSE(QFile::exists(keyring->filePath())) << "a keyring answered, yet the session went to the file";
    // Reads the keyring directly, bypassing the fallback, to prove the session reached the
    // service; the stored value must contain the uid "anon".
    KeychainKeyring direct(QStringLiteral("velorin-test"));
    const auto stored = await(direct.read(client.keyringKey()));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->contains(QStringLiteral("anon")));
}

// Needs a session stored by an earlier process run with the service up; it is removed at the end
// so later runs start empty.
TEST(SecretService, TheSessionSurvivesARestart) {
    if (secretServicePhase() != QLatin1String("up")) GTEST_SKIP() << "needs tests/keyring/secret_service.sh";
    auto keyring = systemKeyring();
    RestAuthClient client(endpoints(), std::make_shared<FakeIdentity>(), keyring);
    await(client.restoreSession());
    ASSERT_TRUE(client.currentUser()) << "the session of the earlier run is gone";
    EXPECT_EQ(client.currentUser()->uid, QStringLiteral("anon"));
    await(keyring->remove(client.keyringKey()));
}

// The sign-in service over the REST client, as the program builds it.
struct RevokedTokenTest : ::testing::Test {
    // Each test gets its own transport, client and in-memory keyring, since the fixture is built
    // anew for every test.
    std::shared_ptr<FakeIdentity> transport = std::make_shared<FakeIdentity>();
    std::shared_ptr<RestAuthClient> client =
        std::make_shared<RestAuthClient>(endpoints(), transport, std::make_shared<MemoryKeyring>());
    AuthService auth;

    // The app is wired to the REST client, then an anonymous session is made before the token is
    // revoked, so that sign-in succeeds. Clearing calls leaves only the test's own requests to
    // count.
    void SetUp() override {
        auto app = std::make_shared<CloudApp>();
        app->name = QStringLiteral("[DEFAULT]");
        app->options.projectId = QStringLiteral("p");
        app->auth = client;
        await(auth.initialize(app));
        await(auth.ensureAnonymousSession());
        ASSERT_TRUE(auth.currentUser());
        // The service revoked the anonymous user's token; the client still holds it as valid.
        transport->revoked = true;
        transport->calls.clear();
    }
};

// Expects exactly one refresh, after which the anonymous uid keeps the new email.
TEST_F(RevokedTokenTest, SignUpRefreshesTheTokenOnceAndKeepsTheAnonymousUser) {
    const AuthResult result =
        await(auth.createAccount(QStringLiteral("a@b.test"), QStringLiteral("123456"), QStringLiteral("Anna")));
    EXPECT_TRUE(result.success) << result.code.value_or(QString()).toStdString();
    ASSERT_TRUE(auth.currentUser());
    EXPECT_EQ(auth.currentUser()->uid, QStringLiteral("anon")) << "the anonymous account's documents stay";
    EXPECT_EQ(auth.currentUser()->email, QStringLiteral("a@b.test"));
    EXPECT_EQ(transport->calls.count(QStringLiteral("token")), 1);

    // A second try after a failure does not stick on the same answer either.
    transport->revoked = true;
    // Revoking again checks that a second createAccount also refreshes and succeeds rather than
    // repeating the earlier failure.
    const AuthResult again =
        await(auth.createAccount(QStringLiteral("c@d.test"), QStringLiteral("123456"), QStringLiteral("Anna")));
    EXPECT_TRUE(again.success) << again.code.value_or(QString()).toStdString();
}

// With the refresh refused, the single "token" call fails; the account then comes from signUp with
// an email, giving the non-anonymous uid "new".
TEST_F(RevokedTokenTest, ARefusedRefreshSignsOutCleanlyAndSignUpStartsAFreshAccount) {
    transport->refreshRefused = true;
    const AuthResult result =
        await(auth.createAccount(QStringLiteral("a@b.test"), QStringLiteral("123456"), QStringLiteral("Anna")));
    EXPECT_TRUE(result.success) << result.code.value_or(QString()).toStdString();
    EXPECT_EQ(transport->calls.count(QStringLiteral("token")), 1);
    ASSERT_TRUE(auth.currentUser());
    EXPECT_EQ(auth.currentUser()->uid, QStringLiteral("new"));
    EXPECT_FALSE(auth.currentUser()->isAnonymous);
}

}  // namespace
}  // namespace velorin
