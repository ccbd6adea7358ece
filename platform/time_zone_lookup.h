#pragma once
// The device's time zone as an IANA name ("Europe/Berlin"), for scheduling at wall-clock times.
#include <QString>

#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT TimeZoneLookup : public Plugin {
public:
    // Throws std::runtime_error when the device names no zone this machine knows.
    virtual QString localTimeZone() const = 0;
};

// Linux: TZ first (as the C library does), then /etc/timezone, then the /etc/localtime link.
class VELORIN_PLATFORM_EXPORT SystemTimeZoneLookup : public TimeZoneLookup {
public:
    // etcDir and tz are seams for tests; by default the real /etc and the TZ variable.
    explicit SystemTimeZoneLookup(QString etcDir = QStringLiteral("/etc"));
    SystemTimeZoneLookup(QString etcDir, QString tz);

    // A name counts when it is a file of the zone database (canonical, alias or legacy name)
    // that Qt loads; a name with "." or ".." parts is never looked up.
    QString localTimeZone() const override;

private:
    QString _etcDir;
    QString _tz;
};

}  // namespace velorin::platform
