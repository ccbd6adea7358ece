/*
 * Exports the platform library's symbols when building it and imports them otherwise.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(VELORIN_PLATFORM_BUILD)
#define VELORIN_PLATFORM_EXPORT Q_DECL_EXPORT
#else
#define VELORIN_PLATFORM_EXPORT Q_DECL_IMPORT
#endif
