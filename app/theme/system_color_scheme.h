#pragma once
// The desktop's colour-scheme preference (the settings portal over D-Bus). Qt 6.4 has no API
// for it. Light until the portal answers, and light when there is no portal.
#include <QObject>
#include <QDBusVariant>
#include <QVariant>

#include "theme/app_theme.h"

namespace velorin {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    // The process-wide instance; asks the portal once, on first use, and follows its changes.
    static SystemColorScheme& instance();

    Brightness brightness() const { return _brightness; }

    // The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, 0 (or anything else)
    // has no preference, which reads as light.
    static Brightness fromPortalValue(const QVariant& value);

    // For tests and for the portal's change signal.
    void setBrightness(Brightness brightness);

signals:
    void changed();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    SystemColorScheme();
    void query();

    Brightness _brightness = Brightness::light;
};

}  // namespace velorin
