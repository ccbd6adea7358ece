/*
 * Gives app code access to the plug-in registry that the host filled, through one file-scope
 * pointer. setPlatformRegistry installs that pointer. platformRegistry, preferences and assets
 * look things up through it and throw std::logic_error when the registry or the wanted plug-in is
 * absent. openExternalUrl goes the same way but catches those errors and returns false instead.
 */
#include "app_platform.h"

#include <exception>
#include <stdexcept>

#include "platform/log.h"
#include "platform/url_launcher.h"

namespace velorin {

namespace {
platform::PluginRegistry* gRegistry = nullptr;
}

platform::PluginRegistry& platformRegistry() {
    if (!gRegistry) throw std::logic_error("no platform registry installed");
    return *gRegistry;
}

void setPlatformRegistry(platform::PluginRegistry* registry) { gRegistry = registry; }

platform::PreferenceStore& preferences() {
    auto store = platformRegistry().get<platform::PreferenceStore>(platform::PluginKind::Preferences);
    if (!store) throw std::logic_error("preference store not registered");
    return *store;
}

const platform::AssetBundle& assets() {
    auto bundle = platformRegistry().assetBundle();
    if (!bundle) throw std::logic_error("asset bundle not set");
    return *bundle;
}

bool openExternalUrl(const QUrl& url) {
    try {
        auto launcher = platformRegistry().get<platform::UrlLauncher>(platform::PluginKind::UrlLauncher);
        if (launcher && launcher->openUrl(url)) return true;
        // Only the address's scheme goes into the log, not the whole address.
        qCInfo(velorinLog) << "Address not opened:" << url.scheme();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Address not opened:" << e.what();
    }
    return false;
}

}  // namespace velorin
