#pragma once
// The registry through which the app reaches every native service. The host fills it, in the
// fixed order of pluginOrder(), before the app library is loaded.
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "platform/export.h"

namespace velorin::platform {

class AssetBundle;

enum class PluginKind {
    FilePicker,
    CloudCore,
    CloudFirestore,
    Authentication,
    LocalNotifications,
    TimeZone,
    GoogleSignIn,
    ShareSheet,
    Preferences,
    AppleSignIn,
    UrlLauncher,
};

// Base of every plug-in; the registry hands plug-ins out by their interface type.
class VELORIN_PLATFORM_EXPORT Plugin {
public:
    virtual ~Plugin();
};

class VELORIN_PLATFORM_EXPORT PluginRegistry {
public:
    // The order in which the host registers the plug-ins. Fixed: later plug-ins may rely on
    // earlier ones being present.
    static const std::array<PluginKind, 11>& pluginOrder();
    static QString keyOf(PluginKind kind);

    // Registers a plug-in; a kind is registered at most once (a second call throws).
    void registerPlugin(PluginKind kind, std::shared_ptr<Plugin> plugin);
    bool has(PluginKind kind) const;
    std::shared_ptr<Plugin> plugin(PluginKind kind) const;

    template <typename T>
    std::shared_ptr<T> get(PluginKind kind) const {
        return std::dynamic_pointer_cast<T>(plugin(kind));
    }

    // Kinds registered so far, in registration order.
    std::vector<PluginKind> registered() const { return _order; }

    // The engine's asset bundle (not a plug-in of the table, but reached the same way).
    void setAssetBundle(std::shared_ptr<AssetBundle> bundle);
    std::shared_ptr<AssetBundle> assetBundle() const { return _assets; }

private:
    std::map<PluginKind, std::shared_ptr<Plugin>> _plugins;
    std::vector<PluginKind> _order;
    std::shared_ptr<AssetBundle> _assets;
};

}  // namespace velorin::platform
