/*
 * Reads the desktop's colour-scheme setting from the settings portal on the session bus once, then
 * follows the portal's change signal. Both paths go through fromPortalValue and setBrightness,
 * which emits changed only when the value really differs.
 */
#include "theme/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "platform/log.h"

namespace velorin {
namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value) {
    // The type check stops the loop once the value is no longer a D-Bus variant, so a plain number
    // passes through unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
}  // namespace

SystemColorScheme& SystemColorScheme::instance() {
    static auto* scheme = new SystemColorScheme();
    return *scheme;
}

SystemColorScheme::SystemColorScheme() { query(); }

Brightness SystemColorScheme::fromPortalValue(const QVariant& value) {
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    // Example: 1 gives dark, while 2, 0 or a value that is not a number gives light.
    return ok && scheme == 1 ? Brightness::dark : Brightness::light;
}

void SystemColorScheme::setBrightness(Brightness brightness) {
    if (brightness == _brightness) return;
    _brightness = brightness;
    emit changed();
}

void SystemColorScheme::query() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing is asked or followed, and the scheme stays light.
    if (!bus.isConnected()) return;
    // The change signal is subscribed before the read is sent, so a change made while the read is
    // pending is still seen.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    // The call gives up after 2000 ms, which ends in the error branch below and leaves the scheme
    // as it was.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError()) {
            qCDebug(velorinLog) << "No desktop colour scheme, using light:" << reply.error().name();
            return;
        }
        setBrightness(fromPortalValue(reply.value()));
    });
}

void SystemColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal reports every portal setting; only this one key is acted on.
    if (group == kGroup && key == kKey) setBrightness(fromPortalValue(value.variant()));
}

}  // namespace velorin
