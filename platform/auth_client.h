#pragma once
// The authentication service's client: who is signed in, the sign-in operations and the ID token
// that the other cloud clients send.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/cloud_error.h"
#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

struct AuthUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    bool emailVerified = false;
    bool isAnonymous = false;
    QStringList providerIds;         // linked sign-in methods: "password", "google.com" ...
    std::optional<qint64> authTime;  // seconds since the epoch of the last real sign-in
};

struct SignInResult {
    AuthUser user;
    bool isNewUser = false;
};

// A credential of another identity provider (Google's ID and access tokens).
struct IdpCredential {
    QString providerId = QStringLiteral("google.com");
    QString idToken;
    QString accessToken;
};

// An authentication failure. `code()` is the client-side code ("email-already-in-use",
// "wrong-password", "requires-recent-login", "network-request-failed" ...). When the credential
// already belongs to another account, `credential()` carries what signs in to that account.
class VELORIN_PLATFORM_EXPORT AuthError : public CloudError {
public:
    AuthError(QString code, const std::string& detail, std::optional<IdpCredential> credential = std::nullopt);
    const std::optional<IdpCredential>& credential() const { return _credential; }

private:
    std::optional<IdpCredential> _credential;
};

class VELORIN_PLATFORM_EXPORT AuthClient : public QObject, public Plugin {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<AuthUser> currentUser() const = 0;

    // Signs the persisted session back in (refresh token from the keyring); no session: nothing.
    virtual QCoro::Task<void> restoreSession() = 0;

    // Every operation below throws AuthError (or CloudError for transport failures), and ends
    // with OwnerGone when the client or its transport goes while it waits.
    virtual QCoro::Task<SignInResult> signInAnonymously() = 0;
    virtual QCoro::Task<SignInResult> createUserWithEmail(QString email, QString password) = 0;
    virtual QCoro::Task<SignInResult> signInWithEmail(QString email, QString password) = 0;
    virtual QCoro::Task<void> sendPasswordResetEmail(QString email) = 0;
    // Adds an e-mail and password to the signed-in (anonymous) user; the uid stays.
    virtual QCoro::Task<SignInResult> linkWithEmail(QString email, QString password) = 0;
    virtual QCoro::Task<SignInResult> signInWithCredential(IdpCredential credential) = 0;
    virtual QCoro::Task<SignInResult> linkWithCredential(IdpCredential credential) = 0;
    virtual QCoro::Task<void> updateDisplayName(QString displayName) = 0;
    virtual QCoro::Task<void> reload() = 0;
    // Signs the current user in again (same uid required); renews the recent-login time.
    virtual QCoro::Task<void> reauthenticateWithEmail(QString email, QString password) = 0;
    virtual QCoro::Task<void> reauthenticateWithCredential(IdpCredential credential) = 0;
    // Deletes the signed-in user and forgets the session.
    virtual QCoro::Task<void> deleteUser() = 0;
    // A valid ID token of the signed-in user, refreshed when it is about to expire.
    virtual QCoro::Task<QString> idToken(bool forceRefresh = false) = 0;
    // Signs the session that the service refused because its account was turned off back in,
    // once the account is on again: true when it did. False while the account is still off, the
    // service cannot be reached, or no such session is kept. Never fails (OwnerGone aside).
    virtual QCoro::Task<bool> resumeTurnedOffSession() { co_return false; }

signals:
    // The signed-in user changed: signed in, switched, updated, deleted.
    void userChanged();
    // The service ended the session of `uid` when its token was refreshed: "user-not-found" (the
    // account is gone), "user-disabled" (it was turned off), "user-token-expired" or
    // "invalid-user-token" (the session was revoked). Sent after the session was forgotten (a
    // turned-off account's is kept aside for resumeTurnedOffSession) and userChanged was sent.
    void sessionEnded(const QString& uid, const QString& code);
};

}  // namespace velorin::platform
