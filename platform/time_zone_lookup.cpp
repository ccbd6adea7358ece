#include "platform/time_zone_lookup.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <stdexcept>

namespace velorin::platform {

namespace {

// A zone name as the zone database spells it: parts of letters, digits and ". _ + -" joined by
// '/', none of them "." or "..", so that a name read from the environment or a file never names
// a file outside the zone folder.
bool wellFormed(const QString& id) {
    if (id.isEmpty() || id.size() > 128) return false;
    for (const QString& part : id.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.startsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : part) {
            const char16_t u = c.unicode();
            const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                            u == '_' || u == '+' || u == '-';
            if (!ok) return false;
        }
    }
    return true;
}

// "/usr/share/zoneinfo/Europe/Berlin" (or a "posix/" or "right/" variant) -> "Europe/Berlin".
QString zoneFromLinkTarget(const QString& target) {
    const QString marker = QStringLiteral("zoneinfo/");
    const int at = target.lastIndexOf(marker);
    if (at < 0) return {};
    return target.mid(at + marker.size());
}

// The "posix/" and "right/" trees hold the same zones; Qt reads the leap seconds of "right/" as
// offsets, so the plain name is the one to schedule with.
QString withoutVariant(QString id) {
    for (const QString& prefix : {QStringLiteral("posix/"), QStringLiteral("right/")})
        if (id.startsWith(prefix)) id = id.mid(prefix.size());
    return id;
}

// A name the zone database can load. Qt lists only the names of zone.tab; aliases and legacy
// names ("Etc/UTC", "Europe/Kiev", "US/Eastern") are files of the database as well. The file must
// be there: Qt would also take a rule such as "JST-9" for a zone, which the C library reads
// differently.
bool known(const QString& id) {
    if (!wellFormed(id)) return false;
    if (QTimeZone::isTimeZoneIdAvailable(id.toUtf8())) return true;
    return QFileInfo(QStringLiteral("/usr/share/zoneinfo/") + id).isFile() && QTimeZone(id.toUtf8()).isValid();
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
    fromTz = withoutVariant(fromTz);
    if (known(fromTz)) return fromTz;

    QFile file(_etcDir + QStringLiteral("/timezone"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString id = withoutVariant(QString::fromUtf8(file.readLine(256)).trimmed());
        if (known(id)) return id;
    }

    const QFileInfo localtime(_etcDir + QStringLiteral("/localtime"));
    if (localtime.isSymLink()) {
        const QString id = withoutVariant(zoneFromLinkTarget(localtime.symLinkTarget()));
        if (known(id)) return id;
    }
    throw std::runtime_error("the device names no known time zone");
}

}  // namespace velorin::platform
