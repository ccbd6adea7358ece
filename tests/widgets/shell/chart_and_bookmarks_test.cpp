// The reading chart and the bookmarks page driven by their automation keys on the real
// generated assets: ticking chapters, marking books, deleting by drag and by key, and opening
// the reader from a row.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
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
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

using namespace velorin;
using test::findKey;
using test::tap;
using test::waitUntil;

namespace {

class ChartAndBookmarks : public ::testing::Test {
protected:
    void SetUp() override {
        registry.setAssetBundle(bundle);
        setPlatformRegistry(&registry);
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        test::await(profiles.initialize());
        test::await([](ProfileService* service) -> QCoro::Task<> {
            const UserProfile profile = co_await service->createProfile(QStringLiteral("Reader"));
            co_await service->selectProfile(profile.id());
        }(&profiles));
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
    }

    // The page as a tab's first page, in a window that holds the overlays.
    template <typename Page>
    Page* show(Page* page, QSize size = {900, 800}) {
        window = std::make_unique<QWidget>();
        markOverlayHost(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(window.get());
        layout->addWidget(stack);
        stack->setFirst(page);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return page;
    }

    ReaderScreen* openedReader() const { return qobject_cast<ReaderScreen*>(stack->top()); }
    QString text(const QString& key) const {
        auto* label = findKey<QLabel>(window.get(), key);
        return label ? label->text() : QStringLiteral("<missing %1>").arg(key);
    }
    QAbstractButton* button(const QString& key) const { return findKey<QAbstractButton>(window.get(), key); }
    bool visible(const QString& key) const {
        QWidget* w = findKey(window.get(), key);
        return w && w->isVisible();
    }
    QString snack() const {
        SnackBar* bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }

    // A mouse drag on `w` from one point to another, with the button held throughout.
    static void drag(QWidget* w, QPoint from, QPoint to) {
        // Screen positions as the pointer moves, also when the widget moves under it.
        const QPoint origin = w->mapToGlobal(QPoint());
        auto send = [w, origin](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), QPointF(origin + at), button, held, Qt::NoModifier);
            QApplication::sendEvent(w, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / 10, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    platform::PluginRegistry registry;
    std::shared_ptr<test::TestAssets> bundle = std::make_shared<test::TestAssets>();
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    std::unique_ptr<QWidget> window;
    PageStack* stack = nullptr;
};

TEST_F(ChartAndBookmarks, ChaptersAreTickedInTheSheetAndTheCountsFollow) {
    ManualClock clock;
    Clock::setInstance(&clock);
    struct Restore {
        ~Restore() { Clock::setInstance(nullptr); }
    } restore;
    auto* chart = show(new ReadingChartScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return visible("chart-book-jol"); }));
    EXPECT_EQ(text("chart-summary-percent"), "0%");
    EXPECT_EQ(text("chart-summary-count"), "0 / 1189 chapters");

    ASSERT_TRUE(tap(window.get(), "chart-book-jol"));
    ASSERT_TRUE(chart->bookSheet());
    EXPECT_TRUE(button("chart-read-next")->isEnabled());
    EXPECT_FALSE(button("chart-clear")->isEnabled());

    // Press and hold ticks the chapter and keeps the sheet open.
    QAbstractButton* cell = button("chart-chapter-jol-1");
    ASSERT_TRUE(test::reachable(cell));
    QTest::mousePress(cell, Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(600));
    QTest::mouseRelease(cell, Qt::LeftButton);
    EXPECT_TRUE(profiles.isChapterRead("jol", 1));
    EXPECT_TRUE(cell->isChecked());
    ASSERT_TRUE(chart->bookSheet());
    EXPECT_EQ(text("chart-sheet-count"), "1 / 3 chapters · 33%");
    EXPECT_EQ(text("chart-book-count-jol"), "1 / 3 chapters · 33%");
    EXPECT_TRUE(button("chart-clear")->isEnabled());

    // A mark made elsewhere (the reader's menu) shows at once.
    test::await(profiles.setChapterRead("jol", 3, true));
    EXPECT_TRUE(button("chart-chapter-jol-3")->isChecked());
    EXPECT_EQ(text("chart-sheet-count"), "2 / 3 chapters · 66%");

    // Held again, a read chapter turns plain and keeps an unread mark.
    QTest::mousePress(cell, Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(600));
    QTest::mouseRelease(cell, Qt::LeftButton);
    EXPECT_FALSE(cell->isChecked());
    EXPECT_EQ(profiles.profileData()->readingMarks().last().id(), "jol:1");
    EXPECT_FALSE(profiles.profileData()->readingMarks().last().read());

    ASSERT_TRUE(tap(window.get(), "chart-mark-all"));
    ASSERT_TRUE(waitUntil([&] { return text("chart-sheet-count") == "3 / 3 chapters · 100%"; }));
    EXPECT_TRUE(visible("chart-book-done-jol"));
    ASSERT_TRUE(waitUntil([&] { return button("chart-clear")->isEnabled(); }));
    EXPECT_FALSE(button("chart-mark-all")->isEnabled());
    EXPECT_FALSE(button("chart-read-next")->isEnabled());
    EXPECT_EQ(text("chart-section-old-percent"), "0%");  // 3 of 929
    Clock::setInstance(nullptr);

    // A tap on a chapter closes the sheet and opens the reader on this page's stack.
    ASSERT_TRUE(tap(window.get(), "chart-chapter-jol-2"));
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
    EXPECT_FALSE(chart->bookSheet());
    EXPECT_EQ(openedReader()->bookId(), "jol");
    EXPECT_EQ(openedReader()->chapterNumber(), 2);
}

TEST_F(ChartAndBookmarks, ReadNextOpensTheFirstUnreadChapter) {
    for (int n : {1, 2, 4}) test::await(profiles.setChapterRead("1jn", n, true));
    auto* chart = show(new ReadingChartScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return visible("chart-book-1jn"); }));
    EXPECT_EQ(text("chart-book-count-1jn"), "3 / 5 chapters · 60%");
    EXPECT_FALSE(visible("chart-book-done-1jn"));
    ASSERT_TRUE(tap(window.get(), "chart-book-1jn"));
    ASSERT_TRUE(tap(window.get(), "chart-read-next"));
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
    EXPECT_FALSE(chart->bookSheet());
    EXPECT_EQ(openedReader()->chapterNumber(), 3);
}

TEST_F(ChartAndBookmarks, TheSheetFollowsItsHandleAndClosesAtItsLowest) {
    auto* chart = show(new ReadingChartScreen(profiles, false), {900, 1000});
    ASSERT_TRUE(waitUntil([&] { return visible("chart-book-gen"); }));
    ASSERT_TRUE(tap(window.get(), "chart-book-gen"));
    QWidget* panel = chart->bookSheet()->panel();
    EXPECT_EQ(panel->height(), 700);
    QWidget* handle = findKey(window.get(), "chart-sheet-handle");
    // Up past the top stops at 0.95 (as far as the sheet lets its panel go), then down a little.
    drag(handle, {10, 5}, {10, -600});
    EXPECT_GE(panel->height(), 900);
    drag(handle, {10, 5}, {10, 305});
    EXPECT_NEAR(panel->height(), 650, 2);
    ASSERT_TRUE(chart->bookSheet());
    drag(handle, {10, 5}, {10, 900});
    EXPECT_FALSE(chart->bookSheet());
}

TEST_F(ChartAndBookmarks, AFailedIndexShowsTheErrorAndRetryLoadsIt) {
    bundle->refused = QStringLiteral("kjv");
    EXPECT_ANY_THROW(test::await(BibleService::instance().useTranslation(QStringLiteral("kjv"))));
    show(new ReadingChartScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return visible("chart-retry"); }));
    EXPECT_EQ(text("chart-error"), "The list of books could not be loaded.");
    EXPECT_FALSE(visible("chart-spinner"));
    EXPECT_FALSE(visible("chart-summary"));

    bundle->refused.clear();
    ASSERT_TRUE(tap(window.get(), "chart-retry"));
    ASSERT_TRUE(waitUntil([&] { return visible("chart-book-gen"); }));
    EXPECT_EQ(text("chart-summary-count"), "0 / 1189 chapters");
}

TEST_F(ChartAndBookmarks, BookmarksListNewestFirstAndAreDeletedByDragAndByKey) {
    auto add = [&](const QString& book, int chapter, const QString& verse) {
        test::await(profiles.addBookmark(VerseReference(book, chapter, verse)));
        return profiles.bookmarks().last().id();
    };
    const QString genesis = add("gen", 1, "1");
    const QString john = add("jhn", 3, "16");
    const QString range = add("jhn", 3, "16-17");
    show(new BookmarksScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return visible("bookmark-preview-" + john); }));
    EXPECT_TRUE(text("bookmark-preview-" + john).startsWith("For God so loved the world"));
    EXPECT_EQ(text("bookmark-title-" + john), "John 3:16");
    // A range the chapter does not hold as one label shows no preview.
    EXPECT_FALSE(visible("bookmark-preview-" + range));
    auto* list = findKey(window.get(), "bookmarks-list");
    const QList<QAbstractButton*> rows =
        list->findChildren<QAbstractButton*>(QRegularExpression("^bookmark-[0-9a-f-]+$"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_LT(rows[0]->mapTo(list, QPoint()).y(), rows[2]->mapTo(list, QPoint()).y());

    // A drag from the end towards the start deletes; a short one springs back.
    QAbstractButton* row = button("bookmark-" + genesis);
    const int w = row->width();
    drag(row, {w - 20, 20}, {w - 60, 20});
    QCoreApplication::processEvents();
    EXPECT_EQ(profiles.bookmarks().size(), 3);
    drag(row, {w - 20, 20}, {20, 20});
    ASSERT_TRUE(waitUntil([&] { return profiles.bookmarks().size() == 2; }));
    EXPECT_EQ(profiles.profileData()->deletedItems().last().itemId(), genesis);
    ASSERT_TRUE(waitUntil([&] { return !button("bookmark-" + genesis); }));

    // The Delete key on the focused row does the same.
    for (const QString& id : {john, range}) {
        QAbstractButton* focused = button("bookmark-" + id);
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Delete);
    }
    ASSERT_TRUE(waitUntil([&] { return profiles.bookmarks().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return visible("bookmarks-empty"); }));
}

TEST_F(ChartAndBookmarks, PreviewsFollowTheTranslation) {
    test::await(profiles.addBookmark(VerseReference("jhn", 3, "16")));
    const QString id = profiles.bookmarks().last().id();
    show(new BookmarksScreen(profiles, false));
    const QString preview = "bookmark-preview-" + id;
    ASSERT_TRUE(waitUntil([&] { return visible(preview); }));
    EXPECT_TRUE(text(preview).startsWith("For God so loved the world that He gave"));
    test::await(BibleService::instance().useTranslation(QStringLiteral("kjv")));
    ASSERT_TRUE(waitUntil([&] { return visible(preview) && text(preview).contains("only begotten Son"); }));
}

TEST_F(ChartAndBookmarks, ARowOpensTheReaderOnlyAtAPassageTheIndexHolds) {
    test::await(profiles.addBookmark(VerseReference("xyz", 2, "3")));
    const QString unknown = profiles.bookmarks().last().id();
    test::await(profiles.addBookmark(VerseReference("jhn", 22, "1")));
    const QString pastTheEnd = profiles.bookmarks().last().id();
    test::await(profiles.addBookmark(VerseReference("jhn", 3, "16")));
    const QString john = profiles.bookmarks().last().id();
    show(new BookmarksScreen(profiles, false));
    ASSERT_TRUE(waitUntil([&] { return visible("bookmark-" + unknown); }));
    EXPECT_EQ(text("bookmark-title-" + unknown), "xyz 2:3");

    for (const QString& id : {unknown, pastTheEnd}) {
        ASSERT_TRUE(tap(window.get(), "bookmark-" + id));
        QCoreApplication::processEvents();
        EXPECT_EQ(stack->depth(), 1) << id.toStdString();
        EXPECT_EQ(snack(), "This chapter could not be opened");
    }
    ASSERT_TRUE(tap(window.get(), "bookmark-" + john));
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
    EXPECT_EQ(openedReader()->bookId(), "jhn");
    EXPECT_EQ(openedReader()->chapterNumber(), 3);
}

TEST_F(ChartAndBookmarks, HighlightsAreGroupedByColourAndDeletedFromTheirGroup) {
    auto colour = [&](const QString& verse, HighlightColor color) {
        test::await(profiles.addUnderline(VerseReference("jhn", 1, verse), color));
        return profiles.underlines().last().id();
    };
    const QString green1 = colour("1", HighlightColor::green);
    const QString yellow = colour("2", HighlightColor::yellow);
    const QString green3 = colour("3", HighlightColor::green);
    auto* page = show(new BookmarksScreen(profiles, false));
    auto* tabs = findKey<QTabBar>(window.get(), "bookmark-tabs");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(page->currentTab(), 1);
    ASSERT_TRUE(waitUntil([&] { return visible("highlight-group-green"); }));
    EXPECT_EQ(button("highlight-group-green")->accessibleName(), "Green (2)");
    EXPECT_EQ(button("highlight-group-yellow")->accessibleName(), "Yellow (1)");
    EXPECT_LT(button("highlight-group-green")->y(), button("highlight-group-yellow")->y());
    // Collapsed at start.
    EXPECT_FALSE(visible("highlight-" + green1));

    ASSERT_TRUE(tap(window.get(), "highlight-group-yellow"));
    ASSERT_TRUE(tap(window.get(), "highlight-delete-" + yellow));
    ASSERT_TRUE(waitUntil([&] { return !button("highlight-group-yellow"); }));
    EXPECT_EQ(profiles.underlines().size(), 2);

    // An open group stays open across the rebuild; its row opens the reader at the chapter.
    ASSERT_TRUE(tap(window.get(), "highlight-group-green"));
    ASSERT_TRUE(tap(window.get(), "highlight-delete-" + green3));
    ASSERT_TRUE(waitUntil([&] { return profiles.underlines().size() == 1 && visible("highlight-" + green1); }));
    ASSERT_TRUE(tap(window.get(), "highlight-" + green1));
    ASSERT_TRUE(waitUntil([&] { return openedReader() != nullptr; }));
    EXPECT_EQ(openedReader()->chapterNumber(), 1);
    stack->popToFirst();

    test::await(profiles.removeUnderline(VerseReference("jhn", 1, "1")));
    ASSERT_TRUE(waitUntil([&] { return visible("highlights-empty"); }));
}

}  // namespace
