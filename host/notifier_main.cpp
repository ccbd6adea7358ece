// The delivery mode ("velorin --notifier"): no window, Qt Core and D-Bus only. It shows the
// scheduled daily verses while the program is closed and quits once nothing is pending.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/log.h"
#include "platform/notification_delivery.h"
#include "platform/sqlite_preference_store.h"

namespace {

// The program beside this one in the build tree, or in the installed bin folder.
QString programPath() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = QDir(dir).filePath(QStringLiteral("velorin"));
    if (QFileInfo::exists(beside)) return beside;
    return QDir::cleanPath(dir + QStringLiteral("/../../bin/velorin"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The same names as the program, so the same preference file.
    QCoreApplication::setApplicationName(QStringLiteral("Velorin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velorin"));

    velorin::platform::NotificationDelivery::Options options;
    options.preferencesPath = velorin::platform::SqlitePreferenceStore::defaultPath();
    options.openCommand = {programPath()};
    velorin::platform::NotificationDelivery delivery(options);
    QObject::connect(
        &delivery, &velorin::platform::NotificationDelivery::idle, &app,
        [] {
            qCInfo(velorinLog) << "Notification delivery: nothing pending";
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    if (!delivery.start()) return 0;
    return app.exec();
}
