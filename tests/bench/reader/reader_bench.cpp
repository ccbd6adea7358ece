// Opening the longest chapter in three columns: from a new reader page to the shown, laid-out
// text (the further English texts already packed, as after the first chapter of a session).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/reader_screen.h"
#include "services/bible_assets.h"
#include "services/bible_service.h"
#include "services/english_stream.h"
#include "services/parallel_chapter_loader.h"
#include "services/profile_service.h"
#include "support/test_support.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "widgets/bible_chapter_text.h"
#include "widgets/page_stack.h"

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

// The look the root gives its window: every widget is styled through the sheet, as in the program.
void applyLook(QWidget& window) {
    const ThemeData theme = AppTheme::lightTheme();
    setCurrentTheme(theme);
    window.setPalette(AppTheme::palette(theme));
    window.setStyleSheet(AppTheme::styleSheet(theme));
}

// Runs the event loop for about `ms` milliseconds (the packing starts on a timer).
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool present(benchmark::State& state) {
    if (QFileInfo::exists(test::assetRoot() + "/assets/bible/bsb/bsb.json.gz")) return true;
    state.SkipWithError("the generated assets are not built");
    return false;
}

void BM_OpenPsalm119InThreeColumns(benchmark::State& state) {
    if (!present(state)) return;
    ReaderSetup setup;
    QWidget window;
    applyLook(window);
    window.resize(1400, 900);
    window.show();
    delete setup.open(window);  // reads the texts once; their compact forms follow
    while (!ParallelChapterLoader::isPacked(QStringLiteral("kjv")) || !ParallelChapterLoader::isPacked(QStringLiteral("web")))
        spin(5);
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

// Waits until a chapter text under a widget named `column` (any when empty) has been painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QString column = {}) : _column(std::move(column)) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;
    void wait() {
        while (!painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted || !watched->inherits("velorin::BibleChapterText"))
            return false;
        if (_column.isEmpty()) painted = true;
        for (QObject* up = watched->parent(); up && !painted; up = up->parent()) painted = up->objectName() == _column;
        return false;
    }

private:
    QString _column;
};

// A window like the shell's: a text scale and a page stack whose first page is the books page.
struct Shell {
    QWidget window;
    PageStack* stack;
    Shell() {
        new TextScaleService(&window);
        applyLook(window);
        stack = new PageStack(&window);
        stack->setFirst(new QWidget());
        window.resize(1280, 800);
        stack->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
    }
};

// The resume at start: from pushing the reader for Psalm 119 to its first painted verse (the
// chapter already read once in the session, so this is the page's own work). Reports how many
// times each verse was laid out.
void BM_ResumePsalm119(benchmark::State& state) {
    if (!present(state)) return;
    ReaderSetup setup;
    Shell shell;
    auto push = [&] {
        PaintWatch watch;
        auto* reader = new ReaderScreen(QStringLiteral("psa"), 119, setup.profiles, false, {QStringLiteral("bsb")});
        shell.stack->push(reader);
        watch.wait();
        return reader;
    };
    shell.stack->remove(push());  // reads and caches the chapter
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    quint64 layouts = 0;
    for (auto _ : state) {
        const quint64 before = BibleChapterText::blockLayouts();
        QWidget* reader = push();
        layouts += BibleChapterText::blockLayouts() - before;
        state.PauseTiming();
        shell.stack->remove(reader);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["layouts_per_verse"] =
        benchmark::Counter(static_cast<double>(layouts) / 176, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ResumePsalm119)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adding a column beside Psalm 119: from the press on its chip to the new column's first
// painted verse (the chapter view, its first styling and its layout; the text is packed already:
// BM_FirstParallelChapterFromStoredBundle is the read the first time).
void BM_AddColumnToPsalm119(benchmark::State& state) {
    if (!present(state)) return;
    ReaderSetup setup;
    Shell shell;
    PaintWatch first;
    auto* reader = new ReaderScreen(QStringLiteral("psa"), 119, setup.profiles, false, {QStringLiteral("bsb")});
    shell.stack->push(reader);
    first.wait();
    reader->findChild<QAbstractButton*>(QStringLiteral("translation-accordion"))->click();
    QCoreApplication::processEvents();
    auto toggle = [&](bool add) {
        PaintWatch watch(QStringLiteral("parallel-column-kjv"));
        reader->findChild<QAbstractButton*>(QStringLiteral("translation-chip-kjv"))->click();
        while (add ? !watch.painted : reader->openTranslations().size() > 1 || reader->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    };
    toggle(true);  // reads the text once; its compact form follows
    toggle(false);
    while (!ParallelChapterLoader::isPacked(QStringLiteral("kjv")))
        spin(5);
    for (auto _ : state) {
        toggle(true);
        state.PauseTiming();
        toggle(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddColumnToPsalm119)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chapter switch in a parallel column: Psalm 119 of a further English text read from the compact
// form the loader keeps once the decoded bundle is let go (unpacking the book off the UI thread).
void BM_ParallelChapterFromCompactText(benchmark::State& state) {
    if (!present(state)) return;
    ReaderSetup setup;
    test::await(ParallelChapterLoader::load(QStringLiteral("PSA"), QStringLiteral("psa"), 1, QStringLiteral("kjv")));
    while (!ParallelChapterLoader::isPacked(QStringLiteral("kjv")))
        spin(5);
    qsizetype verses = 0;
    for (auto _ : state) {
        const auto chapter = test::await(
            ParallelChapterLoader::load(QStringLiteral("PSA"), QStringLiteral("psa"), 119, QStringLiteral("kjv")));
        verses += chapter->verses.size();
    }
    state.counters["verses"] = benchmark::Counter(static_cast<double>(verses), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ParallelChapterFromCompactText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first chapter of a further English text in a session, as adding its column reads it: Psalm
// 119 straight from the stored bundle (the file read and inflated up to the chapter; nothing else
// decoded). Off the UI thread in the program, but the new column waits for it.
void BM_FirstParallelChapterFromStoredBundle(benchmark::State& state) {
    if (!present(state)) return;
    platform::FileAssetBundle assets(test::assetRoot());
    const QString path = englishBundlePath(QStringLiteral("kjv"));
    qsizetype verses = 0;
    for (auto _ : state) {
        const QByteArray stored = assets.load(path);
        verses += english_stream::plainChapter(stored, QStringLiteral("PSA"), 119, path).verses.size();
    }
    state.counters["verses"] = benchmark::Counter(static_cast<double>(verses), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstParallelChapterFromStoredBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
