// App entry: the host calls velorin_app_main once the plug-ins are registered; the app fills the
// container it is given (the window is the host's).
#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>
#include <exception>
#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app_entry.h"
#include "app_platform.h"
#include "platform/log.h"
#include "services/daily_verse.h"
#include "services/firebase_options.h"
#include "velorin_app.h"

namespace velorin {
namespace {

// The default cloud app with the build's options; throws when the platform cannot make it.
void initializeCloudCore() { initializeDefaultCloudApp(); }

// "--open-verse translation|book|chapter|verse" opens that verse once the home shell shows and
// its launch prompts have been answered.
void openVerseFromArguments(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--open-verse"));
    if (at < 0 || at + 1 >= arguments.size()) return;
    if (auto verse = DailyVerse::fromPayload(arguments.at(at + 1)))
        verseOpenBus().openAfterLaunchPrompts(*verse);
    else
        qCWarning(velorinLog) << "Verse to open refused:" << arguments.at(at + 1).left(200);
}

}  // namespace
}  // namespace velorin

extern "C" int velorin_app_main(velorin::platform::PluginRegistry* registry, QWidget* container) {
    using namespace velorin;
    try {
        if (!registry || !container) return 2;
        setPlatformRegistry(registry);
#ifdef __GLIBC__
        // Decoded Bible texts are megabytes freed again soon (a parallel column keeps a compact
        // form). glibc's sliding threshold would move such blocks into heaps that keep the memory;
        // a fixed one gives them mappings of their own that go back to the system when freed.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
        // Qt's own labels stay English; the app's texts follow the interface language.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The interface's motions (sheets that slide, a deleted card that collapses, the fade of
        // a new look) are part of its design; Qt's generic desktop theme turns them all off.
        QApplication::setEffectEnabled(Qt::UI_General, true);
        // The status bar style of phones has no counterpart on the desktop.
        bool cloudReady = false;
        try {
            initializeCloudCore();
            qCDebug(velorinLog) << "Firebase initialized successfully";
            cloudReady = true;
        } catch (const std::exception& e) {
            qCInfo(velorinLog).noquote() << "Firebase not configured, running in offline mode:" << e.what();
        }
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new VelorinApp(cloudReady, container));
        openVerseFromArguments(QCoreApplication::arguments());
        return 0;
    } catch (const std::exception& e) {
        qCCritical(velorinLog) << "App start failed:" << e.what();
        return 1;
    }
}

extern "C" void velorin_app_arguments(const QStringList* arguments) {
    try {
        if (arguments) velorin::openVerseFromArguments(*arguments);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Arguments of a later start not taken:" << e.what();
    }
}
