/*
 * Opens URLs with the desktop's handlers and refuses invalid ones before Qt sees them.
 */
#include "platform/desktop_url_launcher.h"

#include <QDesktopServices>

namespace velorin::platform {

bool DesktopUrlLauncher::openUrl(const QUrl& url) {
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace velorin::platform
