#pragma once
// Google sign-in on the desktop: the authorization-code flow with PKCE in the system browser,
// the answer received by a listener on 127.0.0.1 (an installed app's loopback redirect).
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/export.h"
#include "platform/google_sign_in.h"
#include "platform/http_transport.h"

namespace velorin::platform {

struct GoogleOAuthSettings {
    QString clientId;
    QString clientSecret;  // an installed app's secret: identifies the app, protects nothing
    QUrl authorizationEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QUrl tokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    std::chrono::milliseconds timeout = std::chrono::minutes(5);  // the person's time in the browser
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(20);
};

class VELORIN_PLATFORM_EXPORT LoopbackGoogleSignIn : public GoogleSignIn {
public:
    using OpenBrowser = std::function<bool(const QUrl&)>;
    LoopbackGoogleSignIn(GoogleOAuthSettings settings, std::shared_ptr<HttpTransport> transport,
                         OpenBrowser openBrowser);

    QCoro::Task<std::optional<GoogleAccount>> signIn(QStringList scopes) override;
    void cancel() override { _cancelled = true; }

private:
    GoogleOAuthSettings _settings;
    std::shared_ptr<HttpTransport> _transport;
    OpenBrowser _openBrowser;
    std::atomic<bool> _cancelled = false;
};

// The PKCE challenge of a verifier: base64url of its SHA-256, without padding.
VELORIN_PLATFORM_EXPORT QString pkceChallenge(const QString& verifier);

}  // namespace velorin::platform
