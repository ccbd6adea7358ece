#pragma once
// The build's cloud options and the default cloud app made with them.
#include <QList>
#include <memory>

#include "platform/cloud_core.h"

namespace velorin {

inline const QString defaultCloudAppName = QStringLiteral("[DEFAULT]");

// The six options of this build (CMake cache settings).
platform::CloudOptions defaultCloudOptions();

// Makes the default app with the options, or takes the one that exists when its API key and
// storage bucket match; throws platform::CloudError "duplicate-app" when they do not, and
// "no-app" when the platform has no cloud core.
std::shared_ptr<platform::CloudApp> initializeDefaultCloudApp(platform::CloudCore& core,
                                                              const platform::CloudOptions& options);
// The same with the build's options and the registry's cloud core.
std::shared_ptr<platform::CloudApp> initializeDefaultCloudApp();

// The existing cloud apps (empty when the initialisation failed or never ran).
QList<std::shared_ptr<platform::CloudApp>> cloudApps();
// The default app, or null.
std::shared_ptr<platform::CloudApp> defaultCloudApp();

}  // namespace velorin
