#include "host/plugins.h"

#include <functional>
#include <memory>

#include "platform/log.h"
#include "platform/desktop_url_launcher.h"
#include "platform/plugin_registry.h"
#include "platform/sqlite_preference_store.h"

namespace velorin::host {

using platform::PluginKind;
using platform::PluginRegistry;

namespace {

using Factory = std::function<std::shared_ptr<platform::Plugin>()>;

// The plug-ins this build has; a kind without a factory is simply not registered.
Factory factoryFor(PluginKind kind) {
    switch (kind) {
        case PluginKind::Preferences:
            // A file that cannot be opened is reported by the app on its error page, not here.
            return [] {
                return platform::SqlitePreferenceStore::openLater(platform::SqlitePreferenceStore::defaultPath());
            };
        case PluginKind::UrlLauncher:
            return [] { return std::make_shared<platform::DesktopUrlLauncher>(); };
        default:
            return nullptr;
    }
}

}  // namespace

void registerPlugins(PluginRegistry& registry) {
    for (PluginKind kind : PluginRegistry::pluginOrder()) {
        Factory factory = factoryFor(kind);
        if (!factory) continue;
        registry.registerPlugin(kind, factory());
        qCDebug(velorinLog) << "Plug-in registered:" << PluginRegistry::keyOf(kind);
    }
}

}  // namespace velorin::host
