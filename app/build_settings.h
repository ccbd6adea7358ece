#pragma once
// Values that a deployment supplies at build time (see the CMake cache variables).
#include <QString>

namespace velorin::settings {

inline const QString appVersion = QStringLiteral(VELORIN_VERSION);
inline const QString platformKey = QStringLiteral("macos");
inline const QString adminEmail = QStringLiteral(VELORIN_ADMIN_EMAIL);
inline const QString webHost = QStringLiteral(VELORIN_WEB_HOST);
inline const QString copyrightEmail = QStringLiteral(VELORIN_COPYRIGHT_EMAIL);
inline const QString copyrightSite = QStringLiteral(VELORIN_COPYRIGHT_SITE);
inline const QString defaultLicenseUrl = QStringLiteral(VELORIN_DEFAULT_LICENSE_URL);
inline const QString androidPackageId = QStringLiteral(VELORIN_ANDROID_PACKAGE_ID);

}  // namespace velorin::settings
