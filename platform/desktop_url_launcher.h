#pragma once
#include "platform/url_launcher.h"

namespace velorin::platform {

// The desktop's handlers (xdg-open on Linux) through Qt.
class VELORIN_PLATFORM_EXPORT DesktopUrlLauncher : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override;
};

}  // namespace velorin::platform
