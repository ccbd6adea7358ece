// The home shell driven by real mouse, touch, wheel and key input. Sideways swipes turn the pages
// of the Bible and bookmarks tab views with the tab bar following, a drag never counts as a tap,
// and a row moves only by its own swipe towards its start. Focus marks show only after the keys,
// a dialog gives the focus back to its opener, and a new look leaves My page where it was.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointingDevice>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <vector>

#include "screens/home_screen.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "support/returning_user_app.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "theme/app_theme.h"
#include "velorin_app.h"
#include "widgets/page_stack.h"
#include "widgets/swipe_list_view.h"

using namespace velorin;

namespace {

enum class Input { mouse, touch };

const char* inputName(Input input) { return input == Input::mouse ? "mouse" : "touch"; }

// The app at home with a profile that holds a bookmark, a highlight and a note.
class HomeWithRows : public test::ReturningUserApp {
protected:
    void SetUp() override {
        ReturningUserApp::SetUp();
        app = new VelorinApp(false);
        app->resize(1280, 800);
        app->show();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->screenKind() == VelorinApp::ScreenKind::profiles; }, 5000));
        test::await([](ProfileService* profiles) -> QCoro::Task<> {
            const UserProfile profile = co_await profiles->createProfile(QStringLiteral("Swipes"));
            co_await profiles->selectProfile(profile.id());
            co_await profiles->addBookmark(VerseReference(QStringLiteral("jhn"), 3, QStringLiteral("16")));
            co_await profiles->addUnderline(VerseReference(QStringLiteral("gen"), 1, QStringLiteral("1")),
                                            HighlightColor::yellow);
            co_await profiles->addNote(Note(QStringLiteral("Card"), QStringLiteral("Text")));
        }(&app->profiles()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->screenKind() == VelorinApp::ScreenKind::home; }, 5000));
        settle();
    }
    void settle() {
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void openTab(const QString& nav) {
        ASSERT_TRUE(test::tap(app, nav));
        settle();
    }
    PageStack* stackOf(HomeTab tab) { return app->homeScreen()->_navigatorOf(tab); }
    QTabBar* tabs(const QString& key) { return test::findKey<QTabBar>(app, key); }

    // A swipe over the window from one of its points to another, in steps, as a finger or a
    // mouse with its button held moves.
    void swipe(QPoint from, QPoint to) {
        constexpr int kSteps = 12;
        auto at = [&](int step) { return from + (to - from) * step / kSteps; };
        if (input == Input::mouse) {
            // Through the window, which finds the widget under the pointer and keeps the grab.
            QWindow* window = app->windowHandle();
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            for (int step = 1; step <= kSteps; ++step) QTest::mouseMove(window, at(step));
            QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        } else {
            QTest::touchEvent(app, touchScreen.get()).press(0, from, app);
            for (int step = 1; step <= kSteps; ++step) QTest::touchEvent(app, touchScreen.get()).move(0, at(step), app);
            QTest::touchEvent(app, touchScreen.get()).release(0, to, app);
        }
        settle();
    }
    // The centre of a widget or of a list row, in the window.
    QPoint centreOf(const QString& key) {
        if (const test::ViewRow row = test::findRow(app, key))
            return row.view->viewport()->mapTo(app, row.rect().center());
        QWidget* w = test::findKey(app, key);
        EXPECT_TRUE(w) << key.toStdString();
        return w ? w->mapTo(app, w->rect().center()) : QPoint();
    }

    const std::unique_ptr<QPointingDevice> touchScreen{QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen)};
    Input input = Input::mouse;
};

class SwipeGestures : public HomeWithRows, public ::testing::WithParamInterface<Input> {
protected:
    void SetUp() override {
        input = GetParam();
        HomeWithRows::SetUp();
    }
};

const QPoint kSideways(220, 0);

// On the Bible tab a sideways swipe over a book turns the testament page and opens no picker;
// a drag along the list opens nothing either, and a plain tap still does.
TEST_P(SwipeGestures, SideSwipesTurnTheTestamentsAndNeverOpenABook) {
    openTab(QStringLiteral("nav-bible"));
    QTabBar* testaments = tabs(QStringLiteral("testament-tabs"));
    PageStack* stack = stackOf(HomeTab::bible);
    ASSERT_TRUE(testaments && stack);
    ASSERT_EQ(stack->depth(), 1);
    const struct {
        const char* what;
        QString over;
        QPoint by;
        int expected;
    } steps[] = {
        {"towards the start, over Genesis", "book-tile-gen", -kSideways, 1},
        {"towards the start on the last page", "book-tile-mat", -kSideways, 1},
        {"towards the end, over Matthew", "book-tile-mat", kSideways, 0},
        {"towards the end on the first page", "book-tile-gen", kSideways, 0},
        {"down along the list", "book-tile-exo", QPoint(0, 60), 0},
        {"diagonally, mostly down", "book-tile-exo", QPoint(-40, 90), 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const QPoint from = centreOf(step.over);
        swipe(from, from + step.by);
        EXPECT_EQ(testaments->currentIndex(), step.expected);
        EXPECT_EQ(stack->depth(), 1) << "the drag opened a page";
    }
    ASSERT_TRUE(test::tap(app, QStringLiteral("book-tile-gen")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stack->depth() == 2; }, 2000));
}

// On the bookmarks tab a bookmark row swiped the wrong way stays and opens nothing, a swipe over
// empty space turns to the highlights, a highlight group turns back without folding open, and
// the row's own swipe towards the start still deletes.
TEST_P(SwipeGestures, BookmarkAndHighlightRowsTurnThePageOnlyTheWayTheyDoNotMove) {
    openTab(QStringLiteral("nav-bookmarks"));
    QTabBar* pages = tabs(QStringLiteral("bookmark-tabs"));
    PageStack* stack = stackOf(HomeTab::bookmarks);
    ASSERT_TRUE(pages && stack);
    const QString bookmark = QStringLiteral("bookmark-") + app->profiles().bookmarks().first().id();
    const test::ViewRow row = test::findRow(app, bookmark);
    ASSERT_TRUE(row);
    auto* bookmarks = static_cast<SwipeListView*>(row.view);

    const QPoint onRow = centreOf(bookmark);
    swipe(onRow, onRow + kSideways);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(stack->depth(), 1) << "the wrong-way swipe opened the reader";
    EXPECT_EQ(bookmarks->swipeOffset(row.index), 0);
    swipe(onRow, onRow + QPoint(0, 80));
    EXPECT_EQ(stack->depth(), 1) << "the drag along the list opened the reader";

    const QPoint empty = bookmarks->viewport()->mapTo(app, QPoint(bookmarks->viewport()->width() / 2 + 110,
                                                                  row.rect().bottom() + 120));
    swipe(empty, empty - kSideways);
    EXPECT_EQ(pages->currentIndex(), 1);

    const QString group = QStringLiteral("highlight-group-yellow");
    const test::ViewRow groupRow = test::findRow(app, group);
    ASSERT_TRUE(groupRow);
    const int rows = groupRow.view->model()->rowCount();
    for (QPoint by : {-kSideways, kSideways}) {
        const QPoint onGroup = centreOf(group);
        swipe(onGroup, onGroup + by);
        EXPECT_EQ(groupRow.view->model()->rowCount(), rows) << "the drag folded the group open";
        EXPECT_EQ(stack->depth(), 1);
    }
    EXPECT_EQ(pages->currentIndex(), 0);

    const test::WithAnimations animations;
    swipe(onRow + QPoint(200, 0), onRow - QPoint(400, 0));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->profiles().bookmarks().isEmpty(); }, 3000));
}

// A note card swiped the wrong way or dragged along the list stays where it is and opens no
// editor; its own swipe towards the start still asks before deleting.
TEST_P(SwipeGestures, ANoteCardOpensOnlyOnATap) {
    openTab(QStringLiteral("nav-notes"));
    PageStack* stack = stackOf(HomeTab::notes);
    const QString card = QStringLiteral("note-tile-") + app->profiles().notes().first().id();
    const test::ViewRow row = test::findRow(app, card);
    ASSERT_TRUE(row && stack);
    auto* list = static_cast<SwipeListView*>(row.view);
    const QPoint onCard = centreOf(card);
    for (QPoint by : {QPoint(400, 0), QPoint(0, 80)}) {
        swipe(onCard, onCard + by);
        EXPECT_EQ(stack->depth(), 1) << "the drag opened the editor";
        EXPECT_EQ(list->swipeOffset(row.index), 0);
    }
    swipe(onCard + QPoint(150, 0), onCard - QPoint(250, 0));
    EXPECT_GT(list->swipeOffset(row.index), 0);  // held aside while the question is open
    EXPECT_EQ(stack->depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SwipeGestures, ::testing::Values(Input::mouse, Input::touch),
                         [](const auto& info) { return std::string(inputName(info.param)); });

// A touchpad's sideways scroll turns the page, the tab bar following, once per gesture; a
// vertical scroll or one too short to count leaves the page.
TEST_F(HomeWithRows, ATouchpadsSidewaysScrollTurnsThePage) {
    openTab(QStringLiteral("nav-bookmarks"));
    QTabBar* pages = tabs(QStringLiteral("bookmark-tabs"));
    ASSERT_TRUE(pages);
    const QPoint at = centreOf(QStringLiteral("bookmark-") + app->profiles().bookmarks().first().id());
    auto scroll = [&](const std::vector<QPoint>& deltas) {
        int n = 0;
        for (QPoint delta : deltas) {
            const Qt::ScrollPhase phase = n == 0 ? Qt::ScrollBegin : Qt::ScrollUpdate;
            QWidget* under = app->childAt(at);
            const QPoint local = under->mapFrom(app, at);
            QWheelEvent event(local, under->mapToGlobal(local), delta / 2, delta, Qt::NoButton, Qt::NoModifier, phase,
                              false);
            QApplication::sendEvent(under, &event);
            ++n;
        }
        QWidget* under = app->childAt(at);
        const QPoint local = under->mapFrom(app, at);
        QWheelEvent end(local, under->mapToGlobal(local), {}, {}, Qt::NoButton, Qt::NoModifier, Qt::ScrollEnd, false);
        QApplication::sendEvent(under, &end);
    };
    const struct {
        const char* what;
        std::vector<QPoint> deltas;
        int expected;
    } gestures[] = {
        {"too short", {{-30, 0}, {-30, 0}}, 0},
        {"to the right", {{-40, 0}, {-40, 4}, {-60, 0}, {-80, 0}}, 1},
        {"back and forth in one gesture", {{200, 0}, {-200, 0}, {-200, 0}}, 0},
        {"mostly down", {{-20, -120}, {-20, -120}}, 0},
    };
    for (const auto& gesture : gestures) {
        SCOPED_TRACE(gesture.what);
        scroll(gesture.deltas);
        EXPECT_EQ(pages->currentIndex(), gesture.expected);
    }
}

// Whether the control that holds the focus shows its ring.
bool focusRingShown() {
    QWidget* focused = QApplication::focusWidget();
    auto* ring = focused ? focused->findChild<QWidget*>(QStringLiteral("focus-ring"), Qt::FindDirectChildrenOnly)
                         : nullptr;
    return ring && ring->isVisible();
}

// After clicks, and after a dialog answered with the mouse, no control shows a focus ring, and
// Tab brings it. A dialog opened and closed with the keys gives the focus back to the button
// that opened it, with its ring.
TEST_F(HomeWithRows, FocusRingsFollowTheKeysAndADialogGivesTheFocusBack) {
    openTab(QStringLiteral("nav-notes"));
    EXPECT_FALSE(focusRingShown());
    ASSERT_TRUE(test::tapRow(app, QStringLiteral("note-tile-") + app->profiles().notes().first().id()));
    auto* remove = test::findKey<QAbstractButton>(app, QStringLiteral("note-delete"));
    ASSERT_TRUE(remove && remove->isVisible());
    // The window manager gives the window back its activation once the dialog is gone; the
    // offscreen platform has none.
    auto reactivate = [&] {
        settle();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app));
    };
    auto dialog = [&] {
        QDialog* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (found = app->findChild<QDialog*>("note-delete-dialog")) && found->isVisible(); }, 2000));
        return found;
    };

    // The button takes no focus from a click: the focus goes back where it was.
    QWidget* before = QApplication::focusWidget();
    ASSERT_TRUE(before);
    ASSERT_TRUE(test::tap(remove));
    QDialog* question = dialog();
    ASSERT_TRUE(question);
    ASSERT_TRUE(test::tap(question, QStringLiteral("note-delete-dialog-cancel")));
    settle();
    reactivate();
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_FALSE(focusRingShown()) << "a ring after mouse use";
    for (int i = 0; i < 12 && QApplication::focusWidget() != remove; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), remove);
    EXPECT_TRUE(focusRingShown()) << "no ring after Tab";
    QTest::keyClick(app, Qt::Key_Backtab);
    EXPECT_NE(QApplication::focusWidget(), remove);
    EXPECT_TRUE(focusRingShown()) << "no ring after Backtab";
    QTest::keyClick(app, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), remove);
    EXPECT_TRUE(focusRingShown()) << "no ring after Tab";

    QTest::keyClick(remove, Qt::Key_Space);
    question = dialog();
    ASSERT_TRUE(question);
    QTest::keyClick(question, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->focusWidget() == remove; }, 2000));
    reactivate();
    EXPECT_TRUE(focusRingShown()) << "no ring after the keys closed the dialog";
    EXPECT_EQ(app->profiles().notes().size(), 1);
}

// A click on a brightness segment repaints in the other look and leaves My page scrolled where
// it was, the segment still under the pointer.
TEST_F(HomeWithRows, ANewLookKeepsMyPageAndTheSegmentUnderThePointer) {
    app->resize(1280, 600);
    openTab(QStringLiteral("nav-myPage"));
    auto* scroll = test::findKey<QScrollArea>(app, QStringLiteral("my-page-scroll"));
    ASSERT_TRUE(scroll);
    // The page is whole and no longer growing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::findKey(app, QStringLiteral("license-card")) != nullptr; }, 5000));
    for (int same = 0, height = -1; same < 3;) {
        settle();
        const int now = scroll->widget()->height();
        same = now == height ? same + 1 : 0;
        height = now;
    }
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page must scroll for this test";
    QWidget* dark = test::findKey(app, QStringLiteral("theme-dark"));
    ASSERT_TRUE(dark);
    scroll->ensureWidgetVisible(dark, 0, 200);
    settle();
    const int offset = scroll->verticalScrollBar()->value();
    ASSERT_GT(offset, 0);
    for (const char* key : {"theme-dark", "theme-light", "theme-dark"}) {
        SCOPED_TRACE(key);
        QWidget* segment = test::findKey(app, QString::fromLatin1(key));
        ASSERT_TRUE(segment);
        const QPoint at = segment->mapTo(app, segment->rect().center());
        QTest::mouseClick(app->windowHandle(), Qt::LeftButton, {}, at);
        const Brightness wanted = QByteArray(key) == "theme-dark" ? Brightness::dark : Brightness::light;
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentTheme().brightness == wanted; }, 2000));
        for (int i = 0; i < 5; ++i) settle();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), offset);
        QWidget* now = test::findKey(app, QString::fromLatin1(key));
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->rect().contains(now->mapFrom(app, at))) << "the segment moved from under the pointer";
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(now)->isChecked());
        // Once the frame is shown, the look is the root's alone again.
        for (QWidget* w : app->findChildren<QWidget*>())
            EXPECT_FALSE(w->styleSheet().contains(QStringLiteral("QTabBar::tab"))) << qPrintable(w->objectName());
    }
    test::await(app->settings().setThemeMode(ThemeMode::light));
}

}  // namespace
