#pragma once
// The sign-in service: whether the cloud can be used, who is signed in, and the account
// operations of the link dialog, the administrator page and the settings page. Every operation
// gives a result value and throws nothing else; destroying the service (or its client or store)
// ends the waits of its running operations with OwnerGone instead, which gives no result and
// notifies nobody. UI thread only.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/request_owner.h"
#include "services/observable.h"

namespace velorin::platform {
class AuthClient;
class DocumentStore;
class GoogleSignIn;
struct CloudApp;
struct AuthUser;
struct IdpCredential;
}  // namespace velorin::platform

namespace velorin {

class ClockTimer;

struct FirebaseConfig {
    bool available = false;
    std::optional<QString> projectId;
    std::optional<QString> message;

    static FirebaseConfig notConfigured();
};

// The signed-in cloud user, as far as the app reads it.
struct CloudUser {
    QString uid;
    std::optional<QString> email;
    std::optional<bool> emailVerified;
    bool isAnonymous = false;
    std::optional<QString> displayName;
    QStringList providerIds;

    static CloudUser from(const platform::AuthUser& user);
};

// The outcome of an account operation.
struct AuthResult {
    bool success = false;
    std::optional<QString> code{};
    std::optional<CloudUser> user{};
    bool isNewUser = false;
    bool cancelled = false;
    bool linked = false;
    bool switchedAccount = false;

    static AuthResult failure(QString code) { return AuthResult{false, std::move(code)}; }
    static AuthResult succeeded(std::optional<CloudUser> user = std::nullopt) {
        return AuthResult{true, std::nullopt, std::move(user)};
    }
    static AuthResult cancelledResult() { return AuthResult{false, std::nullopt, std::nullopt, false, true}; }
};

enum class EmailAccountCreatePath { createUser, linkAnonymous };
enum class AppleRevokeMode { none, native, other };

// "need-email-password", "password-mismatch" or nothing.
std::optional<QString> emailPasswordFormError(const QString& confirm, bool create, const QString& email,
                                              const QString& password);
EmailAccountCreatePath emailAccountCreatePath(bool userIsAnonymous, bool userExists);
bool looksLikeNetworkError(const QString& errorText);
AppleRevokeMode appleRevokeModeFor(const QStringList& providerIds);
// 32 characters from a 64-character alphabet, drawn by a secure generator.
QString randomNonce();

class AuthService : public Observable {
    Q_OBJECT
public:
    // While the signed-in account is turned off, how often its kept session is tried again.
    static constexpr std::chrono::milliseconds turnedOffRetry{300000};

    explicit AuthService(FirebaseConfig config = FirebaseConfig::notConfigured(), QObject* parent = nullptr);
    ~AuthService() override;

    const FirebaseConfig& config() const { return _config; }
    const std::optional<CloudUser>& currentUser() const { return _currentUser; }

    // Uses the default cloud app when one exists; catches its own failures and notifies.
    QCoro::Task<> initialize();
    // The same with a given app (none: not configured).
    QCoro::Task<> initialize(std::shared_ptr<platform::CloudApp> app);
    // The Google sign-in of the platform; absent, Google sign-in gives "google-setup".
    void setGoogleSignIn(std::shared_ptr<platform::GoogleSignIn> google) { _google = std::move(google); }
    // The document store used to delete the account's documents (the cloud app's by default).
    void setDocumentStore(std::shared_ptr<platform::DocumentStore> store) { _store = std::move(store); }
    // Called before an account's documents are deleted, so that sync stops writing them.
    void setBeforeAccountDeletion(std::function<QCoro::Task<>()> hook) { _beforeDeletion = std::move(hook); }

    QCoro::Task<> ensureAnonymousSession();
    QCoro::Task<AuthResult> signInWithEmailPassword(QString email, QString password);
    QCoro::Task<AuthResult> createAccount(QString email, QString password, QString displayName);
    // Nothing on success, else a code.
    QCoro::Task<std::optional<QString>> sendPasswordResetEmail(QString email);
    QCoro::Task<AuthResult> linkWithGoogle();
    QCoro::Task<AuthResult> linkWithApple();
    QCoro::Task<AuthResult> deleteAccount();
    // Renews the recent login that deletion needs.
    QCoro::Task<AuthResult> reauthenticateWithEmail(QString email, QString password);
    QCoro::Task<AuthResult> reauthenticateWithGoogle();
    // Signs the account `accountUid` in again: a fresh login when it is the signed-in one, else a
    // sign-in that replaces whoever is signed in. Another account than `accountUid` gives the
    // failure "other-account" (it stays signed in). An address the service does not know gives
    // "user-not-found" and accountGone(accountUid): the account was deleted.
    QCoro::Task<AuthResult> signInAgainWithEmail(QString accountUid, QString email, QString password);
    QCoro::Task<AuthResult> signInAgainWithGoogle(QString accountUid);

signals:
    // The service ended the session of `uid` (revoked or expired); the account still exists.
    void sessionExpired(const QString& uid);
    // Signing the account `uid` in again found that it no longer exists.
    void accountGone(const QString& uid);

private:
    // A Google account's credential, none when the person cancelled. Throws without Google
    // sign-in in this build, and what the sign-in throws.
    QCoro::Task<std::optional<platform::IdpCredential>> _googleCredential();
    QCoro::Task<AuthResult> _linkOrSignIn(platform::IdpCredential credential);
    // Runs a call that sends the ID token. A token the service revoked is refreshed once and the
    // call repeated; when the refresh is refused the client has signed out and the refusal passes.
    QCoro::Task<> _withFreshToken(std::function<QCoro::Task<>()> call);
    bool _signedOut() const;
    AuthResult _fail(QString code);
    // Tells the listeners, unless the service is closing.
    void _notify();
    void _followClient();
    // Tries the turned-off account's kept session again after a while, until it works or ends.
    void _retryTurnedOffLater();
    QCoro::Task<> _resumeTurnedOff();

    FirebaseConfig _config;
    std::shared_ptr<platform::AuthClient> _client;
    std::shared_ptr<platform::DocumentStore> _store;
    std::shared_ptr<platform::GoogleSignIn> _google;
    std::function<QCoro::Task<>()> _beforeDeletion;
    std::optional<CloudUser> _currentUser;
    // The account the service turned off, whose session is kept aside, and the next try of it.
    std::optional<QString> _turnedOffUid;
    std::unique_ptr<ClockTimer> _turnedOffTimer;
    // Every wait on the client, the store and Google sign-in; ended when the service goes.
    platform::RequestOwner _requests;
};

}  // namespace velorin
