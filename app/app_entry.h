#pragma once
// The entry that the host resolves in the app library after registering the plug-ins.
#include <QtCore/qglobal.h>
#include <QStringList>

class QWidget;
namespace velorin::platform {
class PluginRegistry;
}

// Fills the container with the app; returns 0 on success. Never throws.
extern "C" Q_DECL_EXPORT int velorin_app_main(velorin::platform::PluginRegistry* registry, QWidget* container);

// The arguments of a later start of the program (without the program's name), handed over by
// the host: "--open-verse <payload>" opens that verse. Never throws.
extern "C" Q_DECL_EXPORT void velorin_app_arguments(const QStringList* arguments);
