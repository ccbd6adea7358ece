#pragma once
namespace velorin::platform {
class PluginRegistry;
}

namespace velorin::host {

// Registers every plug-in that this build provides, in the registry's fixed order.
void registerPlugins(platform::PluginRegistry& registry);

}  // namespace velorin::host
