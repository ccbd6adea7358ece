// Shows one dialog of the program over a window of its look, for screenshots under a real X
// server: velorin_dialog_shot WIDTH HEIGHT light|dark SIZE en|mn|ko KIND, where SIZE is the
// reading font size and KIND a dialog kind of the gallery with dashes for blanks
// ("verse-permission", "note-delete", "verse-time", "account-link" ...). Fake actions only.
#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

#include "app_platform.h"
#include "l10n/languages.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "support/dialog_gallery.h"

using namespace velorin;

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto& kinds = test::dialogKinds();
    const test::DialogKind* kind = nullptr;
    for (const auto& k : kinds)
        if (args.size() == 7 && QString::fromLatin1(k.name).replace(QLatin1Char(' '), QLatin1Char('-')) == args[6])
            kind = &k;
    if (!kind) {
        qWarning("usage: velorin_dialog_shot WIDTH HEIGHT light|dark SIZE en|mn|ko KIND");
        for (const auto& k : kinds) qWarning("  kind: %s", k.name);
        return 2;
    }
    platform::PluginRegistry registry;
    registry.registerPlugin(platform::PluginKind::Preferences, std::make_shared<platform::MemoryPreferenceStore>());
    setPlatformRegistry(&registry);

    const UiLanguage language = args[5] == QLatin1String("mn")   ? UiLanguage::mn
                                : args[5] == QLatin1String("ko") ? UiLanguage::ko
                                                                 : UiLanguage::en;
    QWidget window;
    window.setGeometry(0, 0, args[1].toInt(), args[2].toInt());
    test::dressAsRoot(&window, args[3] == QLatin1String("dark") ? AppTheme::darkTheme() : AppTheme::lightTheme(),
                      args[4].toDouble(), language);
    window.show();
    QTimer::singleShot(200, &window, [&window, kind] { kind->open(&window); });
    return app.exec();
}
