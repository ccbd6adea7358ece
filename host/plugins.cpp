/*
 * Decides which platform plug-in serves each plug-in kind and registers it. provisionFor maps a
 * kind to a factory and a note, where an empty factory means nothing is registered.
 * registerPlugins walks the registry's order, calls each factory once and reports every kind as
 * available or not. The file picker and the preference store are each created once and shared, so
 * the share sheet and the notifications use the same objects as their own registrations.
 */
#include "host/plugins.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <functional>
#include <memory>

#include "host/dialog_file_picker.h"
#include "platform/desktop_url_launcher.h"
#include "platform/freedesktop_notifications.h"
#include "platform/file_fallback_keyring.h"
#include "platform/keychain_keyring.h"
#include "platform/log.h"
#include "platform/loopback_google_sign_in.h"
#include "platform/network_http_transport.h"
#include "platform/rest_cloud_core.h"
#include "platform/share_sheet.h"
#include "platform/sqlite_preference_store.h"
#include "platform/time_zone_lookup.h"

namespace velorin::host {

using platform::PluginKind;
using platform::PluginRegistry;

namespace {

using Factory = std::function<std::shared_ptr<platform::Plugin>()>;

// One kind's answer: how to make its plug-in, and the text that goes into the status report and
// the log.
struct Provision {
    Factory factory;  // empty: not registered
    QString note;
};

// One picker for the note editor and for sharing.
std::shared_ptr<DialogFilePicker> filePicker() {
    // Created on first use and returned every time after, so the share sheet's save dialog and the
    // registered file picker are one object.
    static auto picker = std::make_shared<DialogFilePicker>();
    return picker;
}

// The request has only a name, so the picker starts in the Pictures folder and an empty string
// comes back when the dialog is cancelled.
QString chooseSavePath(const QString& suggestedName) {
    platform::FileRequest request;
    request.suggestedName = suggestedName;
    // The focused page gives the dialog the theme's colours; the window alone has none.
    QWidget* parent = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    return filePicker()->saveFile(parent, request);
}

Provision provisionFor(PluginKind kind) {
    // One store for the preferences and the notification schedule that lives in them.
    static std::shared_ptr<platform::SqlitePreferenceStore> store;
    // Opened on its first call and kept in the static, so the Preferences registration and the
    // notifications plug-in get the same store whichever of the two asks first.
    auto openStore = [] {
        // A file that cannot be opened is reported by the app on its error page, not here.
        if (!store) store = platform::SqlitePreferenceStore::openLater(platform::SqlitePreferenceStore::defaultPath());
        return store;
    };
    switch (kind) {
        case PluginKind::FilePicker:
            // Returns the shared picker, not a new one.
            return {[] { return filePicker(); },
                    QStringLiteral("Qt's file dialog, the desktop portal's where one runs")};
        case PluginKind::CloudCore:
            return {
                [] {
                    // Session secrets go to the keychain keyring, with a file under
                    // FileFallbackKeyring's default path as the fallback.
                    return std::make_shared<platform::RestCloudCore>(
                        std::make_shared<platform::NetworkHttpTransport>(),
                        std::make_shared<platform::FileFallbackKeyring>(std::make_shared<platform::KeychainKeyring>(),
                                                                        platform::FileFallbackKeyring::defaultPath()));
                },
                QStringLiteral("REST clients, session kept in the keyring or, without one, a private file")};
        // Both clients are made for each cloud app, with that app's options, by the cloud app
        // core; there is nothing to register on their own.
        case PluginKind::CloudFirestore:
        // An empty factory here is not a failure: registerPlugins reports these kinds as available
        // when the cloud core is registered.
        case PluginKind::Authentication:
            return {nullptr, QStringLiteral("made per cloud app by the cloud app core")};
        case PluginKind::LocalNotifications:
            return {
                [openStore] {
                    // The delivery command is this same executable with "--notifier"; main turns
                    // that argument into an exec of the velorin-notifier program before any window
                    // exists.
                    const QStringList notifier{QCoreApplication::applicationFilePath(), QStringLiteral("--notifier")};
                    return std::make_shared<platform::FreedesktopNotifications>(openStore(), notifier);
                },
                QStringLiteral("desktop notifications")};
        case PluginKind::TimeZone:
            return {[] { return std::make_shared<platform::SystemTimeZoneLookup>(); }, QStringLiteral("system zone")};
        case PluginKind::GoogleSignIn:
            return {[] {
                        platform::GoogleOAuthSettings settings;
                        // The client id and secret come from build-time macro definitions; nothing
                        // is read at run time.
                        settings.clientId = QStringLiteral(VELORIN_GOOGLE_CLIENT_ID);
                        settings.clientSecret = QStringLiteral(VELORIN_GOOGLE_CLIENT_SECRET);
                        // Sign-in opens the consent page through the desktop's URL handler and
                        // reports whether that succeeded.
                        return std::make_shared<platform::LoopbackGoogleSignIn>(
                            settings, std::make_shared<platform::NetworkHttpTransport>(),
                            [](const QUrl& url) { return QDesktopServices::openUrl(url); });
                    },
                    QStringLiteral("browser sign-in")};
        case PluginKind::ShareSheet:
            // Saving a shared item goes through chooseSavePath, so it uses the shared file picker
            // with the focused page's colours.
            return {[] { return std::make_shared<platform::ClipboardShare>(chooseSavePath); },
                    QStringLiteral("clipboard and save dialog")};
        case PluginKind::Preferences:
            // The lambda itself is the factory, so the registered preferences are the same object
            // the notifications plug-in holds.
            return {openStore, QStringLiteral("local database")};
        case PluginKind::AppleSignIn:
            return {nullptr, QStringLiteral("not offered on this platform")};
        case PluginKind::UrlLauncher:
            return {[] { return std::make_shared<platform::DesktopUrlLauncher>(); },
                    QStringLiteral("desktop handlers")};
    }
    // Reached only for a value outside the listed kinds; it is reported as unavailable.
    return {nullptr, QStringLiteral("unknown kind")};
}

}  // namespace

// main calls this inside a try block, so a factory or a registration that throws a std::exception
// stops start-up with a message.
std::vector<PluginStatus> registerPlugins(PluginRegistry& registry) {
    std::vector<PluginStatus> report;
    for (PluginKind kind : PluginRegistry::pluginOrder()) {
        Provision provision = provisionFor(kind);
        const QString key = PluginRegistry::keyOf(kind);
        // These two count as available only if the cloud core was registered earlier in
        // pluginOrder; if it comes later or is missing, they are reported as unavailable.
        const bool perCloudApp = kind == PluginKind::CloudFirestore || kind == PluginKind::Authentication;
        if (provision.factory) {
            // Each factory is called here exactly once; the registry gets the instance it returns.
            registry.registerPlugin(kind, provision.factory());
            qCDebug(velorinLog) << "Plug-in registered:" << key;
            report.push_back({kind, true, provision.note});
        } else if (perCloudApp && registry.has(PluginKind::CloudCore)) {
            qCDebug(velorinLog) << "Plug-in available through the cloud app core:" << key;
            report.push_back({kind, true, provision.note});
        } else {
            qCInfo(velorinLog) << "Plug-in unavailable:" << key << "-" << provision.note;
            report.push_back({kind, false, provision.note});
        }
    }
    return report;
}

}  // namespace velorin::host
