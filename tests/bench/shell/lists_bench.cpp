// The bookmarks page and the notes tab on large profiles (10,000 and 50,000 items): the time
// from opening a tab (the page built, laid out and painted once) to its first frame, opening the
// largest highlight group, a change that the lists show, and a change while the pages are hidden.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/bookmark_rows.h"
#include "screens/bookmarks_screen.h"
#include "screens/notes/notes_screen.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "support/large_profile.h"
#include "support/test_support.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/swipe_list_view.h"

using namespace velorin;

namespace {

struct ListsSetup {
    platform::PluginRegistry registry;
    platform::MemoryPreferenceStore store;
    std::unique_ptr<ProfileService> profiles;

    explicit ListsSetup(int items) {
        registry.setAssetBundle(std::make_shared<platform::FileAssetBundle>(test::assetRoot()));
        setPlatformRegistry(&registry);
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        test::writeLargeProfile(store, items);
        profiles = std::make_unique<ProfileService>(store);
        test::await(profiles->initialize());
    }
    ~ListsSetup() {
        profiles.reset();
        setPlatformRegistry(nullptr);
    }
};

bool present(benchmark::State& state) {
    if (QFileInfo::exists(test::assetRoot() + "/assets/bible/bsb/bsb.json.gz")) return true;
    state.SkipWithError("the generated assets are not built");
    return false;
}

// A window as the home shell gives a tab: a stack whose first page is the screen.
struct TabWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PageStack* stack;
    explicit TabWindow(QWidget* page) {
        markOverlayHost(window.get());
        window->resize(1280, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(window.get());
        layout->addWidget(stack);
        stack->setFirst(page);
    }
    // Shown and painted once, as the tap on the tab does.
    void paint() {
        window->show();
        window->repaint();
    }
    ~TabWindow() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_BookmarksTabPainted(benchmark::State& state) {
    if (!present(state)) return;
    ListsSetup setup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto tab = std::make_unique<TabWindow>(new BookmarksScreen(*setup.profiles, false));
        tab->paint();
        state.PauseTiming();
        tab.reset();
        state.ResumeTiming();
    }
    state.counters["bookmarks"] = static_cast<double>(setup.profiles->bookmarks().size());
}
BENCHMARK(BM_BookmarksTabPainted)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the first frame until every row in sight shows its preview (chapters already in the text
// service's cache after the first round).
void BM_BookmarkPreviewsInSight(benchmark::State& state) {
    if (!present(state)) return;
    ListsSetup setup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* page = new BookmarksScreen(*setup.profiles, false);
        auto tab = std::make_unique<TabWindow>(page);
        tab->paint();
        SwipeListView* list = page->bookmarkList();
        const auto allShown = [&] {
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                if (list->visualRect(index).top() > list->viewport()->height()) return true;
                if (index.data(BookmarkListModel::PreviewRole).toString().isEmpty()) return false;
            }
            return true;
        };
        while (!allShown()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tab->window->repaint();
        state.PauseTiming();
        tab.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BookmarkPreviewsInSight)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tap on the largest highlight group's header, up to the painted frame with its rows.
void BM_HighlightGroupOpened(benchmark::State& state) {
    if (!present(state)) return;
    ListsSetup setup(static_cast<int>(state.range(0)));
    auto* page = new BookmarksScreen(*setup.profiles, false);
    TabWindow tab(page);
    auto* tabs = tab.window->findChild<QTabBar*>(QStringLiteral("bookmark-tabs"));
    tab.paint();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    SwipeListView* list = page->highlightList();
    tab.window->repaint();
    int largest = 0;
    const QList<HighlightGroup> groups = groupByColor(setup.profiles->underlines());
    for (int g = 1; g < groups.size(); ++g)
        if (groups[g].underlines.size() > groups[largest].underlines.size()) largest = g;
    const QString key = QStringLiteral("highlight-group-") + highlightColorName(groups[largest].color);
    const auto header = [&] {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data(kRowKeyRole).toString() == key)
                return list->visualRect(list->model()->index(row, 0)).center();
        return QPoint();
    };
    for (auto _ : state) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, header());
        tab.window->repaint();
        state.PauseTiming();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, header());
        tab.window->repaint();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(groups[largest].underlines.size());
}
BENCHMARK(BM_HighlightGroupOpened)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NotesTabPainted(benchmark::State& state) {
    if (!present(state)) return;
    ListsSetup setup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto tab = std::make_unique<TabWindow>(new NotesScreen(*setup.profiles));
        tab->paint();
        state.PauseTiming();
        tab.reset();
        state.ResumeTiming();
    }
    state.counters["notes"] = static_cast<double>(setup.profiles->notes().size());
}
BENCHMARK(BM_NotesTabPainted)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A bookmark added and removed while the bookmarks page is shown: the model takes the change
// (one row inserted, one removed) and the page paints. The profile's own writes are included.
void BM_BookmarkChangeWhileShown(benchmark::State& state) {
    if (!present(state)) return;
    ListsSetup setup(static_cast<int>(state.range(0)));
    TabWindow tab(new BookmarksScreen(*setup.profiles, false));
    tab.paint();
    const VerseReference ref(QStringLiteral("oba"), 1, QStringLiteral("21"));
    for (auto _ : state) {
        test::await(setup.profiles->addBookmark(ref));
        tab.window->repaint();
        test::await(setup.profiles->removeBookmark(setup.profiles->getBookmark(ref)->id()));
        tab.window->repaint();
    }
}
BENCHMARK(BM_BookmarkChangeWhileShown)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A notification of the profile store while both lists are built but hidden (another tab is
// shown), against one with no lists at all: the difference is what hidden lists cost.
void BM_NotificationWhileHidden(benchmark::State& state) {
    if (!present(state)) return;
    ListsSetup setup(10000);
    std::unique_ptr<TabWindow> bookmarks, notes;
    if (state.range(0)) {
        bookmarks = std::make_unique<TabWindow>(new BookmarksScreen(*setup.profiles, false));
        notes = std::make_unique<TabWindow>(new NotesScreen(*setup.profiles));
        bookmarks->paint();
        notes->paint();
        bookmarks->window->hide();
        notes->window->hide();
    }
    for (auto _ : state) setup.profiles->notifyListeners();
}
BENCHMARK(BM_NotificationWhileHidden)->ArgName("lists")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
