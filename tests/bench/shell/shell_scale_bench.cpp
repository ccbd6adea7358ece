// The shell with a profile of real size: the start to the resumed chapter, the switch to a large
// profile, and the first look at My page and the reading chart, each from the user's action to
// the first painted frame, with an empty, a 10,000-item and a 50,000-item profile (the argument).
// The whole app runs as it does in the window: the root, a preference file on disk, the Bible
// assets. The Bible text is decoded once per process (its own benchmarks measure that).
//
// Counters: max_turn_ms is the longest single turn of the event loop (or the synchronous build
// before the first one) on the way: the longest stall the user can feel.
// rss_growth_MiB (start only) is how much resident memory the start added, measured on the
// first run of each size after the heap was trimmed. click_ms (tabs only) is the longest time the
// tap itself took, the page built before the loop turns again.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <malloc.h>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/sqlite_preference_store.h"
#include "screens/home_screen.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "services/verse_prefs.h"
#include "support/large_profile.h"
#include "support/test_support.h"
#include "velorin_app.h"
#include "widgets/page_stack.h"

using namespace velorin;

namespace {

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Waits for the first paint of a widget whose key starts with `prefix`.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QString prefix) : _prefix(std::move(prefix)) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    // Turns the event loop until the paint; false after 5 minutes. Notes the longest time the
    // loop could not serve a timer: a zero timer fires once per turn, so the gap between two
    // firings is one turn, however many events it delivered.
    bool wait(double& longestTurnMs) {
        QElapsedTimer all;
        all.start();
        QElapsedTimer sinceBeat;
        sinceBeat.start();
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longestTurnMs = std::max(longestTurnMs, sinceBeat.nsecsElapsed() / 1e6);
            sinceBeat.restart();
        });
        beat.start();
        while (!_painted && all.elapsed() < 300'000) QCoreApplication::processEvents(QEventLoop::AllEvents);
        longestTurnMs = std::max(longestTurnMs, sinceBeat.nsecsElapsed() / 1e6);
        return _painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_painted && watched->objectName().startsWith(_prefix)) _painted = true;
        return false;
    }

private:
    QString _prefix;
    bool _painted = false;
};

// A preference file with the first run done, a large profile (active, resuming at Psalm 119)
// and a small one beside it.
struct ShellHome {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("preferences.sqlite3"));
    QString largeId;
    QString smallId;
    std::unique_ptr<platform::PluginRegistry> registry;
    std::shared_ptr<platform::SqlitePreferenceStore> store;
    VelorinApp* app = nullptr;

    explicit ShellHome(int items) {
        {
            platform::SqlitePreferenceStore prefs(path);
            prefs.setBool(AppSettings::uiLanguageChosenKey, true);
            prefs.setString(AppSettings::uiLanguageKey, QStringLiteral("en"));
            prefs.setBool(AppSettings::welcomeSeenKey, true);
            prefs.setBool(AppSettings::bibleTranslationChosenKey, true);
            prefs.setString(AppSettings::bibleTranslationKey, QStringLiteral("bsb"));
            prefs.setBool(versePrefKeys::asked, true);
            smallId = test::writeLargeProfile(prefs, 0, 2, QStringLiteral("Small"), false).id();
            largeId = test::writeLargeProfile(prefs, items, 1, QStringLiteral("Large"), true).id();
            if (items == 0) {
                // The empty profile resumes at the same chapter as the large ones.
                ProfileData data =
                    ProfileData().copyWith({.lastPosition = ReadingPosition(QStringLiteral("psa"), 119,
                                                                            QStringLiteral("1"), 0, DateTime::now())});
                prefs.setString(ProfileService::dataKey(largeId), data.toJsonText());
            }
        }
    }
    ~ShellHome() { stop(); }

    // Opens the file and starts the app as the window does; returns once the resumed chapter
    // painted.
    bool start(double& longestTurnMs) {
        PaintWatch watch(QStringLiteral("bible-selection"));
        QElapsedTimer build;
        build.start();
        store = std::make_shared<platform::SqlitePreferenceStore>(path);
        registry = std::make_unique<platform::PluginRegistry>();
        registry->registerPlugin(platform::PluginKind::Preferences, store);
        registry->setAssetBundle(std::make_shared<platform::FileAssetBundle>(test::assetRoot()));
        setPlatformRegistry(registry.get());
        app = new VelorinApp(false);
        app->resize(1280, 800);
        app->show();
        longestTurnMs = std::max(longestTurnMs, build.nsecsElapsed() / 1e6);
        return watch.wait(longestTurnMs);
    }

    void stop() {
        delete app;
        app = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
        registry.reset();
        store.reset();
    }

    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // From the shell back to the profile page.
    void leave() {
        test::await(app->profiles().logout());
        while (app->screenKind() != VelorinApp::ScreenKind::profiles) QCoreApplication::processEvents();
        settle();
    }
};

bool present(benchmark::State& state) {
    if (QFileInfo::exists(test::assetRoot() + "/assets/bible/bsb/bsb.json.gz")) return true;
    state.SkipWithError("the generated assets are not built");
    return false;
}

void BM_StartToResumedChapter(benchmark::State& state) {
    if (!present(state)) return;
    const int items = static_cast<int>(state.range(0));
    ShellHome home(items);
    double longest = 0;
    bool first = true;
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = residentMiB();
        state.ResumeTiming();
        if (!home.start(longest)) {
            state.SkipWithError("the resumed chapter was not painted");
            return;
        }
        state.PauseTiming();
        if (first) growth = residentMiB() - before;
        first = false;
        home.stop();
        state.ResumeTiming();
    }
    state.counters["max_turn_ms"] = longest;
    state.counters["rss_growth_MiB"] = growth;
}
BENCHMARK(BM_StartToResumedChapter)->Arg(0)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the tap on the large profile's card to its resumed chapter painted in the new shell.
void BM_SwitchToLargeProfile(benchmark::State& state) {
    if (!present(state)) return;
    const int items = static_cast<int>(state.range(0));
    ShellHome home(items);
    double longest = 0;
    if (!home.start(longest)) {
        state.SkipWithError("the resumed chapter was not painted");
        return;
    }
    longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        home.leave();
        auto* card = home.app->findChild<QAbstractButton*>(QStringLiteral("profile-card-") + home.largeId);
        PaintWatch watch(QStringLiteral("bible-selection"));
        state.ResumeTiming();
        card->click();
        if (!watch.wait(longest)) {
            state.SkipWithError("the resumed chapter was not painted");
            return;
        }
    }
    state.counters["max_turn_ms"] = longest;
}
BENCHMARK(BM_SwitchToLargeProfile)->Arg(0)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the tap on a tab in a new shell (the tab never opened before) to its page painted. With
// `last`, the loop then turns (untimed) until that widget exists: rest_max_turn_ms is the longest
// turn while the rest of the page is built after its first frame.
void openTab(benchmark::State& state, const QString& nav, const QString& painted, const QString& last = {}) {
    if (!present(state)) return;
    const int items = static_cast<int>(state.range(0));
    ShellHome home(items);
    double longest = 0;
    if (!home.start(longest)) {
        state.SkipWithError("the resumed chapter was not painted");
        return;
    }
    longest = 0;
    double clickMs = 0;
    double restLongest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new shell: leave it and choose the profile again.
        home.leave();
        {
            PaintWatch resumed(QStringLiteral("bible-selection"));
            home.app->findChild<QAbstractButton*>(QStringLiteral("profile-card-") + home.largeId)->click();
            double ignored = 0;
            resumed.wait(ignored);
        }
        home.settle();
        QAbstractButton* button = nullptr;
        for (auto* b : home.app->findChildren<QAbstractButton*>(nav))
            if (b->isVisible()) button = b;
        PaintWatch watch(painted);
        state.ResumeTiming();
        QElapsedTimer click;
        click.start();
        button->click();
        clickMs = std::max(clickMs, click.nsecsElapsed() / 1e6);
        longest = std::max(longest, clickMs);
        if (!watch.wait(longest)) {
            state.SkipWithError("the page was not painted");
            return;
        }
        if (last.isEmpty()) continue;
        state.PauseTiming();
        QElapsedTimer turn;
        turn.start();
        while (!home.app->findChild<QWidget*>(last)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            restLongest = std::max(restLongest, turn.nsecsElapsed() / 1e6);
            turn.restart();
        }
        state.ResumeTiming();
    }
    state.counters["max_turn_ms"] = longest;
    state.counters["click_ms"] = clickMs;
    if (!last.isEmpty()) state.counters["rest_max_turn_ms"] = restLongest;
}

void BM_OpenMyPage(benchmark::State& state) {
    openTab(state, QStringLiteral("nav-myPage"), QStringLiteral("my-profile-name"));
}
BENCHMARK(BM_OpenMyPage)->Arg(0)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenReadingChart(benchmark::State& state) {
    openTab(state, QStringLiteral("nav-readingChart"), QStringLiteral("chart-summary"),
            QStringLiteral("chart-book-rev"));
}
BENCHMARK(BM_OpenReadingChart)->Arg(0)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenBookmarks(benchmark::State& state) {
    openTab(state, QStringLiteral("nav-bookmarks"), QStringLiteral("bookmark-tabs"));
}
BENCHMARK(BM_OpenBookmarks)->Arg(0)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the click on a brightness segment of My page to the first frame painted in the other look,
// with every tab of the shell built once (the whole window restyles). Alternates dark and light.
void BM_ThemeSwitch(benchmark::State& state) {
    if (!present(state)) return;
    const int items = static_cast<int>(state.range(0));
    ShellHome home(items);
    double longest = 0;
    if (!home.start(longest)) {
        state.SkipWithError("the resumed chapter was not painted");
        return;
    }
    auto visible = [&](const QString& key) -> QAbstractButton* {
        for (auto* b : home.app->findChildren<QAbstractButton*>(key))
            if (b->isVisible()) return b;
        return nullptr;
    };
    for (const char* nav : {"nav-notes", "nav-bookmarks", "nav-readingChart", "nav-myPage"}) {
        visible(QString::fromLatin1(nav))->click();
        for (int i = 0; i < 20; ++i) home.settle();
    }
    longest = 0;
    bool dark = true;
    for (auto _ : state) {
        state.PauseTiming();
        QAbstractButton* segment = visible(dark ? QStringLiteral("theme-dark") : QStringLiteral("theme-light"));
        PaintWatch watch(QStringLiteral("my-profile-card"));
        state.ResumeTiming();
        segment->click();
        if (!watch.wait(longest)) {
            state.SkipWithError("the page was not painted");
            return;
        }
        state.PauseTiming();
        // The store's write and the rest of the change finish before the next click.
        for (int i = 0; i < 10; ++i) home.settle();
        dark = !dark;
        state.ResumeTiming();
    }
    state.counters["max_turn_ms"] = longest;
}
BENCHMARK(BM_ThemeSwitch)->Arg(0)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
