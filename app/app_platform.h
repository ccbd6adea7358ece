#pragma once
// The app's way to the platform: the registry that the host filled. Tests install their own.
#include <QUrl>
#include <memory>

#include "platform/asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/preference_store.h"

namespace velorin {

// The registry in force; throws std::logic_error when none was installed.
platform::PluginRegistry& platformRegistry();
void setPlatformRegistry(platform::PluginRegistry* registry);

// The preference store plug-in; throws std::logic_error when it is not registered.
platform::PreferenceStore& preferences();
// The asset bundle; throws std::logic_error when none is set.
const platform::AssetBundle& assets();

// Opens an address in an external application; false (and a log line) when it could not,
// also when no URL launcher is registered. Never throws.
bool openExternalUrl(const QUrl& url);

}  // namespace velorin
