#pragma once
// The sign-in service as the app shell sees it. Until the cloud is set up in a build, it stays in
// its not-configured state: nobody is signed in and account features are unavailable.
#include <QCoroTask>
#include <QString>
#include <optional>

#include "services/observable.h"

namespace velorin {

struct FirebaseConfig {
    bool available = false;
    std::optional<QString> projectId;
    std::optional<QString> message;

    static FirebaseConfig notConfigured();
};

// The signed-in cloud user, as far as the shell reads it.
struct CloudUser {
    QString uid;
    std::optional<QString> email;
    std::optional<bool> emailVerified;
    bool isAnonymous = false;
};

class AuthService : public Observable {
    Q_OBJECT
public:
    explicit AuthService(FirebaseConfig config = FirebaseConfig::notConfigured(), QObject* parent = nullptr);

    const FirebaseConfig& config() const { return _config; }
    const std::optional<CloudUser>& currentUser() const { return _currentUser; }

    // Catches its own failures and notifies.
    QCoro::Task<> initialize();

private:
    FirebaseConfig _config;
    std::optional<CloudUser> _currentUser;
};

}  // namespace velorin
