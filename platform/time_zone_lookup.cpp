#include "platform/time_zone_lookup.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <stdexcept>

namespace velorin::platform {

namespace {

// A name only counts when this machine has its rules; "Foo/Bar" from a broken file must not
// reach the scheduler.
bool known(const QString& id) { return !id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(id.toUtf8()); }

// "/usr/share/zoneinfo/Europe/Berlin" (or a "posix/" or "right/" variant) -> "Europe/Berlin".
QString zoneFromLinkTarget(const QString& target) {
    const QString marker = QStringLiteral("zoneinfo/");
    const int at = target.lastIndexOf(marker);
    if (at < 0) return {};
    QString id = target.mid(at + marker.size());
    for (const QString& prefix : {QStringLiteral("posix/"), QStringLiteral("right/")})
        if (id.startsWith(prefix)) id = id.mid(prefix.size());
    return id;
}

}  // namespace

SystemTimeZoneLookup::SystemTimeZoneLookup(QString etcDir)
    : SystemTimeZoneLookup(std::move(etcDir), qEnvironmentVariable("TZ")) {}

SystemTimeZoneLookup::SystemTimeZoneLookup(QString etcDir, QString tz)
    : _etcDir(std::move(etcDir)), _tz(std::move(tz)) {}

QString SystemTimeZoneLookup::localTimeZone() const {
    QString fromTz = _tz.trimmed();
    if (fromTz.startsWith(QLatin1Char(':'))) fromTz = fromTz.mid(1);
    if (fromTz.startsWith(QLatin1Char('/'))) fromTz = zoneFromLinkTarget(fromTz);
    if (known(fromTz)) return fromTz;

    QFile file(_etcDir + QStringLiteral("/timezone"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString id = QString::fromUtf8(file.readLine(256)).trimmed();
        if (known(id)) return id;
    }

    const QFileInfo localtime(_etcDir + QStringLiteral("/localtime"));
    if (localtime.isSymLink()) {
        const QString id = zoneFromLinkTarget(localtime.symLinkTarget());
        if (known(id)) return id;
    }
    throw std::runtime_error("the device names no known time zone");
}

}  // namespace velorin::platform
