#pragma once
// Google sign-in on this platform: the person chooses an account, the app receives its tokens.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

struct GoogleAccount {
    QString email;
    QString idToken;
    QString accessToken;
};

class VELORIN_PLATFORM_EXPORT GoogleSignIn : public Plugin {
public:
    // nullopt when the person cancelled or gave up; throws CloudError on a set-up or
    // network failure.
    virtual QCoro::Task<std::optional<GoogleAccount>> signIn(QStringList scopes) = 0;
    // Ends a sign-in that waits for the browser; it then gives nullopt.
    virtual void cancel() = 0;
};

}  // namespace velorin::platform
