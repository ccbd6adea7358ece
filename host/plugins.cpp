#include "host/plugins.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <functional>
#include <memory>

#include "platform/keychain_keyring.h"
#include "platform/log.h"
#include "platform/loopback_google_sign_in.h"
#include "platform/network_http_transport.h"
#include "platform/rest_cloud_core.h"
#include "platform/desktop_url_launcher.h"
#include "platform/freedesktop_notifications.h"
#include "platform/plugin_registry.h"
#include "platform/sqlite_preference_store.h"

namespace velorin::host {

using platform::PluginKind;
using platform::PluginRegistry;

namespace {

using Factory = std::function<std::shared_ptr<platform::Plugin>()>;

// The plug-ins this build has; a kind without a factory is simply not registered.
Factory factoryFor(PluginKind kind) {
    // One store for the preferences and the notification schedule that lives in them.
    static std::shared_ptr<platform::SqlitePreferenceStore> store;
    auto openStore = [] {
        if (!store) store = std::make_shared<platform::SqlitePreferenceStore>(platform::SqlitePreferenceStore::defaultPath());
        return store;
    };
    switch (kind) {
    case PluginKind::LocalNotifications:
        return [openStore] {
            const QStringList notifier{QCoreApplication::applicationFilePath(), QStringLiteral("--notifier")};
            return std::make_shared<platform::FreedesktopNotifications>(openStore(), notifier);
        };
    case PluginKind::Preferences:
        return openStore;
    case PluginKind::CloudCore:
        return [] {
            return std::make_shared<platform::RestCloudCore>(std::make_shared<platform::NetworkHttpTransport>(),
                                                             std::make_shared<platform::KeychainKeyring>());
        };
    case PluginKind::GoogleSignIn:
        return [] {
            platform::GoogleOAuthSettings settings;
            settings.clientId = QStringLiteral(VELORIN_GOOGLE_CLIENT_ID);
            settings.clientSecret = QStringLiteral(VELORIN_GOOGLE_CLIENT_SECRET);
            return std::make_shared<platform::LoopbackGoogleSignIn>(
                settings, std::make_shared<platform::NetworkHttpTransport>(),
                [](const QUrl& url) { return QDesktopServices::openUrl(url); });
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
