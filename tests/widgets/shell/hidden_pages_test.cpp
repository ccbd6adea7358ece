// The shell with a profile of real size: tabs are built when first opened, and pages that cannot
// be seen (another tab, the reader over them, the closed drawer) do nothing on a change of the
// stores; they catch up when shown, and only when what they show changed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/home_screen.h"
#include "screens/profile_selection_screen.h"
#include "screens/reading_chart_screen.h"
#include "services/app_settings.h"
#include "services/auth_service.h"
#include "services/bible_service.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "services/reading_chart.h"
#include "services/verse_prefs.h"
#include "support/large_profile.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/returning_user_app.h"
#include "support/widget_support.h"
#include "velorin_app.h"
#include "widgets/app_copy_scope.h"
#include "widgets/elided_text.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

using namespace velorin;
using Kind = VelorinApp::ScreenKind;

namespace {

class HiddenPages : public test::ReturningUserApp {
protected:
    // Starts on a profile of `items` items that resumes at Psalm 119.
    void startWith(int items) {
        test::writeLargeProfile(*prefs, items);
        app = new VelorinApp(false);
        app->resize(1280, 800);
        app->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->screenKind() == Kind::home; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bible()->depth() == 2; }, 5000));
        settle();
    }

    HomeScreen* home() { return app->homeScreen(); }
    PageStack* bible() { return home()->_navigatorOf(HomeTab::bible); }
    ProfileService& profiles() { return app->profiles(); }

    template <typename T = QWidget>
    T* find(const QString& key) {
        for (T* w : app->findChildren<T*>(key))
            if (w->isVisible()) return w;
        return app->findChild<T*>(key);
    }
    void select(const QString& nav) { ASSERT_TRUE(test::tap(app, nav)); }
    void settle() {
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void rename(const QString& name) {
        UserProfile::Changes changes;
        changes.name = name;
        test::await(profiles().updateProfile(profiles().activeProfile()->copyWith(changes)));
        settle();
    }
    void bookmark(int verse) {
        test::await(profiles().addBookmark(VerseReference(QStringLiteral("gen"), 1, QString::number(verse))));
        settle();
    }

};

TEST_F(HiddenPages, OnlyTheBibleTabIsBuiltUntilAnotherTabIsOpened) {
    startWith(2000);
    const struct {
        HomeTab tab;
        const char* nav;
        const char* page;
    } tabs[] = {{HomeTab::notes, "nav-notes", "notes-screen"},
                {HomeTab::bookmarks, "nav-bookmarks", "bookmarks-page"},
                {HomeTab::readingChart, "nav-readingChart", "reading-chart"},
                {HomeTab::myPage, "nav-myPage", "tab-page-myPage"}};
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.nav);
        EXPECT_EQ(home()->_navigatorOf(t.tab), nullptr);
        EXPECT_EQ(app->findChild<QWidget*>(QString::fromLatin1(t.page)), nullptr);
    }
    // The drawer's rows wait for its first opening too.
    EXPECT_EQ(app->findChild<QWidget*>(QStringLiteral("drawer-account")), nullptr);
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.nav);
        select(QString::fromLatin1(t.nav));
        ASSERT_NE(home()->_navigatorOf(t.tab), nullptr);
        EXPECT_EQ(home()->_navigatorOf(t.tab)->first()->objectName(), QString::fromLatin1(t.page));
        EXPECT_TRUE(home()->_navigatorOf(t.tab)->first()->isVisible());
    }
    // Back to a built tab: the same page, not a new one.
    QWidget* chart = home()->_navigatorOf(HomeTab::readingChart)->first();
    select(QStringLiteral("nav-readingChart"));
    EXPECT_EQ(home()->_navigatorOf(HomeTab::readingChart)->first(), chart);
}

TEST_F(HiddenPages, MyPageRebuildsOnlyWhenShownAndOnlyForWhatItShows) {
    startWith(2000);
    select(QStringLiteral("nav-myPage"));
    QPointer<ElidedText> name = find<ElidedText>(QStringLiteral("my-profile-name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Large");

    // Shown: a new bookmark is nothing My page shows.
    bookmark(1);
    EXPECT_TRUE(name);

    // Hidden: neither a bookmark nor a new name touches it.
    select(QStringLiteral("nav-bible"));
    bookmark(2);
    rename(QStringLiteral("Ruth"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Large");

    // Shown again: the new name, at once.
    select(QStringLiteral("nav-myPage"));
    auto* shown = find<ElidedText>(QStringLiteral("my-profile-name"));
    ASSERT_TRUE(shown && shown->isVisible());
    EXPECT_EQ(shown->text(), "Ruth");
}

TEST_F(HiddenPages, TheChartCountsNothingWhileHiddenAndCatchesUpWhenShown) {
    startWith(2000);
    select(QStringLiteral("nav-readingChart"));
    auto* page = qobject_cast<ReadingChartScreen*>(home()->_navigatorOf(HomeTab::readingChart)->first());
    ASSERT_TRUE(page);
    int recounts = 0;
    QObject::connect(&page->chart(), &Observable::changed, [&] { ++recounts; });
    const int before = page->chart().progress().read;

    // A bookmark leaves the marks as they were: nothing to count.
    bookmark(3);
    EXPECT_EQ(recounts, 0);

    select(QStringLiteral("nav-notes"));
    test::await(profiles().setChapterRead(QStringLiteral("psa"), 1, true));
    test::await(profiles().setChapterRead(QStringLiteral("psa"), 2, true));
    settle();
    EXPECT_EQ(recounts, 0);
    EXPECT_EQ(page->chart().progress().read, before);

    select(QStringLiteral("nav-readingChart"));
    EXPECT_EQ(recounts, 1);
    EXPECT_EQ(page->chart().progress().read, before + 2);
    auto* count = find<QLabel>(QStringLiteral("chart-summary-count"));
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->text().startsWith(QString::number(before + 2) + " / ")) << count->text().toStdString();
}

TEST_F(HiddenPages, TheBookListsWaitBehindTheReaderAndTheClosedDrawerWaitsForItsOpening) {
    startWith(2000);
    // The resumed reader covers the book page: its lists are not even built yet.
    EXPECT_EQ(app->findChild<QWidget*>(QStringLiteral("book-tile-gen")), nullptr);
    test::await(BibleService::instance().useTranslation(QStringLiteral("kjv")));
    settle();
    EXPECT_EQ(app->findChild<QWidget*>(QStringLiteral("book-tile-gen")), nullptr);
    app->back();
    settle();
    ASSERT_EQ(bible()->depth(), 1);
    auto* genesis = find<QAbstractButton>(QStringLiteral("book-tile-gen"));
    ASSERT_TRUE(genesis && genesis->isVisible());
    EXPECT_EQ(genesis->accessibleName(), BibleService::instance().getBookById(QStringLiteral("gen"))->shortName);

    // The drawer, once opened and closed again, keeps its rows until it opens once more.
    ASSERT_TRUE(test::tap(app, QStringLiteral("rail-menu-button")));
    QPointer<QWidget> header = find(QStringLiteral("drawer-profile"));
    ASSERT_TRUE(header);
    home()->drawer()->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home()->drawer()->isOpen(); }, 2000));
    settle();
    bookmark(4);
    rename(QStringLiteral("Boaz"));
    EXPECT_TRUE(header);
    ASSERT_TRUE(test::tap(app, QStringLiteral("rail-menu-button")));
    auto* shown = find<ElidedText>(QStringLiteral("drawer-profile"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("Boaz"))) << shown->text().toStdString();
}

// The profile page is built by the root while the old profile's data is let go and the new one
// loaded: those notifications leave the cards alone; a rename rebuilds them.
TEST(ProfilePage, CardsAreRebuiltOnlyWhenTheProfilesChange) {
    auto prefs = std::make_shared<platform::MemoryPreferenceStore>();
    platform::PluginRegistry registry;
    registry.registerPlugin(platform::PluginKind::Preferences, prefs);
    setPlatformRegistry(&registry);
    test::writeLargeProfile(*prefs, 500);
    ProfileService profiles;
    test::await(profiles.initialize());
    AuthService auth(FirebaseConfig::notConfigured());
    FirestoreSyncService sync(profiles);
    QWidget window;
    new AppCopyScope(&window, AppCopy(UiLanguage::en));
    auto* page = new ProfileSelectionScreen(
        profiles, auth, sync, [] {}, &window);
    window.resize(480, 800);
    page->resize(window.size());
    window.show();
    const QString id = profiles.activeProfile()->id();
    QPointer<QWidget> card = page->findChild<QWidget*>(QStringLiteral("profile-card-") + id);
    ASSERT_TRUE(card);

    test::await(profiles.addBookmark(VerseReference(QStringLiteral("jhn"), 3, QStringLiteral("16"))));
    test::await(profiles.selectProfile(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card);

    UserProfile::Changes changes;
    changes.name = QStringLiteral("Naomi");
    test::await(profiles.updateProfile(profiles.activeProfile()->copyWith(changes)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card);
    auto* name = page->findChild<QWidget*>(QStringLiteral("profile-name-") + id);
    ASSERT_TRUE(name);
    delete page;
    setPlatformRegistry(nullptr);
}

}  // namespace
