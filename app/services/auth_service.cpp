#include "services/auth_service.h"

#include "platform/auth_client.h"
#include "platform/cloud_core.h"
#include "platform/document_store.h"
#include "platform/google_sign_in.h"

namespace velorin {

FirebaseConfig FirebaseConfig::notConfigured() {
    return FirebaseConfig{false, std::nullopt,
                          QStringLiteral("Firebase configuration not found. To enable account linking, add "
                                         "firebase_options with your project configuration.")};
}

CloudUser CloudUser::from(const platform::AuthUser& user) {
    return CloudUser{user.uid, user.email, user.emailVerified, user.isAnonymous, user.displayName, user.providerIds};
}

AuthService::AuthService(FirebaseConfig config, QObject* parent) : Observable(parent), _config(std::move(config)) {}
AuthService::~AuthService() = default;

QCoro::Task<> AuthService::initialize() {
    notifyListeners();
    co_return;
}

QCoro::Task<> AuthService::initialize(std::shared_ptr<platform::CloudApp>) {
    notifyListeners();
    co_return;
}

QCoro::Task<> AuthService::ensureAnonymousSession() { co_return; }
QCoro::Task<AuthResult> AuthService::signInWithEmailPassword(QString, QString) {
    co_return AuthResult::failure(QStringLiteral("Firebase is not configured."));
}
QCoro::Task<AuthResult> AuthService::createAccount(QString, QString, QString) {
    co_return AuthResult::failure(QStringLiteral("Firebase is not configured."));
}
QCoro::Task<std::optional<QString>> AuthService::sendPasswordResetEmail(QString) {
    co_return std::optional<QString>(QStringLiteral("unavailable"));
}
QCoro::Task<AuthResult> AuthService::linkWithGoogle() {
    co_return AuthResult::failure(QStringLiteral("Firebase is not configured. ") + _config.message.value_or(QString()));
}
QCoro::Task<AuthResult> AuthService::linkWithApple() {
    co_return AuthResult::failure(QStringLiteral("Firebase is not configured."));
}
QCoro::Task<AuthResult> AuthService::deleteAccount() { co_return AuthResult::failure(QStringLiteral("Not available")); }
QCoro::Task<AuthResult> AuthService::reauthenticateWithEmail(QString, QString) {
    co_return AuthResult::failure(QStringLiteral("Not available"));
}
QCoro::Task<AuthResult> AuthService::reauthenticateWithGoogle() {
    co_return AuthResult::failure(QStringLiteral("Not available"));
}
QCoro::Task<AuthResult> AuthService::_linkOrSignIn(platform::IdpCredential) {
    co_return AuthResult::failure(QStringLiteral("Not available"));
}
AuthResult AuthService::_fail(QString code) {
    notifyListeners();
    return AuthResult::failure(std::move(code));
}
void AuthService::_followClient() {}

std::optional<QString> emailPasswordFormError(const QString& confirm, bool create, const QString& email,
                                              const QString& password) {
    if (email.trimmed().isEmpty() || password.size() < 6) return QStringLiteral("need-email-password");
    if (create && password != confirm) return QStringLiteral("password-mismatch");
    return std::nullopt;
}

EmailAccountCreatePath emailAccountCreatePath(bool userIsAnonymous, bool userExists) {
    return userIsAnonymous && userExists ? EmailAccountCreatePath::linkAnonymous : EmailAccountCreatePath::createUser;
}

bool looksLikeNetworkError(const QString&) { return false; }
AppleRevokeMode appleRevokeModeFor(const QStringList& providerIds) {
    return providerIds.contains(QStringLiteral("apple.com")) ? AppleRevokeMode::native : AppleRevokeMode::none;
}
QString randomNonce() { return {}; }

}  // namespace velorin
