#pragma once
// Opens an address (web page, mail link) with the desktop's default application.
#include <QUrl>

#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT UrlLauncher : public Plugin {
public:
    // False when no application took the address.
    virtual bool openUrl(const QUrl& url) = 0;
};

}  // namespace velorin::platform
