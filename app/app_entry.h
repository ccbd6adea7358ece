#pragma once
// The entry that the host resolves in the app library after registering the plug-ins.
#include <QtCore/qglobal.h>

class QWidget;
namespace velorin::platform {
class PluginRegistry;
}

// Fills the container with the app; returns 0 on success. Never throws.
extern "C" Q_DECL_EXPORT int velorin_app_main(velorin::platform::PluginRegistry* registry, QWidget* container);
