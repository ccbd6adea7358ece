#pragma once
#include <QString>
#include <vector>

#include "platform/plugin_registry.h"

namespace velorin::host {

// What the host did with one plug-in of the fixed order.
struct PluginStatus {
    platform::PluginKind kind;
    bool available;
    QString note;  // why it is unavailable, or where it comes from
};

// Registers every plug-in this build provides, in the registry's fixed order, and reports all
// eleven kinds in that order. A kind without an implementation here is logged and left out of
// the registry, so the app sees it as absent rather than as a service that does nothing.
std::vector<PluginStatus> registerPlugins(platform::PluginRegistry& registry);

}  // namespace velorin::host
