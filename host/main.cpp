// The desktop host: one window, the platform plug-ins, and the app library loaded at run time.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <exception>
#include <memory>

#include "host/main_window.h"
#include "host/plugins.h"
#include "host/quit_signals.h"
#include "host/single_instance.h"
#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"

namespace {

using AppMain = int (*)(velorin::platform::PluginRegistry*, QWidget*);
using AppArguments = void (*)(const QStringList*);

// Next to the executable in the build tree, or in the installed library folder.
QString appLibraryPath() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = QDir(dir).filePath(QStringLiteral("libvelorin_app.so"));
    if (QFileInfo::exists(beside)) return beside;
    return QDir::cleanPath(dir + QStringLiteral("/../lib/velorin/libvelorin_app.so"));
}

int fail(const QString& message) {
    std::fprintf(stderr, "velorin: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// "--notifier" becomes the small delivery program beside this one (or in the installed library
// folder) before any window or application object exists.
int runNotifier(char** argv) {
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return fail(QStringLiteral("cannot find the notifier"));
    self.resize(size_t(length));
    const std::string dir = self.substr(0, self.rfind('/'));
    for (const std::string& path : {dir + "/velorin-notifier", dir + "/../lib/velorin/velorin-notifier"}) {
        if (access(path.c_str(), X_OK) != 0) continue;
        argv[0] = const_cast<char*>(path.c_str());
        execv(path.c_str(), argv);
    }
    return fail(QStringLiteral("cannot start the notifier"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--notifier") == 0) return runNotifier(argv);
    // Qt's portal theme sends file dialogs through the desktop portal where one runs and leaves
    // them to Qt elsewhere. A theme the user set stays; programs started from here choose their own.
    const bool portalTheme = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME");
    if (portalTheme) qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    QApplication app(argc, argv);
    if (portalTheme) qunsetenv("QT_QPA_PLATFORMTHEME");
    QApplication::setApplicationName(QStringLiteral("Velorin"));
    QApplication::setOrganizationName(QStringLiteral("Velorin"));
    // Matches the installed desktop entry, so the running window gets its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velorin"));
    QApplication::setQuitOnLastWindowClosed(true);

    // A program already runs for this user: it takes this start's arguments and shows itself.
    using velorin::host::SingleInstance;
    SingleInstance instance;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SingleInstance::HandOver handOver = instance.handOver(arguments);
    // Another start won the race to the socket since: it is the running one.
    if (handOver == SingleInstance::HandOver::none && instance.listen() == SingleInstance::Listen::taken) {
        handOver = instance.handOver(arguments);
        if (handOver == SingleInstance::HandOver::none) handOver = SingleInstance::HandOver::noAnswer;
    }
    switch (handOver) {
        case SingleInstance::HandOver::handed:
            return 0;
        case SingleInstance::HandOver::noAnswer:
            return fail(QStringLiteral("Velorin already runs but does not answer; not starting a second copy"));
        case SingleInstance::HandOver::none:
            break;
    }

    // From here a logout, a service stop or Ctrl+C ends the program as closing its window does.
    velorin::host::QuitSignals quitSignals;
    velorin::host::MainWindow window;
    const QRect frame = window.geometry();
    window.restoreFrame();
    if (window.geometry().isEmpty()) window.setGeometry(frame);

    auto registry = std::make_unique<velorin::platform::PluginRegistry>();
    try {
        velorin::host::registerPlugins(*registry);
        registry->setAssetBundle(
            std::make_shared<velorin::platform::FileAssetBundle>(velorin::platform::FileAssetBundle::defaultRoot()));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("cannot set up the platform: %1").arg(QString::fromLocal8Bit(e.what())));
    }

    const QString path = appLibraryPath();
    QLibrary library(path);
    if (!library.load())
        return fail(QStringLiteral("cannot load the app library %1: %2").arg(path, library.errorString()));
    auto entry = reinterpret_cast<AppMain>(library.resolve("velorin_app_main"));
    if (!entry)
        return fail(
            QStringLiteral("the app library %1 has no entry velorin_app_main: %2").arg(path, library.errorString()));
    if (int rc = entry(registry.get(), window.container()); rc != 0)
        return fail(QStringLiteral("the app library %1 failed to start (status %2)").arg(path).arg(rc));

    const auto takeArguments = reinterpret_cast<AppArguments>(library.resolve("velorin_app_arguments"));
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &window,
                     [&window, takeArguments](const QStringList& arguments) {
                         window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                         window.show();
                         window.raise();
                         window.activateWindow();
                         if (takeArguments) takeArguments(&arguments);
                     });

    // Closing the window saves open editors; the reading position and the waiting writes are
    // flushed as the event loop ends. The loop ends even when something keeps another window open.
    QObject::connect(&quitSignals, &velorin::host::QuitSignals::quitRequested, &window, [&window] {
        window.close();
        QCoreApplication::exit(0);
    });

    window.show();
    const int status = app.exec();
    // The app's widgets go before the library that holds their code is unloaded.
    delete window.takeCentralWidget();
    return status;
}
