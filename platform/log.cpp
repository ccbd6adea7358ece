/*
 * Defines the velorin logging category that the header declares.
 */
#include "platform/log.h"

Q_LOGGING_CATEGORY(velorinLog, "velorin")
