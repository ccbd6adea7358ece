#pragma once
// The one logging category of the whole program. Lines never carry tokens, passwords or keys.
#include <QLoggingCategory>

#include "platform/export.h"

VELORIN_PLATFORM_EXPORT Q_DECLARE_LOGGING_CATEGORY(velorinLog)
