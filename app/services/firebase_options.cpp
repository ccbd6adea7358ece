/*
 * Builds the cloud options from build-time macros and finds or creates the app named
 * defaultCloudAppName on the cloud core taken from the platform registry. When the registry has no
 * cloud core, the lookups give null or an empty list, while initialisation throws "no-app".
 */
#include "services/firebase_options.h"

#include "app_platform.h"

namespace velorin {

platform::CloudOptions defaultCloudOptions() {
    return platform::CloudOptions{
        QStringLiteral(VELORIN_FIREBASE_API_KEY),        QStringLiteral(VELORIN_FIREBASE_APP_ID),
        QStringLiteral(VELORIN_FIREBASE_SENDER_ID),      QStringLiteral(VELORIN_FIREBASE_PROJECT_ID),
        QStringLiteral(VELORIN_FIREBASE_STORAGE_BUCKET), QStringLiteral(VELORIN_FIREBASE_BUNDLE_ID),
    };
}

namespace {
std::shared_ptr<platform::CloudCore> registryCore() {
    try {
        // A std::logic_error from the registry lookup counts as having no cloud core.
        return platformRegistry().get<platform::CloudCore>(platform::PluginKind::CloudCore);
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

std::shared_ptr<platform::CloudApp> findDefault(const platform::CloudCore& core) {
    for (const auto& app : core.apps())
        if (app && app->name == defaultCloudAppName) return app;
    return nullptr;
}
}  // namespace

std::shared_ptr<platform::CloudApp> initializeDefaultCloudApp(platform::CloudCore& core,
                                                              const platform::CloudOptions& options) {
    std::shared_ptr<platform::CloudApp> app = findDefault(core);
    if (!app) app = core.initializeApp(defaultCloudAppName, options);
    // An existing default app is accepted when only its API key and storage bucket match, so its
    // other options may differ. A null from initializeApp also throws "duplicate-app".
    if (!app || app->options.apiKey != options.apiKey || app->options.storageBucket != options.storageBucket) {
        throw platform::CloudError(QStringLiteral("duplicate-app"),
                                   "a default cloud app with other options exists already");
    }
    return app;
}

std::shared_ptr<platform::CloudApp> initializeDefaultCloudApp() {
    auto core = registryCore();
    if (!core) throw platform::CloudError(QStringLiteral("no-app"), "this platform has no cloud core");
    return initializeDefaultCloudApp(*core, defaultCloudOptions());
}

QList<std::shared_ptr<platform::CloudApp>> cloudApps() {
    auto core = registryCore();
    return core ? core->apps() : QList<std::shared_ptr<platform::CloudApp>>{};
}

std::shared_ptr<platform::CloudApp> defaultCloudApp() {
    auto core = registryCore();
    return core ? findDefault(*core) : nullptr;
}

}  // namespace velorin
