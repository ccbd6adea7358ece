/*
 * Turns the platform authentication client and document store into the account operations the
 * interface calls, each returning an AuthResult or a failure code instead of throwing.
 * initialize() takes the client and store from the cloud app and restores a stored session. With
 * nobody signed in, it starts an anonymous sign-in without waiting for it. _followClient() then
 * keeps _currentUser in step with the client's signals and retries a turned-off account on a
 * timer. Remote calls go through _requests.run, whose cancelled state silences _notify and the
 * post-await steps. Calls refused for a lapsed token are repeated once after a forced refresh by
 * _withFreshToken.
 */
#include "services/auth_service.h"

#include <QRandomGenerator>
#include <QPointer>

#include "platform/auth_client.h"
#include "platform/cloud_core.h"
#include "platform/document_store.h"
#include "platform/google_sign_in.h"
#include "platform/log.h"
#include "app_platform.h"
#include "services/clock.h"
#include "services/firebase_options.h"
#include "services/guarded_task.h"

namespace velorin {

namespace {

// Returned as the failure code itself when no client is configured, so callers receive this
// sentence as the code.
const QString notConfiguredCode = QStringLiteral("Firebase is not configured.");

// How long a sign-in counts as recent for deleting the account (the service's own limit).
constexpr qint64 recentLoginSecs = 5 * 60;

// The account's sub-collections, in the order they are deleted.
const QStringList accountCollections = {
    QStringLiteral("bookmarks"), QStringLiteral("underlines"),   QStringLiteral("memos"),
    QStringLiteral("notes"),     QStringLiteral("deletions"),    QStringLiteral("readingPosition"),
    QStringLiteral("settings"),  QStringLiteral("readingMarks"),
};

// The service's answer to an ID token it no longer accepts.
bool isLapsedToken(const QString& code) {
    return code == QLatin1String("user-token-expired") || code == QLatin1String("invalid-user-token");
}

// Treated as loss of connection. The mapping functions below fold these into
// network-request-failed, so callers test a single code.
bool isNetworkCode(const QString& code) {
    return code == QLatin1String("network-request-failed") || code == QLatin1String("network") ||
           code == QLatin1String("timeout");
}

QString authFailureCode(const platform::AuthError& e) {
    // The text is checked too. An error whose code is "internal-error" but whose message contains
    // "Connection refused" still maps to network-request-failed.
    if (isNetworkCode(e.code()) || looksLikeNetworkError(QString::fromUtf8(e.what())))
        return QStringLiteral("network-request-failed");
    return e.code();
}

// Another failure: only its code reaches the person; its text goes to the log.
QString unexpectedFailureCode(const std::exception& e) {
    qCWarning(velorinLog).noquote() << "Account operation failed:" << QString::fromUtf8(e.what());
    if (looksLikeNetworkError(QString::fromUtf8(e.what()))) return QStringLiteral("network-request-failed");
    // A cloud error keeps its own code unless that code means the network.
    if (auto* cloud = dynamic_cast<const platform::CloudError*>(&e)) {
        return isNetworkCode(cloud->code()) ? QStringLiteral("network-request-failed") : cloud->code();
    }
    // Any other exception hides its text behind internal-error, and the text is only in the log
    // written above.
    return QStringLiteral("internal-error");
}

// The failure of an operation, as a code: authentication errors by their code.
QString failureCode(const std::exception& e) {
    // Authentication errors skip the log line that unexpectedFailureCode writes.
    if (auto* auth = dynamic_cast<const platform::AuthError*>(&e)) return authFailureCode(*auth);
    return unexpectedFailureCode(e);
}

}  // namespace

FirebaseConfig FirebaseConfig::notConfigured() {
    return FirebaseConfig{false, std::nullopt,
                          QStringLiteral("Firebase configuration not found. To enable account linking, add "
                                         "firebase_options with your project configuration.")};
}

CloudUser CloudUser::from(const platform::AuthUser& user) {
    return CloudUser{user.uid, user.email, user.emailVerified, user.isAnonymous, user.displayName, user.providerIds};
}

std::optional<QString> emailPasswordFormError(const QString& confirm, bool create, const QString& email,
                                              const QString& password) {
    // Checked in order. A blank e-mail after trimming, or a password under 6 characters, comes
    // first. For example, "  " with "secret" gives need-email-password. A mismatched confirmation
    // counts only when creating.
    if (email.trimmed().isEmpty() || password.size() < 6) return QStringLiteral("need-email-password");
    if (create && password != confirm) return QStringLiteral("password-mismatch");
    return std::nullopt;
}

EmailAccountCreatePath emailAccountCreatePath(bool userIsAnonymous, bool userExists) {
    // Linking is chosen only for an existing anonymous user. No user, or a permanent user, gets
    // createUser.
    return userIsAnonymous && userExists ? EmailAccountCreatePath::linkAnonymous : EmailAccountCreatePath::createUser;
}

bool looksLikeNetworkError(const QString& errorText) {
    static const QStringList needles = {
        // The names of this platform's socket and HTTP client failures.
        QStringLiteral("qabstractsocket"),       QStringLiteral("qnetworkreply"),
        QStringLiteral("hostnotfounderror"),     QStringLiteral("connectionrefusederror"),
        QStringLiteral("remotehostclosederror"), QStringLiteral("network-request-failed"),
        QStringLiteral("failed host lookup"),    QStringLiteral("network is unreachable"),
        QStringLiteral("connection refused"),    QStringLiteral("connection reset"),
        QStringLiteral("connection timed out"),  QStringLiteral("connection closed before"),
    };
    // Matching is on lowercase text, so "Connection Refused" matches "connection refused".
    const QString lower = errorText.toLower();
    for (const QString& needle : needles)
        if (lower.contains(needle)) return true;
    return false;
}

AppleRevokeMode appleRevokeModeFor(const QStringList& providerIds) {
    // Any account carrying the apple.com provider gets native; all others get none.
    return providerIds.contains(QStringLiteral("apple.com")) ? AppleRevokeMode::native : AppleRevokeMode::none;
}

QString randomNonce() {
    static const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._");
    QString nonce;
    nonce.reserve(32);
    // Draws each of the 32 characters with QRandomGenerator::system(), using indices 0 to 63 of
    // the alphabet.
    for (int i = 0; i < 32; ++i) nonce += alphabet.at(QRandomGenerator::system()->bounded(64));
    return nonce;
}

AuthService::AuthService(FirebaseConfig config, QObject* parent) : Observable(parent), _config(std::move(config)) {}
AuthService::~AuthService() {
    // Every operation still waiting ends now, while the service exists, and tells nobody.
    _requests.cancelAll();
}

// Once _requests is cancelled, a task finishing during or after destruction tells no listener.
void AuthService::_notify() {
    if (!_requests.cancelled()) notifyListeners();
}

QCoro::Task<> AuthService::initialize() {
    // An already set _google is kept.
    if (!_google) {
        try {
            _google = platformRegistry().get<platform::GoogleSignIn>(platform::PluginKind::GoogleSignIn);
        } catch (const std::logic_error&) {
            // No registry: Google sign-in stays unavailable.
        }
    }
    auto app = defaultCloudApp();
    co_await initialize(app);
}

QCoro::Task<> AuthService::initialize(std::shared_ptr<platform::CloudApp> app) {
    // With no app or no auth client, the service is marked not configured and listeners are told,
    // while _client stays as it was.
    if (!app || !app->auth) {
        _config = FirebaseConfig::notConfigured();
        _notify();
        co_return;
    }
    std::optional<QString> storedSessionFailure;
    try {
        _client = app->auth;
        // An already set _store is kept; otherwise the app's firestore is used.
        if (!_store) _store = app->firestore;
        _config = FirebaseConfig{true, app->options.projectId, std::nullopt};
        // Connected before restoring, so signals raised during restoreSession already update
        // _currentUser.
        _followClient();
        try {
            QCoro::Task<> restoring = _client->restoreSession();
            co_await _requests.run(std::move(restoring));
        } catch (const std::exception& e) {
            storedSessionFailure = QString::fromUtf8(e.what());
        }
        // The service was destroyed during the restore, so no state is touched.
        if (_requests.cancelled()) co_return;
        if (storedSessionFailure)
            qCWarning(velorinLog).noquote() << "Stored session not restored:" << *storedSessionFailure;
        // A restore failure is only logged. Whatever user the client then holds is used, possibly
        // none.
        auto user = _client->currentUser();
        _currentUser = user ? std::optional<CloudUser>(CloudUser::from(*user)) : std::nullopt;
        if (!_currentUser) {
            QPointer<AuthService> self(this);
            // Not awaited, so initialize notifies without waiting for the anonymous sign-in. self
            // keeps the task from using a destroyed service.
            runGuarded("Anonymous sign-in", [self]() -> QCoro::Task<> {
                if (self) co_await self->ensureAnonymousSession();
            });
        }
        qCInfo(velorinLog).noquote() << "AuthService initialized: projectId=" + app->options.projectId;
    } catch (const platform::CloudError& e) {
        // Either failure leaves available false, with the reason in the message.
        _config = FirebaseConfig{false, std::nullopt, QStringLiteral("Firebase initialization failed: ") + e.code()};
        qCWarning(velorinLog).noquote() << "AuthService Firebase error:" << QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        _config = FirebaseConfig{false, std::nullopt,
                                 QStringLiteral("Firebase not configured: ") + QString::fromUtf8(e.what())};
        qCWarning(velorinLog).noquote() << "AuthService init error:" << QString::fromUtf8(e.what());
    }
    _notify();
}

void AuthService::_followClient() {
    connect(_client.get(), &platform::AuthClient::userChanged, this, [this] {
        auto user = _client ? _client->currentUser() : std::nullopt;
        _currentUser = user ? std::optional<CloudUser>(CloudUser::from(*user)) : std::nullopt;
        // Someone is signed in (the turned-off account back, or another): nothing is waited for.
        if (_currentUser) {
            _turnedOffUid.reset();
            _turnedOffTimer.reset();
        }
        _notify();
    });
    connect(_client.get(), &platform::AuthClient::sessionEnded, this, [this](const QString& uid, const QString& code) {
        if (code == QLatin1String("user-disabled")) {
            // Only its next token refresh shows that an account was turned off, and only a refresh
            // shows that it is on again: the kept session is tried now and then.
            _turnedOffUid = uid;
            _retryTurnedOffLater();
        } else if (_turnedOffUid == uid) {
            _turnedOffUid.reset();
            _turnedOffTimer.reset();
        }
        // Only the two lapsed-token codes emit sessionExpired. user-disabled is not one of them.
        if (isLapsedToken(code)) emit sessionExpired(uid);
    });
}

void AuthService::_retryTurnedOffLater() {
    // Each call replaces _turnedOffTimer, so only one retry is held at a time.
    _turnedOffTimer = Clock::instance().schedule(turnedOffRetry, [this] {
        QPointer<AuthService> self(this);
        runGuarded("Turned-off account check", [self]() -> QCoro::Task<> {
            if (self) co_await self->_resumeTurnedOff();
        });
    });
}

QCoro::Task<> AuthService::_resumeTurnedOff() {
    // Stops when someone has signed in meanwhile, or when the tracked uid was cleared by the
    // signal handlers.
    if (!_client || _currentUser || !_turnedOffUid) co_return;
    QCoro::Task<bool> resuming = _client->resumeTurnedOffSession();
    const bool back = co_await _requests.run(std::move(resuming));
    // Still off, or out of reach: later again. Back, deleted or revoked: the client has said so.
    if (!back && _turnedOffUid && !_currentUser) _retryTurnedOffLater();
}

QCoro::Task<> AuthService::ensureAnonymousSession() {
    // Needs a working client and nobody signed in. After a success, further calls return at once.
    if (!_config.available || !_client || _currentUser) co_return;
    std::optional<QString> failure;
    try {
        QCoro::Task<platform::SignInResult> signingIn = _client->signInAnonymously();
        platform::SignInResult result = co_await _requests.run(std::move(signingIn));
        _currentUser = CloudUser::from(result.user);
    } catch (const platform::AuthError& e) {
        failure = e.code();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (_requests.cancelled()) co_return;
    // Offline starts land here once per run; the next start tries again.
    if (failure) qCWarning(velorinLog).noquote() << "Anonymous sign-in skipped:" << *failure;
    _notify();
}

QCoro::Task<AuthResult> AuthService::signInWithEmailPassword(QString email, QString password) {
    // Without a client, the notice text is returned as the failure code.
    if (!_config.available || !_client) co_return AuthResult::failure(notConfiguredCode);
    // Listeners are told both before the wait and after it.
    _notify();
    std::optional<QString> failure;
    try {
        QCoro::Task<platform::SignInResult> signingIn = _client->signInWithEmail(email, password);
        platform::SignInResult result = co_await _requests.run(std::move(signingIn));
        _currentUser = CloudUser::from(result.user);
    } catch (const std::exception& e) {
        failure = failureCode(e);
    }
    _notify();
    if (failure) co_return AuthResult::failure(*failure);
    co_return AuthResult::succeeded(_currentUser);
}

QCoro::Task<AuthResult> AuthService::createAccount(QString email, QString password, QString displayName) {
    if (!_config.available || !_client) co_return AuthResult::failure(notConfiguredCode);
    _notify();
    std::optional<QString> failure;
    try {
        // For example, an anonymous user gives linkAnonymous, and no user gives createUser.
        const auto path = emailAccountCreatePath(_currentUser && _currentUser->isAnonymous, _currentUser.has_value());
        bool create = path == EmailAccountCreatePath::createUser;
        if (!create) {
            // Wrapped in a function so that _withFreshToken can run it a second time.
            std::function<QCoro::Task<>()> link = [this, email, password]() -> QCoro::Task<> {
                QCoro::Task<platform::SignInResult> linking = _client->linkWithEmail(email, password);
                co_await _requests.run(std::move(linking));
            };
            bool signedOut = false;
            try {
                co_await _withFreshToken(link);
            } catch (const platform::AuthError& e) {
                // The revoked anonymous session is over; the new account starts afresh.
                if (!isLapsedToken(e.code()) || !_signedOut()) throw;
                signedOut = true;
            }
            // A lapsed-token refusal that left the client signed out falls back to creating a
            // fresh account.
            create = signedOut;
        }
        if (create) {
            QCoro::Task<platform::SignInResult> creating = _client->createUserWithEmail(email, password);
            co_await _requests.run(std::move(creating));
        }
        // Runs on both paths. The reload comes after the name update and before currentUser is
        // read below.
        std::function<QCoro::Task<>()> name = [this, displayName]() -> QCoro::Task<> {
            QCoro::Task<> naming = _client->updateDisplayName(displayName);
            co_await _requests.run(std::move(naming));
            QCoro::Task<> reloading = _client->reload();
            co_await _requests.run(std::move(reloading));
        };
        co_await _withFreshToken(name);
        auto user = _client->currentUser();
        _currentUser = user ? std::optional<CloudUser>(CloudUser::from(*user)) : std::nullopt;
    } catch (const std::exception& e) {
        failure = failureCode(e);
    }
    _notify();
    if (failure) co_return AuthResult::failure(*failure);
    AuthResult result = AuthResult::succeeded(_currentUser);
    // isNewUser is true for every success, whether the account was linked or created.
    result.isNewUser = true;
    co_return result;
}

QCoro::Task<std::optional<QString>> AuthService::sendPasswordResetEmail(QString email) {
    // none means the e-mail was sent; otherwise the code explains why not.
    if (!_config.available || !_client) co_return std::optional<QString>(QStringLiteral("unavailable"));
    std::optional<QString> failure;
    try {
        QCoro::Task<> sending = _client->sendPasswordResetEmail(email.trimmed());
        co_await _requests.run(std::move(sending));
    } catch (const std::exception& e) {
        failure = failureCode(e);
    }
    co_return failure;
}

QCoro::Task<AuthResult> AuthService::linkWithGoogle() {
    if (!_config.available || !_client)
        co_return AuthResult::failure(QStringLiteral("Firebase is not configured. ") +
                                      _config.message.value_or(QString()));
    _notify();
    std::optional<QString> failure;
    std::optional<platform::IdpCredential> credential;
    try {
        credential = co_await _googleCredential();
    } catch (const platform::AuthError& e) {
        failure = authFailureCode(e);
    } catch (const std::exception& e) {
        qCWarning(velorinLog).noquote() << "Google sign-in failed:" << QString::fromUtf8(e.what());
        // Errors that are not authentication errors reach the person only as google-setup, with
        // the text in the log.
        failure = QStringLiteral("google-setup");
    }
    if (failure) co_return _fail(*failure);
    // No credential means the person backed out of the Google sign-in.
    if (!credential) {
        _notify();
        co_return AuthResult::cancelledResult();
    }
    AuthResult result;
    try {
        result = co_await _linkOrSignIn(*credential);
    } catch (const platform::AuthError& e) {
        failure = authFailureCode(e);
    } catch (const std::exception& e) {
        qCWarning(velorinLog).noquote() << "Google sign-in failed:" << QString::fromUtf8(e.what());
        failure = QStringLiteral("google-setup");
    }
    if (failure) co_return _fail(*failure);
    co_return result;
}

QCoro::Task<std::optional<platform::IdpCredential>> AuthService::_googleCredential() {
    // Thrown as a plain runtime_error, which callers report as google-setup.
    if (!_google) throw std::runtime_error("Google sign-in is not set up in this build");
    const QStringList scopes{QStringLiteral("email")};
    QCoro::Task<std::optional<platform::GoogleAccount>> signingIn = _google->signIn(scopes);
    const std::optional<platform::GoogleAccount> account = co_await _requests.run(std::move(signingIn));
    if (!account) co_return std::nullopt;
    co_return platform::IdpCredential{QStringLiteral("google.com"), account->idToken, account->accessToken};
}

QCoro::Task<AuthResult> AuthService::_linkOrSignIn(platform::IdpCredential credential) {
    std::optional<platform::IdpCredential> switchTo;
    std::optional<QString> failure;
    AuthResult result = AuthResult::succeeded();
    try {
        // With no user or a permanent user, a plain sign-in replaces the current account.
        if (!_currentUser || !_currentUser->isAnonymous) {
            QCoro::Task<platform::SignInResult> signingIn = _client->signInWithCredential(credential);
            platform::SignInResult r = co_await _requests.run(std::move(signingIn));
            _currentUser = CloudUser::from(r.user);
            result.isNewUser = r.isNewUser;
        } else {
            std::optional<platform::SignInResult> linked;
            // linked is captured by reference. It lives in this frame, which outlasts every await
            // inside _withFreshToken.
            std::function<QCoro::Task<>()> link = [this, credential, &linked]() -> QCoro::Task<> {
                QCoro::Task<platform::SignInResult> linking = _client->linkWithCredential(credential);
                linked = co_await _requests.run(std::move(linking));
            };
            bool signedOut = false;
            try {
                co_await _withFreshToken(link);
            } catch (const platform::AuthError& e) {
                if (!isLapsedToken(e.code()) || !_signedOut()) throw;
                signedOut = true;
            }
            if (signedOut) {
                // The revoked anonymous session is over: a plain sign-in instead of a link.
                QCoro::Task<platform::SignInResult> signingIn = _client->signInWithCredential(credential);
                platform::SignInResult r = co_await _requests.run(std::move(signingIn));
                _currentUser = CloudUser::from(r.user);
                result.isNewUser = r.isNewUser;
            } else {
                // linked holds the result of the last successful run of link.
                _currentUser = CloudUser::from(linked->user);
                result.isNewUser = true;
                result.linked = true;
            }
        }
    } catch (const platform::AuthError& e) {
        const QString code = e.code();
        // These codes mean the credential already belongs to another account. The error's own
        // credential is preferred, else the one just used.
        if (code == QLatin1String("credential-already-in-use") || code == QLatin1String("email-already-in-use") ||
            code == QLatin1String("provider-already-linked")) {
            switchTo = e.credential().value_or(credential);
        } else {
            failure = authFailureCode(e);
        }
    }
    // _fail notifies before returning.
    if (failure) co_return _fail(*failure);
    if (switchTo) {
        // The credential belongs to another account: that account is signed in instead.
        QCoro::Task<platform::SignInResult> switching = _client->signInWithCredential(*switchTo);
        platform::SignInResult r = co_await _requests.run(std::move(switching));
        _currentUser = CloudUser::from(r.user);
        // Reset to a plain success, so isNewUser and linked from earlier are dropped.
        result = AuthResult::succeeded();
        result.switchedAccount = true;
    }
    result.user = _currentUser;
    _notify();
    co_return result;
}

QCoro::Task<AuthResult> AuthService::linkWithApple() {
    if (!_config.available || !_client) co_return AuthResult::failure(notConfiguredCode);
    // Sign in with Apple is not offered on this desktop build.
    co_return AuthResult::failure(QStringLiteral("apple-phone"));
}

QCoro::Task<AuthResult> AuthService::deleteAccount() {
    if (!_config.available || !_client) co_return AuthResult::failure(QStringLiteral("Not available"));
    if (!_currentUser) co_return AuthResult::failure(QStringLiteral("No account"));
    // Apple tokens can only be revoked where Sign in with Apple runs; an account that carries the
    // Apple provider from another device is deleted without it.
    if (appleRevokeModeFor(_currentUser->providerIds) != AppleRevokeMode::none)
        qCInfo(velorinLog) << "Apple token not revoked on this build";
    // The service refuses to delete an account without a recent sign-in; asking first means
    // nothing is deleted before that refusal.
    const auto user = _client->currentUser();
    // Whole seconds from the clock's microseconds. For example, authTime 1000 and now 1400 gives
    // 400, which exceeds 300, so requires-recent-login is returned.
    const qint64 now = Clock::instance().nowMicros() / 1000000;
    // Anonymous accounts are exempt. A missing user or authTime counts as not recent.
    if (!_currentUser->isAnonymous && (!user || !user->authTime || now - *user->authTime > recentLoginSecs))
        co_return AuthResult::failure(QStringLiteral("requires-recent-login"));
    const QString uid = _currentUser->uid;
    std::optional<QString> failure;
    try {
        // Runs first. Its failure stops the deletion before any document is removed.
        if (_beforeDeletion) {
            QCoro::Task<> suspending = _beforeDeletion();
            co_await _requests.run(std::move(suspending));
        }
        if (!_store) throw platform::CloudError(QStringLiteral("no-store"), "no document store");
        for (const QString& collection : accountCollections) {
            const QString path = QStringLiteral("users/%1/%2").arg(uid, collection);
            QCoro::Task<QList<platform::Document>> listing = _store->list(path);
            QList<platform::Document> documents = co_await _requests.run(std::move(listing));
            QList<platform::Write> batch;
            for (const platform::Document& doc : documents) {
                platform::Write w;
                w.kind = platform::Write::Kind::remove;
                w.path = doc.path;
                batch.append(w);
                // Committed in batches of 500, so 1203 documents commit as 500, 500 and 203.
                if (batch.size() == 500) {
                    QCoro::Task<> committing = _store->commit(batch);
                    co_await _requests.run(std::move(committing));
                    batch.clear();
                }
            }
            // The remainder is committed even when empty, for example after exactly 500 documents
            // or none.
            QCoro::Task<> committing = _store->commit(batch);
            co_await _requests.run(std::move(committing));
        }
        // The account and syncMeta documents are removed only after every sub-collection.
        platform::Write account{platform::Write::Kind::remove, QStringLiteral("users/") + uid};
        platform::Write meta{platform::Write::Kind::remove, QStringLiteral("syncMeta/") + uid};
        const QList<platform::Write> last{account, meta};
        QCoro::Task<> committing = _store->commit(last);
        co_await _requests.run(std::move(committing));
        // The sign-in is deleted last, so an earlier failure leaves the account able to retry.
        std::function<QCoro::Task<>()> remove = [this]() -> QCoro::Task<> {
            QCoro::Task<> deleting = _client->deleteUser();
            co_await _requests.run(std::move(deleting));
        };
        co_await _withFreshToken(remove);
    } catch (const platform::AuthError& e) {
        // requires-recent-login keeps its code even if its text looks like a network error.
        failure = e.code() == QLatin1String("requires-recent-login") ? e.code() : authFailureCode(e);
    } catch (const std::exception& e) {
        failure = unexpectedFailureCode(e);
    }
    // What was deleted stays deleted; the documents are gone or going, so the person retries.
    if (failure) co_return AuthResult::failure(*failure);
    _currentUser.reset();
    _notify();
    co_return AuthResult::succeeded();
}

QCoro::Task<AuthResult> AuthService::reauthenticateWithEmail(QString email, QString password) {
    if (!_config.available || !_client) co_return AuthResult::failure(QStringLiteral("Not available"));
    if (!_currentUser) co_return AuthResult::failure(QStringLiteral("No account"));
    std::optional<QString> failure;
    try {
        QCoro::Task<> signingIn = _client->reauthenticateWithEmail(email, password);
        co_await _requests.run(std::move(signingIn));
    } catch (const std::exception& e) {
        failure = failureCode(e);
    }
    if (failure) co_return AuthResult::failure(*failure);
    co_return AuthResult::succeeded(_currentUser);
}

QCoro::Task<AuthResult> AuthService::reauthenticateWithGoogle() {
    if (!_config.available || !_client) co_return AuthResult::failure(QStringLiteral("Not available"));
    if (!_currentUser) co_return AuthResult::failure(QStringLiteral("No account"));
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        const std::optional<platform::IdpCredential> credential = co_await _googleCredential();
        if (!credential) {
            cancelled = true;
        } else {
            QCoro::Task<> signingIn = _client->reauthenticateWithCredential(*credential);
            co_await _requests.run(std::move(signingIn));
        }
    } catch (const platform::AuthError& e) {
        failure = authFailureCode(e);
    } catch (const std::exception& e) {
        qCWarning(velorinLog).noquote() << "Google sign-in failed:" << QString::fromUtf8(e.what());
        failure = QStringLiteral("google-setup");
    }
    if (cancelled) co_return AuthResult::cancelledResult();
    if (failure) co_return AuthResult::failure(*failure);
    co_return AuthResult::succeeded(_currentUser);
}

// Having no client also counts as signed out.
bool AuthService::_signedOut() const { return !_client || !_client->currentUser(); }

QCoro::Task<> AuthService::_withFreshToken(std::function<QCoro::Task<>()> call) {
    bool lapsed = false;
    try {
        co_await call();
    } catch (const platform::AuthError& e) {
        // Any other error passes through unchanged.
        if (!isLapsedToken(e.code())) throw;
        lapsed = true;
    }
    if (!lapsed) co_return;
    qCInfo(velorinLog) << "The service refused the sign-in token; refreshing it once";
    // Throws when the refresh is refused; the client has then forgotten the session.
    QCoro::Task<QString> refreshing = _client->idToken(true);
    co_await _requests.run(std::move(refreshing));
    // Errors from this second run, lapsed or not, propagate, so only one refresh is ever tried.
    co_await call();
}

QCoro::Task<AuthResult> AuthService::signInAgainWithEmail(QString accountUid, QString email, QString password) {
    if (!_config.available || !_client) co_return AuthResult::failure(notConfiguredCode);
    AuthResult result;
    // The same account still signed in only needs reauthentication. Otherwise a sign-in follows,
    // and its uid must match.
    if (_currentUser && _currentUser->uid == accountUid) {
        result = co_await reauthenticateWithEmail(email, password);
    } else {
        result = co_await signInWithEmailPassword(email, password);
        // For example, if a different account signs in, the result is other-account, yet that
        // account stays signed in.
        if (result.success && (!_currentUser || _currentUser->uid != accountUid))
            co_return AuthResult::failure(QStringLiteral("other-account"));
    }
    // The account's own address is unknown to the service: the account was deleted, whatever the
    // refused token refresh before said.
    if (result.code == QLatin1String("user-not-found") && !_requests.cancelled()) emit accountGone(accountUid);
    co_return result;
}

QCoro::Task<AuthResult> AuthService::signInAgainWithGoogle(QString accountUid) {
    if (!_config.available || !_client) co_return AuthResult::failure(notConfiguredCode);
    if (_currentUser && _currentUser->uid == accountUid) co_return co_await reauthenticateWithGoogle();
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        const std::optional<platform::IdpCredential> credential = co_await _googleCredential();
        if (!credential) {
            cancelled = true;
        } else {
            QCoro::Task<platform::SignInResult> signingIn = _client->signInWithCredential(*credential);
            platform::SignInResult r = co_await _requests.run(std::move(signingIn));
            _currentUser = CloudUser::from(r.user);
        }
    } catch (const platform::AuthError& e) {
        failure = authFailureCode(e);
    } catch (const std::exception& e) {
        qCWarning(velorinLog).noquote() << "Google sign-in failed:" << QString::fromUtf8(e.what());
        failure = QStringLiteral("google-setup");
    }
    // Listeners are told whatever the outcome, since _currentUser may have changed.
    _notify();
    if (cancelled) co_return AuthResult::cancelledResult();
    if (failure) co_return AuthResult::failure(*failure);
    // A successful sign-in into another uid is still reported as other-account.
    if (!_currentUser || _currentUser->uid != accountUid)
        co_return AuthResult::failure(QStringLiteral("other-account"));
    co_return AuthResult::succeeded(_currentUser);
}

// Notifies so that listeners see the operation end even on failure.
AuthResult AuthService::_fail(QString code) {
    _notify();
    return AuthResult::failure(std::move(code));
}

}  // namespace velorin
