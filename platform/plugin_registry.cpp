/*
 * Holds one shared plug-in per PluginKind in a map, plus a vector of the kinds in the order they
 * were registered. Null and duplicate registrations throw, naming the kind by keyOf's fixed key.
 * Lookups give null for a kind not registered, and get<T> casts the result to the plug-in's
 * interface type. pluginOrder lists each of the eleven kinds once, in the order the host registers
 * them.
 */
#include "platform/plugin_registry.h"

#include <stdexcept>

#include "platform/asset_bundle.h"

namespace velorin::platform {

Plugin::~Plugin() = default;

const std::array<PluginKind, 11>& PluginRegistry::pluginOrder() {
    // A function-local static, built once on first call and handed out by reference.
    static const std::array<PluginKind, 11> order{
        PluginKind::FilePicker,         PluginKind::CloudCore,    PluginKind::CloudFirestore,
        PluginKind::Authentication,     PluginKind::LocalNotifications, PluginKind::TimeZone,
        PluginKind::GoogleSignIn,       PluginKind::ShareSheet,   PluginKind::Preferences,
        PluginKind::AppleSignIn,        PluginKind::UrlLauncher,
    };
    return order;
}

QString PluginRegistry::keyOf(PluginKind kind) {
    switch (kind) {
    case PluginKind::FilePicker: return QStringLiteral("FilePickerPlugin");
    case PluginKind::CloudCore: return QStringLiteral("FirebaseCorePlugin");
    case PluginKind::CloudFirestore: return QStringLiteral("FirestorePlugin");
    case PluginKind::Authentication: return QStringLiteral("FirebaseAuthPlugin");
    case PluginKind::LocalNotifications: return QStringLiteral("LocalNotificationsPlugin");
    case PluginKind::TimeZone: return QStringLiteral("TimeZonePlugin");
    case PluginKind::GoogleSignIn: return QStringLiteral("GoogleSignInPlugin");
    case PluginKind::ShareSheet: return QStringLiteral("SharePlugin");
    case PluginKind::Preferences: return QStringLiteral("PreferencesPlugin");
    case PluginKind::AppleSignIn: return QStringLiteral("AppleSignInPlugin");
    case PluginKind::UrlLauncher: return QStringLiteral("UrlLauncherPlugin");
    }
    // Reached only for a value outside the enum, such as one cast from an int; it gives an empty
    // key.
    return {};
}

void PluginRegistry::registerPlugin(PluginKind kind, std::shared_ptr<Plugin> plugin) {
    if (!plugin) throw std::invalid_argument("null plug-in for " + keyOf(kind).toStdString());
    // Checked before emplace so _plugins and _order stay in step: registering Preferences twice
    // throws on the second call and keeps the first plug-in.
    if (_plugins.count(kind)) throw std::logic_error("plug-in registered twice: " + keyOf(kind).toStdString());
    _plugins.emplace(kind, std::move(plugin));
    _order.push_back(kind);
}

bool PluginRegistry::has(PluginKind kind) const { return _plugins.count(kind) != 0; }

std::shared_ptr<Plugin> PluginRegistry::plugin(PluginKind kind) const {
    auto it = _plugins.find(kind);
    // A kind not registered gives null, and get<T> then gives null too, as it does for a plug-in
    // that is not a T.
    return it == _plugins.end() ? nullptr : it->second;
}

void PluginRegistry::setAssetBundle(std::shared_ptr<AssetBundle> bundle) { _assets = std::move(bundle); }

}  // namespace velorin::platform
