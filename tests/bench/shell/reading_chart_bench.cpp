// The reading chart on a large profile (about 2 MB of JSON with 2,000 reading marks): the page
// recounted for all 66 books, and "Mark all read" on Psalms (150 chapters, each a write of the
// whole profile and a notification) while the window paints the ticks as they land.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/sqlite_preference_store.h"
#include "screens/reading_chart_screen.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "services/reading_chart.h"
#include "support/test_support.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

using namespace velorin;

namespace {

// Every chapter but the Psalms read, the Psalms marked unread, and older duplicate marks from
// merges up to 2,000; notes bring the JSON to about 2 MB.
ProfileData chartProfile(const BibleIndex& index) {
    // Builds one mark per chapter of every book in the index, unread only for Psalms. It then pads
    // with unread copies of the earliest marks, repeating their book and chapter, until there are
    // 2,000; an index with 2,000 or more chapters gets no padding.
    const DateTime now = DateTime::now();
    QList<ReadingMark> marks;
    for (const BookMeta& book : index.books)
        for (int n = 1; n <= book.chapterCount; ++n) marks.append(ReadingMark(book.id, n, book.id != "psa", now));
    for (int i = 0; marks.size() < 2000; ++i) {
        const ReadingMark& old = marks[i];
        marks.append(ReadingMark(old.bookId(), old.chapter(), false, now));
    }
    QList<Note> notes;
    const QString text = QStringLiteral("Бурхан ертөнцийг үнэхээр их хайрласан тул. ").repeated(60);
    for (int i = 0; i < 330; ++i) notes.append(Note(QStringLiteral("Note %1").arg(i), text, {}));
    QList<Bookmark> bookmarks;
    QList<Underline> underlines;
    // John chapters cycle 1–21 and verses cycle 1–25. Because 21 and 25 share no factor, the pair
    // repeats only after 525 steps, so all 400 references differ. Colors cycle through five
    // values, giving 80 underlines each.
    for (int i = 0; i < 400; ++i) {
        const VerseReference ref("jhn", 1 + i % 21, QString::number(1 + i % 25));
        bookmarks.append(Bookmark(ref));
        underlines.append(Underline(ref, static_cast<HighlightColor>(i % 5)));
    }
    return ProfileData(bookmarks, underlines, {}, notes, {}, marks, ReadingPosition("jhn", 3), 18);
}

// Seeds a preference file with one active profile holding chartProfile's data, then reopens it
// with a fresh store and initializes the profile service on it. The Bible index must be loaded
// first, since chartProfile reads its book list.
struct ChartSetup {
    QTemporaryDir dir;
    platform::PluginRegistry registry;
    std::unique_ptr<platform::SqlitePreferenceStore> store;
    std::unique_ptr<ProfileService> profiles;
    qsizetype jsonBytes = 0;

    ChartSetup() {
        registry.setAssetBundle(std::make_shared<platform::FileAssetBundle>(test::assetRoot()));
        setPlatformRegistry(&registry);
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        const QString path = dir.filePath("prefs.sqlite3");
        {
            // The seeding store lives only in this block, so it is closed before the second store
            // opens the same path.
            platform::SqlitePreferenceStore seed(path);
            const UserProfile profile("Reader", QStringLiteral("#4CAF50"), {.id = "reader"});
            seed.setString(ProfileService::profilesKey, json::dump(Json::array({profile.toJson()})));
            seed.setString(ProfileService::activeProfileKey, profile.id());
            const QByteArray text = json::dump(chartProfile(*BibleService::instance().index()).toJson()).toUtf8();
            jsonBytes = text.size();
            seed.setString(ProfileService::dataKey(profile.id()), QString::fromUtf8(text));
        }
        store = std::make_unique<platform::SqlitePreferenceStore>(path);
        profiles = std::make_unique<ProfileService>(*store);
        test::await(profiles->initialize());
    }
    ~ChartSetup() {
        // The service goes before the store it writes through, and the global registry is cleared
        // only after both are gone.
        profiles.reset();
        store.reset();
        setPlatformRegistry(nullptr);
    }
};

bool present(benchmark::State& state) {
    if (QFileInfo::exists(test::assetRoot() + "/assets/bible/bsb/bsb.json.gz")) return true;
    state.SkipWithError("the generated assets are not built");
    return false;
}

// The counts alone: marks indexed, 66 books, both testaments and the whole Bible.
void BM_ChartCountsFor66Books(benchmark::State& state) {
    if (!present(state)) return;
    ChartSetup setup;
    // books is copied once. marks refers into the loaded profile data, which nothing changes
    // during the loop. ReadMarks is rebuilt each iteration, so indexing the marks is part of the
    // measured time.
    const QList<BookMeta> books = BibleService::instance().index()->books;
    const QList<ReadingMark>& marks = setup.profiles->profileData()->readingMarks();
    for (auto _ : state) {
        const ChartProgress chart = computeChart(books, ReadMarks(marks));
        benchmark::DoNotOptimize(chart.read);
    }
    state.counters["marks"] = static_cast<double>(marks.size());
    state.counters["json_bytes"] = static_cast<double>(setup.jsonBytes);
}
BENCHMARK(BM_ChartCountsFor66Books)->Unit(benchmark::kMicrosecond);

// A notification of the profile store on the shown page: recount and every row updated.
void BM_ChartPageRecomputed(benchmark::State& state) {
    if (!present(state)) return;
    ChartSetup setup;
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* chart = new ReadingChartScreen(*setup.profiles, false);
    layout->addWidget(chart);
    window.show();
    // Lets the page finish its first layout and paint before timing starts, so each iteration
    // measures only what the notification sets off.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        setup.profiles->notifyListeners();
        benchmark::DoNotOptimize(chart->chart().progress().read);
    }
    state.counters["read"] = chart->chart().progress().read;
}
BENCHMARK(BM_ChartPageRecomputed)->Unit(benchmark::kMicrosecond);

// Counts what the window painted while the run lasted: frames, and ticks seen when painted.
class PaintWatch : public QObject {
public:
    // frames counts update requests on top-level windows. ticksPainted is a set, so a Psalms cell
    // painted checked several times is counted once.
    int frames = 0;
    QSet<QObject*> ticksPainted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            ++frames;
        if (event->type() == QEvent::Paint) {
            if (auto* cell = qobject_cast<QAbstractButton*>(watched);
                cell && cell->isChecked() && cell->objectName().startsWith("chart-chapter-psa-"))
                ticksPainted.insert(cell);
        }
        return false;
    }
};

void BM_MarkAllReadOnPsalms(benchmark::State& state) {
    if (!present(state)) return;
    ChartSetup setup;
    QWidget window;
    markOverlayHost(&window);
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new PageStack(&window);
    layout->addWidget(stack);
    auto* chart = new ReadingChartScreen(*setup.profiles, false);
    stack->setFirst(chart);
    window.show();
    QCoreApplication::processEvents();
    // Opens the Psalms book sheet directly, so the chart-mark-all button can be found below.
    chart->_openBook("psa");
    QCoreApplication::processEvents();
    auto* markAll = window.findChild<QAbstractButton*>("chart-mark-all");
    PaintWatch watch;
    for (auto _ : state) {
        // Untimed reset: Psalms is cleared, pending events are drained, the counters are zeroed
        // and the filter is installed, so only the click and what follows it is measured.
        state.PauseTiming();
        test::await(chart->chart().setAll("psa", false));
        QCoreApplication::processEvents();
        watch.frames = 0;
        watch.ticksPainted.clear();
        qApp->installEventFilter(&watch);
        state.ResumeTiming();
        markAll->click();
        // The run is done when all 150 chapters are read, the mark-all button is visible again and
        // the clear button is enabled. Events are processed in slices of at most 5 ms.
        while (!chart->chart().bookProgress("psa")->complete() || !markAll->isVisible() ||
               window.findChild<QAbstractButton*>("chart-clear")->isEnabled() == false)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        // Events still queued when the loop ends are delivered untimed but still watched, before
        // the filter comes off.
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&watch);
        state.ResumeTiming();
    }
    state.counters["frames"] = watch.frames;
    state.counters["ticks_painted"] = static_cast<double>(watch.ticksPainted.size());
    state.counters["json_bytes"] = static_cast<double>(setup.jsonBytes);
}
BENCHMARK(BM_MarkAllReadOnPsalms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same 150 writes with no page listening: what the profile store alone costs.
void BM_PsalmsWrittenWithoutPage(benchmark::State& state) {
    if (!present(state)) return;
    ChartSetup setup;
    bool read = false;
    for (auto _ : state) {
        read = !read;
        // Each chapter is its own awaited change. With one iteration, read is true, so all 150
        // Psalms go from unread to read with no page listening.
        for (int n = 1; n <= 150; ++n) test::await(setup.profiles->setChapterRead("psa", n, read));
    }
    state.counters["json_bytes"] = static_cast<double>(setup.jsonBytes);
}
BENCHMARK(BM_PsalmsWrittenWithoutPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
