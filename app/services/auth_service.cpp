#include "services/auth_service.h"

namespace velorin {

FirebaseConfig FirebaseConfig::notConfigured() {
    return FirebaseConfig{false, std::nullopt,
                          QStringLiteral("Firebase configuration not found. To enable account linking, add "
                                         "firebase_options with your project configuration.")};
}

AuthService::AuthService(FirebaseConfig config, QObject* parent) : Observable(parent), _config(std::move(config)) {}

QCoro::Task<> AuthService::initialize() {
    // Without a cloud client there is nobody to sign in; listeners still hear that start-up ran.
    notifyListeners();
    co_return;
}

}  // namespace velorin
