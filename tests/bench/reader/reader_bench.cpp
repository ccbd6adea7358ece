// Opening the longest chapter in three columns: from a new reader page to the shown, laid-out
// text (the English bundles already in memory, as after the first chapter of a session).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/reader_screen.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "support/test_support.h"

using namespace velorin;

namespace {

struct ReaderSetup {
    platform::PluginRegistry registry;
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};

    ReaderSetup() {
        registry.setAssetBundle(std::make_shared<platform::FileAssetBundle>(test::assetRoot()));
        setPlatformRegistry(&registry);
        test::await(profiles.initialize());
        test::await([](ProfileService* service) -> QCoro::Task<> {
            const UserProfile profile = co_await service->createProfile(QStringLiteral("Bench"));
            co_await service->selectProfile(profile.id());
        }(&profiles));
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
    }
    ~ReaderSetup() { setPlatformRegistry(nullptr); }

    ReaderScreen* open(QWidget& window) {
        auto* reader = new ReaderScreen(QStringLiteral("psa"), 119, profiles, false,
                                        {QStringLiteral("bsb"), QStringLiteral("kjv"), QStringLiteral("web")});
        reader->setParent(&window);
        reader->resize(window.size());
        reader->show();
        while (reader->isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return reader;
    }
};

bool present(benchmark::State& state) {
    if (QFileInfo::exists(test::assetRoot() + "/assets/bible/bsb/bsb.json.gz")) return true;
    state.SkipWithError("the generated assets are not built");
    return false;
}

void BM_OpenPsalm119InThreeColumns(benchmark::State& state) {
    if (!present(state)) return;
    ReaderSetup setup;
    QWidget window;
    window.resize(1400, 900);
    window.show();
    delete setup.open(window);  // loads the bundles once
    for (auto _ : state) {
        ReaderScreen* reader = setup.open(window);
        state.PauseTiming();
        delete reader;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPsalm119InThreeColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

// One scroll step with its repaint, and a change of marks (a new colour) applied in place.
void BM_ScrollPsalm119(benchmark::State& state) {
    if (!present(state)) return;
    ReaderSetup setup;
    QWidget window;
    window.resize(1400, 900);
    window.show();
    ReaderScreen* reader = setup.open(window);
    auto* scroll = reader->findChild<QScrollArea*>(QStringLiteral("reader-content"));
    QScrollBar* bar = scroll->verticalScrollBar();
    int offset = 0;
    for (auto _ : state) {
        offset = (offset + 40) % std::max(1, bar->maximum());
        bar->setValue(offset);
        scroll->viewport()->repaint();
    }
    delete reader;
}
BENCHMARK(BM_ScrollPsalm119)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
