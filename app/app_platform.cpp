#include "app_platform.h"

#include <stdexcept>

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

}  // namespace velorin
