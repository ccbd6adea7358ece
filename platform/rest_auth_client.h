#pragma once
// Sign-in through the Identity Toolkit and Secure Token REST interfaces. The session (refresh
// token and the user as last seen) is kept in the keyring, so a restart stays signed in offline.
// Destroying the client ends every wait of its operations with OwnerGone first, so no operation
// resumes into a client that is gone.
#include <QUrl>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/auth_client.h"
#include "platform/export.h"
#include "platform/http_transport.h"
#include "platform/keyring.h"
#include "platform/request_owner.h"

namespace velorin::platform {

struct AuthEndpoints {
    QString apiKey;
    QString projectId;
    QUrl identityToolkit = QUrl(QStringLiteral("https://identitytoolkit.googleapis.com/v1/"));
    QUrl secureToken = QUrl(QStringLiteral("https://securetoken.googleapis.com/v1/"));
    std::chrono::milliseconds timeout{20000};

    // Plain HTTP on the emulator's host ("127.0.0.1:9099").
    static AuthEndpoints emulator(const QString& host, QString apiKey, QString projectId);
};

class VELORIN_PLATFORM_EXPORT RestAuthClient : public AuthClient {
    Q_OBJECT
public:
    RestAuthClient(AuthEndpoints endpoints, std::shared_ptr<HttpTransport> transport, std::shared_ptr<Keyring> keyring,
                   QObject* parent = nullptr);
    ~RestAuthClient() override;

    std::optional<AuthUser> currentUser() const override;
    QCoro::Task<void> restoreSession() override;
    QCoro::Task<SignInResult> signInAnonymously() override;
    QCoro::Task<SignInResult> createUserWithEmail(QString email, QString password) override;
    QCoro::Task<SignInResult> signInWithEmail(QString email, QString password) override;
    QCoro::Task<void> sendPasswordResetEmail(QString email) override;
    QCoro::Task<SignInResult> linkWithEmail(QString email, QString password) override;
    QCoro::Task<SignInResult> signInWithCredential(IdpCredential credential) override;
    QCoro::Task<SignInResult> linkWithCredential(IdpCredential credential) override;
    QCoro::Task<void> updateDisplayName(QString displayName) override;
    QCoro::Task<void> reload() override;
    QCoro::Task<void> reauthenticateWithEmail(QString email, QString password) override;
    QCoro::Task<void> reauthenticateWithCredential(IdpCredential credential) override;
    QCoro::Task<void> deleteUser() override;
    QCoro::Task<QString> idToken(bool forceRefresh = false) override;
    QCoro::Task<bool> resumeTurnedOffSession() override;

    // The keyring entry of this project's session.
    QString keyringKey() const;

private:
    struct Session;
    struct Refresh;
    // Renews the signed-in session's ID token; the refusals that end the session end it here.
    QCoro::Task<QString> _refreshToken();
    // Runs the refresh that `flight` stands for and hands its answer to everyone waiting on it.
    QCoro::Task<> _fly(std::shared_ptr<Refresh> flight);
    QCoro::Task<nlohmann::ordered_json> _call(QString method, nlohmann::ordered_json body);
    QCoro::Task<SignInResult> _signIn(QString method, nlohmann::ordered_json body, bool keepUid);
    QCoro::Task<void> _lookup();
    QCoro::Task<void> _persist();
    QCoro::Task<void> _forget();
    const Session& _requireSession() const;
    // Throws OwnerGone once the client is closing.
    void _checkOpen() const;

    AuthEndpoints _endpoints;
    std::shared_ptr<HttpTransport> _transport;
    std::shared_ptr<Keyring> _keyring;
    std::unique_ptr<Session> _session;
    // The session of an account the service turned off; it stays in the keyring meanwhile.
    std::unique_ptr<Session> _turnedOff;
    // The token refresh on its way, which every caller asking meanwhile shares.
    std::shared_ptr<Refresh> _refresh;
    // The transport's and the keyring's waits; ended first when the client goes.
    RequestOwner _requests;
};

// The client-side code of a REST error message ("EMAIL_EXISTS" -> "email-already-in-use").
VELORIN_PLATFORM_EXPORT QString authCodeForRestError(const QString& restMessage);
// The claims of a JWT's payload; an empty object when it cannot be read.
VELORIN_PLATFORM_EXPORT nlohmann::ordered_json jwtClaims(const QString& token);

}  // namespace velorin::platform
