// The reading chart and the bookmarks page driven by their automation keys on the real
// generated assets: ticking chapters, marking books, deleting by drag and by key, and opening
// the reader from a row.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/bookmark_rows.h"
#include "screens/bookmarks_screen.h"
#include "screens/reader_screen.h"
#include "screens/reading_chart_screen.h"
#include "services/bible_service.h"
#include "services/clock.h"
#include "services/profile_service.h"
#include "services/reading_chart.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/swipe_list_view.h"
#include "widgets/text_scale.h"

using namespace velorin;
using test::findKey;
using test::tap;
using test::waitUntil;

namespace {

// Each test gets a fresh registry, asset bundle, in-memory preference store and profile service.
// SetUp loads the bsb translation and selects a new empty "Reader" profile before any page is
// built, so every screen starts on the real assets with nothing read, bookmarked or highlighted.
class ChartAndBookmarks : public ::testing::Test {
protected:
    // The bundle is set on the registry before the registry is installed, and each later step is
    // awaited in turn, so a test only begins once the translation is loaded and the profile is
    // selected.
    void SetUp() override {
        registry.setAssetBundle(bundle);
        setPlatformRegistry(&registry);
        // BibleService is a process-wide instance, so the translation is set back to bsb here;
        // tests that switch to kjv or fail a load do not carry that into the next test.
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        test::await(profiles.initialize());
        // A coroutine lambda lets the new profile's id feed straight into selectProfile; it is
        // called at once with the service, and the returned task is awaited.
        test::await([](ProfileService* service) -> QCoro::Task<> {
            const UserProfile profile = co_await service->createProfile(QStringLiteral("Reader"));
            co_await service->selectProfile(profile.id());
        }(&profiles));
    }
    // The window goes first, then objects queued with deleteLater are deleted, and only after that
    // is the platform registry cleared, so pending deletions run while the registry is still
    // installed.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
    }

    // The page as a tab's first page, in a window that holds the overlays.
    template <typename Page>
    Page* show(Page* page, QSize size = {900, 800}) {
        // Any window left from an earlier call is replaced. Marking it as the overlay host is what
        // lets SnackBar::current(window) and the sheets find it.
        window = std::make_unique<QWidget>();
        markOverlayHost(window.get());
        auto* layout = new QVBoxLayout(window.get());
        // Zero margins make the stack fill the window, so sheet heights in the drag test are
        // fractions of the window height itself.
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(window.get());
        layout->addWidget(stack);
        stack->setFirst(page);
        window->resize(size);
        window->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT can only return from a void function;
        // the page is returned even if the exposure wait times out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return page;
    }

    // Null while the chart or bookmarks page is still on top; opening a chapter pushes a
    // ReaderScreen onto this stack.
    ReaderScreen* openedReader() const { return qobject_cast<ReaderScreen*>(stack->top()); }
    QString text(const QString& key) const {
        auto* label = findKey<QLabel>(window.get(), key);
        // A missing label yields a marker naming the key, so a failing EXPECT_EQ shows which label
        // was absent instead of comparing against empty text.
        return label ? label->text() : QStringLiteral("<missing %1>").arg(key);
    }
    QAbstractButton* button(const QString& key) const { return findKey<QAbstractButton>(window.get(), key); }
    bool visible(const QString& key) const {
        QWidget* w = findKey(window.get(), key);
        return w && w->isVisible();
    }
    // Scrolls the chart to a book's row, as a user would, and taps it.
    bool tapBook(const QString& bookId) const {
        // Pending layout requests are flushed first, so the rows have real geometry before
        // ensureWidgetVisible computes how far to scroll.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* row = findKey(window.get(), QStringLiteral("chart-book-") + bookId);
        auto* scroll = findKey<QScrollArea>(window.get(), "chart-scroll");
        if (!row || !scroll) {
            ADD_FAILURE() << "no row for " << bookId.toStdString();
            return false;
        }
        // Books far down the list, such as jol or 1jn, lie outside the viewport until scrolled to,
        // and a tap there would miss.
        scroll->ensureWidgetVisible(row);
        return tap(row);
    }
    test::ViewRow row(const QString& bookmarkId) const {
        return test::findRow(window.get(), QStringLiteral("bookmark-") + bookmarkId);
    }
    QString preview(const QString& bookmarkId) const {
        const test::ViewRow r = row(bookmarkId);
        // An absent row gives an empty string, so waitUntil on a non-empty preview keeps polling
        // until the row exists and its text has loaded.
        return r ? r.data(BookmarkListModel::PreviewRole).toString() : QString();
    }
    QString snack() const {
        SnackBar* bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }

    // A mouse drag on `w` from one point to another, with the button held throughout.
    static void drag(QWidget* w, QPoint from, QPoint to) {
        // Screen positions as the pointer moves, also when the widget moves under it.
        const QPoint origin = w->mapToGlobal(QPoint());
        // The global origin is taken once at the press, so each event's global point is that
        // origin plus the local offset, even after the widget has moved.
        auto send = [w, origin](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), QPointF(origin + at), button, held, Qt::NoModifier);
            QApplication::sendEvent(w, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Ten evenly spaced moves; step i lands at from + (to - from) * i / 10, so the tenth move
        // reaches `to` before the release.
        for (int i = 1; i <= 10; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / 10, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    platform::PluginRegistry registry;
    // Shared so both the registry and the test hold it; tests set its `refused` field to make a
    // translation load fail.
    std::shared_ptr<test::TestAssets> bundle = std::make_shared<test::TestAssets>();
    // Profile data lives only in memory; setFailWrites turns later saves into failures.
    platform::MemoryPreferenceStore prefs;
    // Declared after prefs, so by C++ member order prefs is built first and is alive when the
    // service takes it.
    ProfileService profiles{prefs};
    // The stack is a child of this window, so resetting the pointer frees the whole page tree.
    std::unique_ptr<QWidget> window;
    PageStack* stack = nullptr;
};

TEST_F(ChartAndBookmarks, ChaptersAreTickedInTheSheetAndTheCountsFollow) {
    // With a manual clock the long press is measured by clock.advance, not by real time. The
    // Restore guard uninstalls the clock even when an ASSERT returns early.
    ManualClock clock;
    Clock::setInstance(&clock);
    struct Restore {
        ~Restore() { Clock::setInstance(nullptr); }
    } restore;
    auto* chart = show(new ReadingChartScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return visible("chart-book-jol"); }));
    EXPECT_EQ(text("chart-summary-percent"), "0%");
    // 1189 is the chapter total across every book in the loaded index; nothing is read yet.
    EXPECT_EQ(text("chart-summary-count"), "0 / 1189 chapters");

    ASSERT_TRUE(tapBook("jol"));
    // Tapping a book row opens its sheet; bookSheet() is non-null only while the sheet is open.
    ASSERT_TRUE(chart->bookSheet());
    EXPECT_TRUE(button("chart-read-next")->isEnabled());
    EXPECT_FALSE(button("chart-clear")->isEnabled());

    // Press and hold ticks the chapter and keeps the sheet open.
    QAbstractButton* cell = button("chart-chapter-jol-1");
    ASSERT_TRUE(test::reachable(cell));
    QTest::mousePress(cell, Qt::LeftButton);
    // Only the manual clock passes 600 ms between press and release; real time between the two
    // events is near zero.
    clock.advance(std::chrono::milliseconds(600));
    QTest::mouseRelease(cell, Qt::LeftButton);
    EXPECT_TRUE(profiles.isChapterRead("jol", 1));
    EXPECT_TRUE(cell->isChecked());
    ASSERT_TRUE(chart->bookSheet());
    // jol has 3 chapters, so one read is 1/3, shown as 33%; the sheet and the book row agree.
    EXPECT_EQ(text("chart-sheet-count"), "1 / 3 chapters · 33%");
    EXPECT_EQ(text("chart-book-count-jol"), "1 / 3 chapters · 33%");
    EXPECT_TRUE(button("chart-clear")->isEnabled());

    // A mark made elsewhere (the reader's menu) shows at once.
    test::await(profiles.setChapterRead("jol", 3, true));
    EXPECT_TRUE(button("chart-chapter-jol-3")->isChecked());
    // 2 of 3 is 66.7%, shown as 66%, so the percentage is truncated rather than rounded.
    EXPECT_EQ(text("chart-sheet-count"), "2 / 3 chapters · 66%");

    // Held again, a read chapter turns plain and keeps an unread mark.
    QTest::mousePress(cell, Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(600));
    QTest::mouseRelease(cell, Qt::LeftButton);
    EXPECT_FALSE(cell->isChecked());
    // Unticking appends a jol:1 mark with read false rather than dropping the earlier mark.
    EXPECT_EQ(profiles.profileData()->readingMarks().last().id(), "jol:1");
    EXPECT_FALSE(profiles.profileData()->readingMarks().last().read());

    ASSERT_TRUE(tap(window.get(), "chart-mark-all"));
    // Mark-all completes asynchronously, hence the wait for the sheet's count.
    ASSERT_TRUE(waitUntil([&] { return text("chart-sheet-count") == "3 / 3 chapters · 100%"; }));
    EXPECT_TRUE(visible("chart-book-done-jol"));
    ASSERT_TRUE(waitUntil([&] { return button("chart-clear")->isEnabled(); }));
    EXPECT_FALSE(button("chart-mark-all")->isEnabled());
    EXPECT_FALSE(button("chart-read-next")->isEnabled());
    // 3 of the Old Testament's 929 chapters is about 0.3%, which truncates to 0%.
    EXPECT_EQ(text("chart-section-old-percent"), "0%");  // 3 of 929
    // The manual clock is uninstalled here, so the tap below runs on real time; the Restore guard
    // later sets null again harmlessly.
    Clock::setInstance(nullptr);

    // A tap on a chapter closes the sheet and opens the reader on this page's stack.
    ASSERT_TRUE(tap(window.get(), "chart-chapter-jol-2"));
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
    EXPECT_FALSE(chart->bookSheet());
    EXPECT_EQ(openedReader()->bookId(), "jol");
    EXPECT_EQ(openedReader()->chapterNumber(), 2);
}

TEST_F(ChartAndBookmarks, ReadNextOpensTheFirstUnreadChapter) {
    // Chapters 1, 2 and 4 of 1jn's 5 are read before the page exists, giving 3/5 = 60%.
    for (int n : {1, 2, 4}) test::await(profiles.setChapterRead("1jn", n, true));
    auto* chart = show(new ReadingChartScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return visible("chart-book-1jn"); }));
    EXPECT_EQ(text("chart-book-count-1jn"), "3 / 5 chapters · 60%");
    EXPECT_FALSE(visible("chart-book-done-1jn"));
    ASSERT_TRUE(tapBook("1jn"));
    ASSERT_TRUE(tap(window.get(), "chart-read-next"));
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
    EXPECT_FALSE(chart->bookSheet());
    // Read-next picks the first gap, chapter 3, not the chapter after the last read one.
    EXPECT_EQ(openedReader()->chapterNumber(), 3);
}

TEST_F(ChartAndBookmarks, TheSheetFollowsItsHandleAndClosesAtItsLowest) {
    auto* chart = show(new ReadingChartScreen(profiles, false), {900, 1000});
    ASSERT_TRUE(waitUntil([&] { return visible("chart-book-gen"); }));
    ASSERT_TRUE(tapBook("gen"));
    QWidget* panel = chart->bookSheet()->panel();
    // The sheet opens at 700 px, 0.7 of the 1000 px window.
    EXPECT_EQ(panel->height(), 700);
    QWidget* handle = findKey(window.get(), "chart-sheet-handle");
    // Up past the top stops at 0.95 (as far as the sheet lets its panel go), then down a little.
    drag(handle, {10, 5}, {10, -600});
    // The upward drag overshoots; the panel stops at 0.95 of the window (950 px), and the check
    // only requires at least 900.
    EXPECT_GE(panel->height(), 900);
    drag(handle, {10, 5}, {10, 305});
    // A 300 px downward drag from about 950 gives about 650, so the panel follows the pointer one
    // to one, within 2 px.
    EXPECT_NEAR(panel->height(), 650, 2);
    ASSERT_TRUE(chart->bookSheet());
    // A drag far past the lowest height closes the sheet rather than stopping there.
    drag(handle, {10, 5}, {10, 900});
    EXPECT_FALSE(chart->bookSheet());
}

TEST_F(ChartAndBookmarks, AFailedIndexShowsTheErrorAndRetryLoadsIt) {
    // With kjv refused, loading it throws, and the chart built afterwards finds no usable index.
    bundle->refused = QStringLiteral("kjv");
    EXPECT_ANY_THROW(test::await(BibleService::instance().useTranslation(QStringLiteral("kjv"))));
    show(new ReadingChartScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return visible("chart-retry"); }));
    EXPECT_EQ(text("chart-error"), "The list of books could not be loaded.");
    EXPECT_FALSE(visible("chart-spinner"));
    EXPECT_FALSE(visible("chart-summary"));

    // Once the refusal is cleared, retry loads the index again and the full book list appears.
    bundle->refused.clear();
    ASSERT_TRUE(tap(window.get(), "chart-retry"));
    ASSERT_TRUE(waitUntil([&] { return visible("chart-book-gen"); }));
    EXPECT_EQ(text("chart-summary-count"), "0 / 1189 chapters");
}

TEST_F(ChartAndBookmarks, BookmarksListNewestFirstAndAreDeletedByDragAndByKey) {
    auto add = [&](const QString& book, int chapter, const QString& verse) {
        test::await(profiles.addBookmark(VerseReference(book, chapter, verse)));
        // The newest bookmark is read from the end of the list, so this relies on addBookmark
        // appending.
        return profiles.bookmarks().last().id();
    };
    const QString genesis = add("gen", 1, "1");
    const QString john = add("jhn", 3, "16");
    const QString range = add("jhn", 3, "16-17");
    auto* page = show(new BookmarksScreen(profiles, false));
    SwipeListView* list = page->bookmarkList();
    // Previews are read when the rows are painted.
    ASSERT_TRUE(waitUntil([&] { return !preview(john).isEmpty(); }));
    EXPECT_TRUE(preview(john).startsWith("For God so loved the world"));
    EXPECT_EQ(row(john).data(Qt::DisplayRole).toString(), "John 3:16");
    EXPECT_EQ(row(john).data(Qt::AccessibleTextRole).toString(), "John 3:16");
    // A range the chapter does not hold as one label shows no preview.
    EXPECT_EQ(preview(range), "");
    ASSERT_EQ(list->model()->rowCount(), 3);
    // Rows are newest first: the range added last sits above John 3:16, which sits above Genesis.
    EXPECT_LT(row(range).rect().y(), row(john).rect().y());
    EXPECT_LT(row(john).rect().y(), row(genesis).rect().y());

    // A drag from the end towards the start deletes; a short one springs back.
    const test::WithAnimations animations;
    const QRect rect = row(genesis).rect();
    // A 40 px leftward drag is short: the row springs back, no dismissal starts, and all three
    // bookmarks remain.
    drag(list->viewport(), rect.topRight() + QPoint(-20, 20), rect.topRight() + QPoint(-60, 20));
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isDismissing());
    EXPECT_EQ(profiles.bookmarks().size(), 3);
    // From 20 px inside the right edge to 20 px inside the left edge, nearly the full row width,
    // which starts a dismissal.
    drag(list->viewport(), rect.topRight() + QPoint(-20, 20), rect.topLeft() + QPoint(20, 20));
    // The row slides out and collapses before the bookmark goes.
    EXPECT_TRUE(list->isDismissing());
    // The bookmark is still held during the animation; it is removed only once the row has
    // collapsed.
    EXPECT_EQ(profiles.bookmarks().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return profiles.bookmarks().size() == 2; }));
    // The removal is recorded in deletedItems under the removed bookmark's id.
    EXPECT_EQ(profiles.profileData()->deletedItems().last().itemId(), genesis);
    ASSERT_TRUE(waitUntil([&] { return !row(genesis); }));

    // The Delete key on the current row does the same.
    list->setFocus();
    // The newest row is at the top each time: Home selects range first, and once it is gone, john
    // becomes first.
    for (const QString& id : {range, john}) {
        QTest::keyClick(list, Qt::Key_Home);
        ASSERT_EQ(list->currentIndex(), row(id).index);
        QTest::keyClick(list, Qt::Key_Delete);
        ASSERT_TRUE(waitUntil([&] { return !row(id); }));
    }
    EXPECT_TRUE(profiles.bookmarks().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return visible("bookmarks-empty"); }));
}

// A removal whose write fails leaves the list showing what the profile holds, at full height:
// a bookmark that stayed gets its row back.
TEST_F(ChartAndBookmarks, AfterAFailedRemovalTheListShowsWhatTheProfileHolds) {
    test::await(profiles.addBookmark(VerseReference("jhn", 3, "16")));
    const QString id = profiles.bookmarks().last().id();
    auto* page = show(new BookmarksScreen(profiles, false));
    SwipeListView* list = page->bookmarkList();
    const int height = row(id).rect().height();
    // From here profile writes fail, so the removal below cannot be saved.
    prefs.setFailWrites(true);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return !list->isDismissing(); }));
    // Either outcome is accepted: if the profile dropped the bookmark, its row must be gone; if it
    // kept it, the row is back at its measured height with no leftover swipe offset.
    ASSERT_TRUE(waitUntil([&] {
        if (profiles.bookmarks().isEmpty()) return !row(id);
        return row(id) && row(id).rect().height() == height && list->swipeOffset(row(id).index) == 0;
    }));
    prefs.setFailWrites(false);
}

TEST_F(ChartAndBookmarks, PreviewsFollowTheTranslation) {
    test::await(profiles.addBookmark(VerseReference("jhn", 3, "16")));
    const QString id = profiles.bookmarks().last().id();
    show(new BookmarksScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return !preview(id).isEmpty(); }));
    EXPECT_TRUE(preview(id).startsWith("For God so loved the world that He gave"));
    // Switching the translation refreshes the preview in place to the kjv wording.
    test::await(BibleService::instance().useTranslation(QStringLiteral("kjv")));
    ASSERT_TRUE(waitUntil([&] { return preview(id).contains("only begotten Son"); }));
}

TEST_F(ChartAndBookmarks, ARowOpensTheReaderOnlyAtAPassageTheIndexHolds) {
    // "xyz" is not a book in the index, and John has no chapter 22, so neither bookmark points at
    // a passage the index holds.
    test::await(profiles.addBookmark(VerseReference("xyz", 2, "3")));
    const QString unknown = profiles.bookmarks().last().id();
    test::await(profiles.addBookmark(VerseReference("jhn", 22, "1")));
    const QString pastTheEnd = profiles.bookmarks().last().id();
    test::await(profiles.addBookmark(VerseReference("jhn", 3, "16")));
    const QString john = profiles.bookmarks().last().id();
    auto* page = show(new BookmarksScreen(profiles, false));
    ASSERT_TRUE(row(unknown));
    // A book the index does not know is labelled with its raw id.
    EXPECT_EQ(row(unknown).data(Qt::DisplayRole).toString(), "xyz 2:3");

    for (const QString& id : {unknown, pastTheEnd}) {
        ASSERT_TRUE(test::tapRow(window.get(), "bookmark-" + id));
        QCoreApplication::processEvents();
        // The stack keeps depth 1, so no reader was pushed; a snack bar reports the failure
        // instead.
        EXPECT_EQ(stack->depth(), 1) << id.toStdString();
        EXPECT_EQ(snack(), "This chapter could not be opened");
    }
    ASSERT_TRUE(test::tapRow(window.get(), "bookmark-" + john));
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
    EXPECT_EQ(openedReader()->bookId(), "jhn");
    EXPECT_EQ(openedReader()->chapterNumber(), 3);
    // Pop back to the bookmarks page so the keyboard path below starts from it.
    stack->popToFirst();

    // Enter on the current row opens it too.
    SwipeListView* list = page->bookmarkList();
    list->setFocus();
    list->setCurrentIndex(row(john).index);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
}

TEST_F(ChartAndBookmarks, HighlightsAreGroupedByColourAndDeletedFromTheirGroup) {
    // Adds a highlight on John 1 and returns the id of the last underline, the one just added.
    auto colour = [&](const QString& verse, HighlightColor color) {
        test::await(profiles.addUnderline(VerseReference("jhn", 1, verse), color));
        return profiles.underlines().last().id();
    };
    const QString green1 = colour("1", HighlightColor::green);
    const QString yellow = colour("2", HighlightColor::yellow);
    const QString green3 = colour("3", HighlightColor::green);
    auto* page = show(new BookmarksScreen(profiles, false));
    auto* tabs = findKey<QTabBar>(window.get(), "bookmark-tabs");
    // Tab 1 holds the highlights list; the click goes to the centre of that tab's rect.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(page->currentTab(), 1);
    ASSERT_TRUE(waitUntil([&] { return page->highlightList()->isVisible(); }));
    const auto group = [&](const QString& name) { return test::findRow(window.get(), "highlight-group-" + name); };
    // Each group's accessible text gives the colour and its count: two green, one yellow.
    EXPECT_EQ(group("green").data(Qt::AccessibleTextRole).toString(), "Green (2)");
    EXPECT_EQ(group("yellow").data(Qt::AccessibleTextRole).toString(), "Yellow (1)");
    EXPECT_LT(group("green").rect().y(), group("yellow").rect().y());
    // Collapsed at start.
    EXPECT_FALSE(test::findRow(window.get(), "highlight-" + green1));

    // The bin at the end of a row removes it.
    const auto bin = [&](const QString& id) {
        const test::ViewRow r = test::findRow(window.get(), "highlight-" + id);
        // The rect is placed at the origin, so the bin's centre is relative to the row rather than
        // to the view.
        return UnderlineDelegate::deleteRect(QRect(QPoint(), r.rect().size()), Qt::LeftToRight).center();
    };
    // The yellow group is opened first, since rows inside a collapsed group are not shown.
    ASSERT_TRUE(test::tapRow(window.get(), "highlight-group-yellow"));
    ASSERT_TRUE(test::tapRow(window.get(), "highlight-" + yellow, bin(yellow)));
    // Once its only highlight is gone, the yellow group disappears.
    ASSERT_TRUE(waitUntil([&] { return !group("yellow"); }));
    EXPECT_EQ(profiles.underlines().size(), 2);

    // An open group stays open across the change; its row opens the reader at the chapter.
    ASSERT_TRUE(test::tapRow(window.get(), "highlight-group-green"));
    ASSERT_TRUE(test::tapRow(window.get(), "highlight-" + green3, bin(green3)));
    // green1's row is still found after the removal, which shows the green group stayed open.
    ASSERT_TRUE(waitUntil(
        [&] { return profiles.underlines().size() == 1 && test::findRow(window.get(), "highlight-" + green1); }));
    EXPECT_EQ(group("green").data(Qt::AccessibleTextRole).toString(), "Green (1)");
    ASSERT_TRUE(test::tapRow(window.get(), "highlight-" + green1));
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
    EXPECT_EQ(openedReader()->chapterNumber(), 1);
    stack->popToFirst();

    // From the keyboard: Space closes the group, Delete on a row removes it.
    SwipeListView* list = page->highlightList();
    list->setFocus();
    list->setCurrentIndex(group("green").index);
    // Space collapses the group; the second Space reopens it, Down moves to green1, and Delete
    // removes the last highlight.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(test::findRow(window.get(), "highlight-" + green1));
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return visible("highlights-empty"); }));
    EXPECT_TRUE(profiles.underlines().isEmpty());
}

TEST_F(ChartAndBookmarks, AHiddenPageWaitsAndCatchesUpWhenShown) {
    test::await(profiles.addBookmark(VerseReference("jhn", 3, "16")));
    auto* page = show(new BookmarksScreen(profiles, false));
    QAbstractItemModel* model = page->bookmarkList()->model();
    ASSERT_EQ(model->rowCount(), 1);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    // A change the page does not show costs it nothing.
    test::await(profiles.setChapterRead("jhn", 1, true));
    EXPECT_EQ(resets.size() + inserts.size(), 0);

    // While hidden, the page does not apply new bookmarks or highlights: the model keeps 1 row.
    page->hide();
    test::await(profiles.addBookmark(VerseReference("gen", 1, "1")));
    test::await(profiles.addUnderline(VerseReference("gen", 1, "2"), HighlightColor::blue));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(inserts.size(), 0);
    // On showing, the page catches up with one row insert rather than a reset, and the new blue
    // highlight group is present too.
    page->show();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(inserts.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_TRUE(test::findRow(window.get(), "highlight-group-blue"));
}

TEST_F(ChartAndBookmarks, ThePageFollowsTheReadingTextSizeAtStartAndLive) {
    test::await(profiles.addBookmark(VerseReference("jhn", 3, "16")));
    const QString id = profiles.bookmarks().last().id();
    // The window is built by hand instead of through show(), so the TextScaleService is a child of
    // the window before the page exists.
    window = std::make_unique<QWidget>();
    auto* scale = new TextScaleService(window.get());
    // Size 26 is set before the page is built, so the page must pick it up at start.
    scale->setScale(textScaleFor(26));
    markOverlayHost(window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    stack = new PageStack(window.get());
    layout->addWidget(stack);
    auto* page = new BookmarksScreen(profiles, false);
    stack->setFirst(page);
    window->resize(480, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* tabs = findKey<QTabBar>(window.get(), "bookmark-tabs");
    ASSERT_TRUE(waitUntil([&] { return !preview(id).isEmpty(); }));

    // A row holds its title, two preview lines and the date at the size in force.
    const auto fits = [&](double size) {
        // Sizes are relative to 18; at 26, s is about 1.444, so a 16 px title becomes round(23.1)
        // = 23 px.
        const double s = size / 18;
        const auto line = [s](double px) {
            QFont font;
            font.setFamilies(appFontFamilies());
            font.setPixelSize(static_cast<int>(std::lround(px * s)));
            return QFontMetrics(font).lineSpacing();
        };
        // A row must be at least one title line at 16, two preview lines at 14 and one date line
        // at 12, each scaled.
        return row(id).rect().height() >= line(16) + 2 * line(14) + line(12);
    };
    const int at26 = row(id).rect().height();
    EXPECT_TRUE(fits(26));
    EXPECT_TRUE(tabs->usesScrollButtons());
    EXPECT_FALSE(tabs->expanding());
    EXPECT_EQ(tabs->font().pixelSize(), 20);  // 14 x 26 / 18

    for (double size : {18.0, 20.0, 22.0, 28.0}) {
        scale->setScale(textScaleFor(size));
        QCoreApplication::processEvents();
        EXPECT_TRUE(fits(size)) << size;
        // In this 480 px window, scroll buttons are expected only from size 22 up; at 18 and 20
        // the tabs show without them.
        EXPECT_EQ(tabs->usesScrollButtons(), size >= 22) << size;
    }
    // The loop ends at size 28, above the starting 26, so the row ends taller than it was at
    // start.
    EXPECT_GT(row(id).rect().height(), at26);
}

}  // namespace
