// What a screen reader finds on each screen: every control it can focus has a name in the
// interface language (never an icon-font glyph), and a choice's segments are chosen by their
// accessible actions as by a click.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialog>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QMenu>
#include <functional>

#include "app_platform.h"
#include "l10n/app_copy.h"
#include "l10n/languages.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/home_screen.h"
#include "screens/reader_screen.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "velorin_app.h"
#include "widgets/app_drawer.h"
#include "widgets/app_nav.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

using namespace velorin;
using Kind = VelorinApp::ScreenKind;

namespace {

// An icon font puts its glyphs in the Unicode Private Use Area, U+E000 to U+F8FF, so one character
// in that range marks a name drawn as an icon; a name such as "Notes" has none and gives false.
bool hasGlyph(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff) return true;
    return false;
}

// Builds one line of the failure list: the object name when it is set, otherwise the class name,
// or "(item)" for an accessible item with no QObject behind it; the role is printed as the integer
// of its enum.
QString describe(QAccessibleInterface* item) {
    QObject* object = item->object();
    QString key = object && !object->objectName().isEmpty() ? object->objectName()
                  : object                                  ? QString::fromLatin1(object->metaObject()->className())
                                                            : QStringLiteral("(item)");
    return QStringLiteral("%1 role %2 named \"%3\"")
        .arg(key)
        .arg(static_cast<int>(item->role()))
        .arg(item->text(QAccessible::Name));
}

// The focusable items under `root` (as a screen reader walks the tree) that have no name or
// are named by an icon glyph.
void unnamed(QAccessibleInterface* item, QStringList& found, int depth = 0) {
    // A null interface ends that branch, and the depth cap of 40 bounds the recursion on a very
    // deep tree.
    if (!item || depth > 40) return;
    const QAccessible::State state = item->state();
    // Returning here also skips the children, so nothing inside a hidden window or page is
    // reported.
    if (state.invisible) return;
    // A scroll pane takes the focus only to scroll; what it holds carries the names.
    const bool pane = item->object() && item->object()->inherits("QScrollArea");
    // Disabled items are left out, so only controls a person can reach with the focus are checked.
    if (state.focusable && !state.disabled && !pane) {
        const QString name = item->text(QAccessible::Name);
        // The name is trimmed first, so a name of spaces counts as empty.
        if (name.trimmed().isEmpty() || hasGlyph(name)) found << describe(item);
    }
    // Children are walked whether or not the parent was reported or skipped as a scroll pane, so
    // what a scroll area holds is still checked.
    for (int i = 0; i < item->childCount(); ++i) unnamed(item->child(i), found, depth + 1);
}

// Every visible top-level window is walked, not only the app, so dialogs shown as windows of their
// own (rename, language) are checked too; an empty list means every focusable control has a name.
QStringList unnamedOnScreen() {
    QStringList found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) unnamed(QAccessible::queryAccessibleInterface(top), found);
    return found;
}

// Each case runs on a fresh preference store and plugin registry; the looped tests call TearDown
// and SetUp themselves between cases.
class AccessibleControls : public ::testing::Test {
public:
    // The registry is installed before the translation is loaded, because the service reads its
    // assets through it.
    void SetUp() override {
        prefs = std::make_shared<platform::MemoryPreferenceStore>();
        registry = std::make_unique<platform::PluginRegistry>();
        registry->registerPlugin(platform::PluginKind::Preferences, prefs);
        registry->setAssetBundle(bundle);
        setPlatformRegistry(registry.get());
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        // These preferences are written before any app is constructed, so the app reads a finished
        // first run in English and opens on the profile page.
        prefs->setBool(QStringLiteral("uiLanguage.chosen"), true);
        prefs->setString(QStringLiteral("uiLanguage"), QStringLiteral("en"));
        prefs->setBool(QStringLiteral("welcome.seen"), true);
        prefs->setBool(QStringLiteral("verseNotifications.asked"), true);
        prefs->setString(QStringLiteral("bibleTranslation"), QStringLiteral("bsb"));
    }
    // Open dialogs are rejected before the app is deleted, so none of them outlives it.
    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject();
        delete app;
        // Resetting to nullptr lets TearDown run again; the first case of a looped test calls it
        // on a fresh fixture, where deleting nullptr does nothing.
        app = nullptr;
        // Widgets the deleted app scheduled with deleteLater are destroyed now, before the next
        // case builds a new app.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
    }

    // The app at `size` with one profile reading John 3, on the profile page when `choose`.
    void start(QSize size, bool choose = false) {
        app = new VelorinApp(false);
        app->resize(size);
        app->show();
        // With the first run already finished in the preferences, the profile page is the first
        // screen.
        ASSERT_TRUE(waitFor(Kind::profiles));
        // The service and the flag are passed as arguments rather than captured, so they are
        // stored in the coroutine frame; test::await runs the task to its end.
        test::await([](ProfileService* profiles, bool choose) -> QCoro::Task<> {
            const UserProfile profile = co_await profiles->createProfile(QStringLiteral("Anna"));
            co_await profiles->selectProfile(profile.id());
            co_await profiles->updateReadingPosition(ReadingPosition(QStringLiteral("jhn"), 3));
            // Logging out after selecting leaves a profile with a reading position but returns to
            // the chooser, which is why only the other branch waits for home.
            if (choose) co_await profiles->logout();
        }(&app->profiles(), choose));
        if (!choose) {
            ASSERT_TRUE(waitFor(Kind::home));
        }
        settle();
    }
    bool waitFor(Kind kind) {
        // qWaitFor processes events while it polls, so the screen change can happen during the
        // wait; it gives up after 5 seconds.
        return QTest::qWaitFor([&] { return app->screenKind() == kind; }, 5000);
    }
    void settle() {
        // The short wait lets queued layout and paint events run; the deferred deletes then remove
        // replaced widgets before findChild looks for keys.
        QTest::qWait(30);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HomeScreen* home() { return app->homeScreen(); }
    bool onTab(HomeTab tab) {
        // The tab buttons are found by the key "nav-" plus the tab's name; false when there is no
        // such button.
        if (!test::tap(app, QStringLiteral("nav-") + homeTabName(tab))) return false;
        settle();
        return true;
    }
    // The reader at John 3 (resumed on the Bible tab), with verse 16 selected.
    bool readerWithSelection() {
        PageStack* bible = home()->_navigatorOf(HomeTab::bible);
        // The reader sits at depth 2 after the automatic resume; when the stack is back on the
        // book list, the banner is tapped to open it again.
        if (bible->depth() < 2 && !test::tap(app, QStringLiteral("continue-reading"))) return false;
        if (!QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000)) return false;
        // The chapter loads asynchronously, so verse 16 must exist before it can be tapped.
        if (!test::waitUntil([&] { return bool(test::findVerse(app, QStringLiteral("verse-16"))); })) return false;
        if (!test::tapVerse(app, QStringLiteral("verse-16"))) return false;
        settle();
        // The selection has taken effect once the verse-actions bar appears.
        return test::waitForKey(app, QStringLiteral("verse-actions")) != nullptr;
    }
    bool drawer() {
        // The menu is opened directly rather than through a button, so the same helper works at
        // every window width.
        home()->_openMenu();
        if (!QTest::qWaitFor([&] { return home()->drawer()->isOpen(); }, 2000)) return false;
        settle();
        return true;
    }
    bool drawerPage(const QString& key) {
        if (!drawer() || !test::tap(app, key)) return false;
        settle();
        // A page opened from the drawer counts as reached once a widget keyed "menu-page" exists.
        return QTest::qWaitFor([&] { return app->findChild<QWidget*>(QStringLiteral("menu-page")) != nullptr; }, 3000);
    }

    std::unique_ptr<platform::PluginRegistry> registry;
    std::shared_ptr<platform::MemoryPreferenceStore> prefs;
    // The asset bundle is created with the fixture and not replaced by SetUp, so every case of a
    // looped test uses the same one.
    std::shared_ptr<test::TestAssets> bundle = std::make_shared<test::TestAssets>();
    // Owned by the fixture and deleted in TearDown.
    VelorinApp* app = nullptr;
};

}  // namespace

TEST_F(AccessibleControls, EveryFocusableControlOfEachScreenHasANameThatIsNoGlyph) {
    // chooser starts the app on the profile page; reach drives the app to the screen and returns
    // false when a step fails, which stops the test through ASSERT_TRUE.
    struct Screen {
        const char* name;
        QSize window;
        bool chooser;
        std::function<bool(AccessibleControls&)> reach;
    };
    const Screen screens[] = {
        {"profile chooser", {480, 800}, true, [](AccessibleControls&) { return true; }},
        {"rename dialog", {480, 800}, true,
         [](AccessibleControls& t) {
             // Each profile card has a tool button keyed "profile-menu-" plus its id; the only
             // profile's menu holds the rename action keyed "edit".
             const auto menus = t.app->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^profile-menu-")));
             if (menus.isEmpty() || !menus.first()->menu()) return false;
             QToolButton* more = menus.first();
             more->menu()->findChild<QAction*>(QStringLiteral("edit"))->trigger();
             t.settle();
             return true;
         }},
        {"bible tab with its banner", {1280, 800}, false,
         [](AccessibleControls& t) {
             // The tab resumes the reader once; back on the book list the banner shows.
             PageStack* bible = t.home()->_navigatorOf(HomeTab::bible);
             // The tab first resumes into the reader at depth 2; only after going back from it
             // does the banner show.
             if (!QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000)) return false;
             t.app->back();
             t.settle();
             return test::waitForKey(t.app, QStringLiteral("continue-reading")) != nullptr;
         }},
        {"notes tab", {1280, 800}, false, [](AccessibleControls& t) { return t.onTab(HomeTab::notes); }},
        {"bookmarks tab", {480, 800}, false, [](AccessibleControls& t) { return t.onTab(HomeTab::bookmarks); }},
        {"reading chart tab", {1280, 800}, false, [](AccessibleControls& t) { return t.onTab(HomeTab::readingChart); }},
        {"my page", {1280, 800}, false,
         [](AccessibleControls& t) {
             return t.onTab(HomeTab::myPage) && test::waitForKey(t.app, QStringLiteral("theme-dark"));
         }},
        {"reader with a selection", {1280, 800}, false, [](AccessibleControls& t) { return t.readerWithSelection(); }},
        {"reader with a selection, narrow", {480, 800}, false,
         [](AccessibleControls& t) { return t.readerWithSelection(); }},
        {"colour sheet", {1280, 800}, false,
         [](AccessibleControls& t) {
             if (!t.readerWithSelection() || !test::tap(t.app, QStringLiteral("verse-color"))) return false;
             return test::waitForKey(t.app, QStringLiteral("verse-color-yellow")) != nullptr;
         }},
        {"note editor", {1280, 800}, false,
         [](AccessibleControls& t) {
             if (!t.onTab(HomeTab::notes) || !test::tap(t.app, QStringLiteral("notes-create"))) return false;
             return test::waitForKey(t.app, QStringLiteral("note-editor")) != nullptr;
         }},
        {"drawer", {480, 800}, false, [](AccessibleControls& t) { return t.drawer(); }},
        {"language dialog", {480, 800}, false,
         [](AccessibleControls& t) {
             if (!t.drawer() || !test::tap(t.app, QStringLiteral("drawer-language"))) return false;
             t.settle();
             return t.app->findChild<QDialog*>(QStringLiteral("drawer-language-dialog")) != nullptr;
         }},
        {"daily-verse settings", {480, 800}, false,
         [](AccessibleControls& t) {
             return t.drawerPage(QStringLiteral("drawer-daily-verse")) &&
                    test::waitForKey(t.app, QStringLiteral("verse-add"));
         }},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        TearDown();
        SetUp();
        // Every screen gets a new app, so no state is carried over from the previous case.
        start(screen.window, screen.chooser);
        ASSERT_TRUE(screen.reach(*this));
        // The list is joined and compared with "" so that a failure prints every unnamed item, one
        // per line.
        EXPECT_EQ(unnamedOnScreen().join(QLatin1Char('\n')).toStdString(), "");
    }
}

// A segment of a choice is a radio button to a screen reader; pressing or toggling it through
// its actions changes the setting, as a click does.
TEST_F(AccessibleControls, ASegmentsActionsChooseItsSetting) {
    start({480, 800});
    struct Case {
        const char* place;
        const char* segment;
        QString action;
        std::function<bool(VelorinApp*)> holds;
    };
    // The predicates read the stored settings, not the drawn segments, so they prove the setting
    // itself changed.
    const auto dark = [](VelorinApp* app) { return app->settings().themeMode() == ThemeMode::dark; };
    const auto light = [](VelorinApp* app) { return app->settings().themeMode() == ThemeMode::light; };
    const auto mongolian = [](VelorinApp* app) { return app->settings().uiLanguage() == UiLanguage::mn; };
    const auto english = [](VelorinApp* app) { return app->settings().uiLanguage() == UiLanguage::en; };
    // The cases alternate (dark then light, Mongolian then English), so each action makes a real
    // change and the last one leaves the app in light English.
    const Case cases[] = {
        {"drawer", "drawer-theme-dark", QAccessibleActionInterface::toggleAction(), dark},
        {"drawer", "drawer-theme-light", QAccessibleActionInterface::pressAction(), light},
        {"my page", "theme-dark", QAccessibleActionInterface::toggleAction(), dark},
        {"my page", "theme-light", QAccessibleActionInterface::pressAction(), light},
        {"my page", "language-1", QAccessibleActionInterface::toggleAction(), mongolian},
        {"my page", "language-0", QAccessibleActionInterface::pressAction(), english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        // The drawer stays open between the two drawer cases; a my-page case first closes it with
        // back, which closes the drawer rather than leaving the shell.
        if (QLatin1String(c.place) == QLatin1String("drawer")) {
            if (!home()->drawer()->isOpen()) {
                ASSERT_TRUE(drawer());
            }
        } else {
            if (home()->drawer()->isOpen()) app->back();
            settle();
            ASSERT_TRUE(onTab(HomeTab::myPage));
        }
        auto* segment = test::waitForKey<QAbstractButton>(app, QString::fromLatin1(c.segment));
        ASSERT_TRUE(segment);
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(segment);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->role(), QAccessible::RadioButton);
        // The accessible name must be the segment's visible text, not an icon or a key.
        EXPECT_EQ(item->text(QAccessible::Name), segment->text());
        QAccessibleActionInterface* actions = item->actionInterface();
        ASSERT_TRUE(actions);
        // On failure the message lists the action names the segment offers.
        ASSERT_TRUE(actions->actionNames().contains(c.action)) << qPrintable(actions->actionNames().join(','));
        actions->doAction(c.action);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.holds(app); }, 2000));
        settle();
        // The segment is looked up again after settling, because a change of language or theme may
        // rebuild the page's widgets.
        auto* after = test::waitForKey<QAbstractButton>(app, QString::fromLatin1(c.segment));
        ASSERT_TRUE(after);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(after)->state().checked);
    }
}

// Icon buttons are named by their tooltips, which follow a live language switch.
TEST_F(AccessibleControls, IconNamesFollowALanguageSwitch) {
    // The wide window shows the rail, so the rail's menu button and the reader's bars are all
    // present.
    start({1280, 800});
    PageStack* bible = home()->_navigatorOf(HomeTab::bible);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000));
    settle();
    // Mongolian comes first, so both passes are live switches and the test ends in English.
    for (UiLanguage language : {UiLanguage::mn, UiLanguage::en}) {
        SCOPED_TRACE(uiLanguageName(language).toStdString());
        test::await(app->settings().setLanguage(language, false));
        settle();
        // AppCopy built for the same language gives the expected names independently of the
        // widgets.
        const AppCopy copy(language);
        const std::pair<const char*, QString> expected[] = {
            {"reader-panel-toggle", copy.hideBookList()},
            {"reader-home", copy.home()},
            {"reader-open-note", copy.openNoteHere()},
            {"bible-next-chapter", copy.next()},
            {"reader-menu", copy.menu()},
            {"rail-menu-button", copy.menu()},
        };
        for (const auto& [key, name] : expected) {
            auto* control = test::findKey(app, QString::fromLatin1(key));
            ASSERT_TRUE(control) << key;
            // Polled, because the tooltips, and with them the names, are updated through events
            // after the switch.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name) == name; }, 2000))
                << key << ": " << qPrintable(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name));
        }
    }
}

// A name of 80 characters without a space (an address) wraps or is cut inside its own row: on
// the pages that show it no control is pushed out of a narrow window, at any text size.
TEST_F(AccessibleControls, ALongNameKeepsEveryControlInsideANarrowWindow) {
    const QString name = QStringLiteral("averyveryverylongnamewithoutanyspaceatall.reading@exampledomain-long-name.org.mn");
    // Asserting the length keeps the case at the 80 characters it describes.
    ASSERT_EQ(name.size(), 80);
    struct Case {
        const char* screen;
        const char* language;
        int textSize;
    };
    const Case cases[] = {
        {"chooser", "en", 14}, {"chooser", "mn", 28}, {"my page", "en", 14},
        {"my page", "mn", 28}, {"drawer", "en", 18}, {"drawer", "mn", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2, size %3").arg(c.screen, c.language).arg(c.textSize).toStdString());
        TearDown();
        SetUp();
        // The language is stored after SetUp and before the app is built, so the app starts in it;
        // start() is not used because the profile needs the long name and the text size.
        prefs->setString(QStringLiteral("uiLanguage"), QString::fromLatin1(c.language));
        app = new VelorinApp(false);
        app->resize(480, 800);
        app->show();
        ASSERT_TRUE(waitFor(Kind::profiles));
        const bool chooser = QLatin1String(c.screen) == QLatin1String("chooser");
        test::await([](ProfileService* profiles, QString name, double size, bool select) -> QCoro::Task<> {
            const UserProfile profile = co_await profiles->createProfile(name);
            co_await profiles->selectProfile(profile.id());
            co_await profiles->updateFontSize(size);
            // select is true for the my page and drawer cases, which need the shell; the chooser
            // case logs out again.
            if (!select) co_await profiles->logout();
        }(&app->profiles(), name, c.textSize, !chooser));
        if (chooser) {
            ASSERT_TRUE(waitFor(Kind::profiles));
        } else {
            ASSERT_TRUE(waitFor(Kind::home));
            settle();
            if (QLatin1String(c.screen) == QLatin1String("drawer")) {
                ASSERT_TRUE(drawer());
            } else {
                ASSERT_TRUE(onTab(HomeTab::myPage));
                ASSERT_TRUE(test::waitForKey(app, QStringLiteral("theme-dark")));
            }
        }
        settle();
        QStringList outside;
        for (QWidget* w : app->findChildren<QWidget*>()) {
            // Only visible widgets that can take the focus are checked; scroll areas are skipped,
            // while the widgets inside them are still checked.
            if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || qobject_cast<QAbstractScrollArea*>(w)) continue;
            const QRect r(w->mapTo(app, QPoint(0, 0)), w->size());
            // QRect::right() is left plus width minus one: in a 480-wide window, a control at x
            // 400 and 80 wide ends at 479 and fits, and one 81 wide ends at 480 and is reported.
            if (r.left() < 0 || r.right() >= app->width())
                outside << QStringLiteral("%1 at %2..%3").arg(w->objectName()).arg(r.left()).arg(r.right());
        }
        EXPECT_EQ(outside.join(QLatin1Char('\n')).toStdString(), "");
    }
}

// At the largest text the rail grows so that no word of a destination's label is cut.
TEST_F(AccessibleControls, TheRailsLabelsKeepTheirWordsWholeAtTheLargestText) {
    for (const char* language : {"en", "mn"}) {
        SCOPED_TRACE(language);
        TearDown();
        SetUp();
        prefs->setString(QStringLiteral("uiLanguage"), QString::fromLatin1(language));
        // The wide window is needed because the rail is the navigation under test.
        start({1280, 800});
        // 28 is the largest text size, as the test's name says.
        test::await(app->profiles().updateFontSize(28));
        settle();
        QWidget* rail = test::findKey(app, QStringLiteral("app-nav-rail"));
        ASSERT_TRUE(rail && rail->isVisible());
        const auto buttons = rail->findChildren<NavButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        const auto fits = [&](NavButton* button, const QString& word) {
            // A word fits when it is no wider than the narrower of button and rail less 8 pixels:
            // a 120-pixel button on a 112-pixel rail allows words up to 104 pixels.
            return QFontMetrics(button->font()).horizontalAdvance(word) <=
                   std::min(button->width(), rail->width()) - 8;
        };
        // The rail grows over a few passes of the event loop, later on a busy machine.
        (void)QTest::qWaitFor(
            [&] {
                for (NavButton* button : buttons)
                    for (const QString& word : button->toolTip().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        if (!fits(button, word)) return false;
                return true;
            },
            2000);
        for (NavButton* button : buttons) {
            const QString label = button->toolTip();
            const QFontMetrics metrics(button->font());
            for (const QString& word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                EXPECT_LE(metrics.horizontalAdvance(word), std::min(button->width(), rail->width()) - 8)
                    << qPrintable(word);
        }
    }
}
