// The app shell driven by its automation keys: start-up, first run, profiles, tabs, drawer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QCoroTimer>

#include "app_platform.h"
#include "l10n/app_copy.h"
#include "l10n/languages.h"
#include "platform/cloud_error.h"
#include "platform/file_asset_bundle.h"
#include "platform/http_transport.h"
#include "platform/keyring.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "platform/rest_cloud_core.h"
#include "screens/bible_books_screen.h"
#include "screens/home_screen.h"
#include "screens/reader_screen.h"
#include "services/app_settings.h"
#include "services/auth_service.h"
#include "services/bible_service.h"
#include "services/daily_verse.h"
#include "services/firebase_options.h"
#include "services/profile_service.h"
#include "services/usage_ping.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "velorin_app.h"
#include "widgets/app_drawer.h"
#include "widgets/elided_text.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

using namespace velorin;
using Kind = VelorinApp::ScreenKind;

namespace {

using test::TestAssets;

class AppShell : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_shared<platform::MemoryPreferenceStore>();
        registry = std::make_unique<platform::PluginRegistry>();
        registry->registerPlugin(platform::PluginKind::Preferences, prefs);
        registry->setAssetBundle(bundle);
        setPlatformRegistry(registry.get());
        // The text service is process-wide: start each test from an English text, so that the
        // Mongolian index is read again when a test needs it.
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
    }
    void TearDown() override {
        delete app;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
    }

    // Stored settings of a finished first run, with one profile named `name` active.
    void seedReady(const QString& translation = QStringLiteral("qtz")) {
        prefs->setBool(QStringLiteral("uiLanguage.chosen"), true);
        prefs->setString(QStringLiteral("uiLanguage"), QStringLiteral("en"));
        prefs->setBool(QStringLiteral("welcome.seen"), true);
        // The one-time daily-verse question would otherwise take the keys from the shell.
        prefs->setBool(QStringLiteral("verseNotifications.asked"), true);
        prefs->setString(QStringLiteral("bibleTranslation"), translation);
    }

    void start(QSize size = {1280, 800}) {
        app = new VelorinApp(false);
        app->resize(size);
        app->show();
    }

    bool waitFor(Kind kind) {
        return QTest::qWaitFor([&] { return app->screenKind() == kind; }, 5000);
    }

    template <typename T = QWidget>
    T* find(const QString& key) {
        for (T* w : app->findChildren<T*>(key))
            if (w->isVisible()) return w;
        return app->findChild<T*>(key);
    }

    bool click(const QString& key) {
        auto* button = find<QAbstractButton>(key);
        if (!button) {
            ADD_FAILURE() << "no button " << key.toStdString();
            return false;
        }
        button->click();
        return true;
    }

    template <typename T = QDialog>
    T* dialog(const QString& key) {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = app->findChild<T*>(key)) != nullptr; }, 2000);
        return found;
    }

    HomeScreen* home() { return app->homeScreen(); }

    // Creates a profile and, when asked, makes it the active one.
    void addProfile(const QString& name, bool select = true) {
        test::await([](ProfileService* profiles, QString name, bool select) -> QCoro::Task<> {
            const UserProfile profile = co_await profiles->createProfile(name);
            if (select) co_await profiles->selectProfile(profile.id());
        }(&app->profiles(), name, select));
    }
    // A ready profile reading John 3 in a 1280x800 window; nullptr (with a failure) when the
    // reader did not open.
    ReaderScreen* openJohn3() {
        seedReady();
        start({1280, 800});
        if (!waitFor(Kind::profiles)) return nullptr;
        test::await([](ProfileService* profiles) -> QCoro::Task<> {
            const UserProfile profile = co_await profiles->createProfile(QStringLiteral("Keys"));
            co_await profiles->selectProfile(profile.id());
            co_await profiles->updateReadingPosition(ReadingPosition(QStringLiteral("jhn"), 3));
        }(&app->profiles()));
        if (!waitFor(Kind::home)) return nullptr;
        PageStack* bible = home()->_navigatorOf(HomeTab::bible);
        if (!QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000)) return nullptr;
        return qobject_cast<ReaderScreen*>(bible->top());
    }
    void settle() {
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The keys as a person's arrive: at the widget that holds the focus.
    static QString focusKey() {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static bool tabTo(const QString& key) {
        for (int i = 0; i < 300 && focusKey() != key; ++i) press(Qt::Key_Tab);
        return focusKey() == key;
    }

    std::unique_ptr<platform::PluginRegistry> registry;
    std::shared_ptr<platform::MemoryPreferenceStore> prefs;
    std::shared_ptr<TestAssets> bundle = std::make_shared<TestAssets>();
    VelorinApp* app = nullptr;
};

}  // namespace

TEST_F(AppShell, FirstRunInMongolianSkipsToTheBibleTabWithOneReader) {
    start();
    // The language step needs only the settings: it is the first page, before the texts are
    // loaded, and a choice made while they still load goes through.
    EXPECT_EQ(app->screenKind(), Kind::language);
    ASSERT_TRUE(click(QStringLiteral("choose-mongolian")));
    ASSERT_TRUE(waitFor(Kind::welcome));
    EXPECT_EQ(app->settings().bibleTranslation(), "qtz");
    auto* skip = find<QAbstractButton>(QStringLiteral("welcome-skip"));
    ASSERT_TRUE(skip);
    EXPECT_EQ(skip->text(), QStringLiteral("Дараа"));
    // A double click acts once.
    skip->click();
    skip->click();
    ASSERT_TRUE(waitFor(Kind::home));
    settle();
    ASSERT_EQ(app->profiles().profiles().size(), 1);
    EXPECT_EQ(app->profiles().activeProfile()->name(), QStringLiteral("Уншигч"));
    EXPECT_TRUE(app->settings().accountLinkPromptDismissed());
    EXPECT_EQ(home()->currentTab(), HomeTab::bible);
    EXPECT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("book-tile-gen")) != nullptr; }, 3000));
    // The whole frame speaks Mongolian now.
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("nav-bible"))->accessibleName(), QStringLiteral("Библи"));
}

// A keyring whose read answers only when the test lets it, as a keyring daemon that is still
// starting does.
// It looks every few milliseconds: awaiting QTimer::timeout through qCoro binds the signal's
// private argument to a null reference.
class HeldKeyring : public platform::Keyring {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        while (!_open) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
    void open() { _open = true; }

private:
    bool _open = false;
};

// Every request fails as it does offline.
class OfflineTransport : public platform::HttpTransport {
public:
    QCoro::Task<platform::HttpResponse> send(platform::HttpRequest request, std::chrono::milliseconds) override {
        paths << request.url.path();
        throw platform::CloudError(QStringLiteral("network-request-failed"), "offline");
        co_return platform::HttpResponse{};
    }
    QStringList paths;
};

TEST_F(AppShell, TheFirstScreenDoesNotWaitForTheKeyringAndTheSignInFollowsIt) {
    auto keyring = std::make_shared<HeldKeyring>();
    auto transport = std::make_shared<OfflineTransport>();
    registry->registerPlugin(platform::PluginKind::CloudCore,
                             std::make_shared<platform::RestCloudCore>(transport, keyring));
    initializeDefaultCloudApp();
    UsagePing::instance().setTransport(transport);
    seedReady();
    app = new VelorinApp(true);
    app->show();
    ASSERT_TRUE(waitFor(Kind::profiles));
    // The cloud is known to be there before the stored session is: the page offers linking.
    EXPECT_TRUE(find(QStringLiteral("accountLinkGuide")));
    EXPECT_FALSE(app->auth().currentUser());
    // No sign-in before the stored session has been looked for.
    QTest::qWait(20);
    EXPECT_TRUE(transport->paths.filter(QStringLiteral("signUp")).isEmpty());
    keyring->open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !transport->paths.filter(QStringLiteral("signUp")).isEmpty(); }, 3000));
    EXPECT_EQ(app->screenKind(), Kind::profiles);
    UsagePing::instance().setTransport(nullptr);
    UsagePing::instance().setEndpoint(UsageEndpoint{});
}

TEST_F(AppShell, FirstRunInEnglishThroughTheProfilePage) {
    start();
    ASSERT_TRUE(waitFor(Kind::language));
    click(QStringLiteral("choose-english"));
    ASSERT_TRUE(waitFor(Kind::welcome));
    EXPECT_EQ(app->settings().bibleTranslation(), "bsb");
    EXPECT_EQ(BibleService::instance().translationId(), "bsb");
    click(QStringLiteral("welcome-create-profile"));
    ASSERT_TRUE(waitFor(Kind::profiles));
    EXPECT_TRUE(app->profiles().profiles().isEmpty());
    EXPECT_TRUE(find(QStringLiteral("profiles-empty")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("profile-footer"))->text(),
              QStringLiteral("You can connect an account later. Notes on this phone stay here."));
    click(QStringLiteral("profile-create"));
    auto* name = find<QLineEdit>(QStringLiteral("profile-name-field"));
    ASSERT_TRUE(name);
    auto* submit = find<QAbstractButton>(QStringLiteral("profile-create-submit"));
    name->setText(QStringLiteral("   "));
    EXPECT_FALSE(submit->isEnabled());
    name->setText(QStringLiteral("  anna "));
    click(QStringLiteral("profile-color-2"));
    submit->click();
    submit->click();
    ASSERT_TRUE(waitFor(Kind::home));
    ASSERT_EQ(app->profiles().profiles().size(), 1);
    EXPECT_EQ(app->profiles().activeProfile()->name(), "anna");
    EXPECT_EQ(app->profiles().activeProfile()->avatarColor(), QStringLiteral("#FF9800"));
    auto* genesis = [&] {
        QWidget* w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = find(QStringLiteral("book-tile-gen"))) != nullptr; }, 3000);
        return w;
    }();
    ASSERT_TRUE(genesis);
    EXPECT_EQ(genesis->accessibleName(), "Genesis");
}

TEST_F(AppShell, AFailedStartShowsTheErrorAndRetryRunsEveryStepAgain) {
    seedReady();
    bundle->refused = QStringLiteral("index.json");
    start();
    ASSERT_TRUE(waitFor(Kind::error));
    EXPECT_EQ(find<QLabel>(QStringLiteral("error-title"))->text(), "Could not start");
    // A sentence for people; the asset's own error text goes to the log only.
    EXPECT_EQ(find<QLabel>(QStringLiteral("error-text"))->text(),
              "Velorin could not read its Bible text files. Try again; if this keeps happening, reinstall Velorin.");
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("error-retry"))->text(), "Try again");
    bundle->refused.clear();
    click(QStringLiteral("error-retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->screenKind() != Kind::error; }, 2000));
    ASSERT_TRUE(waitFor(Kind::profiles));
}

TEST_F(AppShell, ALanguageChoiceWhoseTranslationFailsKeepsTheSavedOne) {
    prefs->setString(QStringLiteral("bibleTranslation"), QStringLiteral("bsb"));
    bundle->refused = QStringLiteral("index.json");
    start();
    ASSERT_TRUE(waitFor(Kind::language));
    click(QStringLiteral("choose-mongolian"));
    ASSERT_TRUE(waitFor(Kind::error));
    EXPECT_EQ(prefs->getString(QStringLiteral("bibleTranslation")), QStringLiteral("bsb"));
    EXPECT_FALSE(app->settings().uiLanguageChosen());
    bundle->refused.clear();
    click(QStringLiteral("error-retry"));
    // The next start still works and asks again.
    ASSERT_TRUE(waitFor(Kind::language));
}

TEST_F(AppShell, TabsKeepTheirStacksAndBackFollowsTheRule) {
    seedReady();
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("Ann"), false);
    click(QStringLiteral("profile-card-") + app->profiles().profiles().front().id());
    ASSERT_TRUE(waitFor(Kind::home));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("book-tile-jhn")) != nullptr; }, 3000));
    // The New Testament tab, then John, then chapter 3 from the picker.
    find<QAbstractButton>(QStringLiteral("book-tile-jhn"))->click();
    ASSERT_TRUE(click(QStringLiteral("chapter-button-3")));
    PageStack* bible = home()->_navigatorOf(HomeTab::bible);
    ASSERT_EQ(bible->depth(), 2);
    EXPECT_EQ(bible->top()->objectName(), "reader-screen");
    click(QStringLiteral("nav-notes"));
    EXPECT_EQ(home()->currentTab(), HomeTab::notes);
    click(QStringLiteral("nav-bible"));
    EXPECT_EQ(bible->depth(), 2);  // the reader is still there
    click(QStringLiteral("nav-bible"));
    EXPECT_EQ(bible->depth(), 1);  // choosing the current tab again pops to its first page
    click(QStringLiteral("nav-bookmarks"));
    app->back();
    EXPECT_EQ(home()->currentTab(), HomeTab::bible);
    app->back();  // nothing leaves the shell
    EXPECT_EQ(app->screenKind(), Kind::home);
    EXPECT_EQ(app->rootStack()->depth(), 1);
}

TEST_F(AppShell, RailAndBottomBarAtTheBreakpoints) {
    seedReady();
    start({599, 800});
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("B"));
    ASSERT_TRUE(waitFor(Kind::home));
    settle();
    auto visible = [&](const QString& key) {
        QWidget* w = find(key);
        return w && w->isVisible();
    };
    struct Case { QSize size; bool bar; bool rail; bool compact; bool menuButton; };
    const Case cases[] = {
        {{599, 800}, true, false, false, true},
        {{600, 800}, false, true, false, false},
        {{1280, 479}, false, false, true, false},
        {{1280, 480}, false, true, false, false},
    };
    for (const Case& c : cases) {
        app->resize(c.size);
        settle();
        EXPECT_EQ(visible(QStringLiteral("app-bottom-nav")), c.bar) << c.size.width() << "x" << c.size.height();
        bool rail = false, compact = false;
        for (QWidget* w : app->findChildren<QWidget*>(QStringLiteral("app-nav-rail")))
            if (w->isVisible()) (w->width() == 64 ? compact : rail) = true;
        EXPECT_EQ(rail, c.rail) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(compact, c.compact) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(visible(QStringLiteral("app-menu-button")), c.menuButton) << c.size.width();
    }
}

TEST_F(AppShell, DrawerSwitchesThemeAndTextSizeAndClosesWithoutLeavingTheShell) {
    seedReady();
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("C"));
    ASSERT_TRUE(waitFor(Kind::home));
    click(QStringLiteral("rail-menu-button"));
    ASSERT_TRUE(home()->drawer()->isOpen());
    click(QStringLiteral("drawer-theme-dark"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentTheme().brightness == Brightness::dark; }, 2000));
    EXPECT_EQ(app->settings().themeMode(), ThemeMode::dark);
    click(QStringLiteral("textScaleUp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TextScaleService::of(home())->scale() > 1.0; }, 2000));
    EXPECT_EQ(app->profiles().profileData()->fontSize(), 20);
    EXPECT_NEAR(TextScaleService::of(home())->scale(), 20.0 / 18, 1e-9);
    app->back();
    EXPECT_FALSE(home()->drawer()->isOpen());
    EXPECT_EQ(app->screenKind(), Kind::home);
    EXPECT_EQ(app->rootStack()->depth(), 1);
    // Copyright covers the shell on the root stack; back returns to the shell.
    click(QStringLiteral("rail-menu-button"));
    click(QStringLiteral("drawer-copyright"));
    ASSERT_EQ(app->rootStack()->depth(), 2);
    EXPECT_EQ(app->rootStack()->top()->objectName(), "menu-page");
    EXPECT_FALSE(home()->drawer()->isOpen());
    EXPECT_TRUE(app->rootStack()->top()->findChild<QWidget*>(QStringLiteral("copyright-contact-email")));
    app->back();
    EXPECT_EQ(app->rootStack()->depth(), 1);
    test::await(app->settings().setThemeMode(ThemeMode::light));
}

TEST_F(AppShell, DrawerLanguageAndTranslationDialogs) {
    seedReady(QStringLiteral("bsb"));
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("D"));
    ASSERT_TRUE(waitFor(Kind::home));
    click(QStringLiteral("rail-menu-button"));
    click(QStringLiteral("drawer-language"));
    QDialog* languages = dialog(QStringLiteral("drawer-language-dialog"));
    ASSERT_TRUE(languages);
    EXPECT_TRUE(languages->findChild<QWidget*>(QStringLiteral("drawer-language-mn")));
    EXPECT_FALSE(languages->findChild<QWidget*>(QStringLiteral("drawer-language-ko")));  // not an administrator
    languages->findChild<QAbstractButton*>(QStringLiteral("drawer-language-mn"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_language() == UiLanguage::mn; }, 2000));
    settle();
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("nav-notes"))->accessibleName(), QStringLiteral("Тэмдэглэл"));

    // A translation that cannot be loaded is reported and the working one stays saved.
    bundle->refused = QStringLiteral("index.json");
    click(QStringLiteral("drawer-translation"));
    QDialog* translations = dialog(QStringLiteral("drawer-translation-dialog"));
    ASSERT_TRUE(translations);
    translations->findChild<QAbstractButton*>(QStringLiteral("drawer-translation-qtz"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SnackBar::current(app) != nullptr; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return BibleService::instance().translationId() == "bsb" && BibleService::instance().index(); }, 3000));
    EXPECT_EQ(prefs->getString(QStringLiteral("bibleTranslation")), QStringLiteral("bsb"));
    bundle->refused.clear();
    settle();
    click(QStringLiteral("drawer-translation"));
    translations = dialog(QStringLiteral("drawer-translation-dialog"));
    ASSERT_TRUE(translations);
    translations->findChild<QAbstractButton*>(QStringLiteral("drawer-translation-web"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return BibleService::instance().translationId() == "web"; }, 3000));
    // The books tab follows the text service at once.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* gen = find(QStringLiteral("book-tile-gen"));
        return gen && gen->accessibleName() == "Genesis";
    }, 3000));
}

TEST_F(AppShell, SwitchingProfileReturnsToTheProfilePage) {
    seedReady();
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("E"));
    ASSERT_TRUE(waitFor(Kind::home));
    QPointer<HomeScreen> first = home();
    click(QStringLiteral("rail-menu-button"));
    click(QStringLiteral("drawer-account"));
    EXPECT_EQ(home()->currentTab(), HomeTab::myPage);
    EXPECT_FALSE(home()->drawer()->isOpen());
    click(QStringLiteral("switch-profile"));
    ASSERT_TRUE(waitFor(Kind::profiles));
    click(QStringLiteral("profile-card-") + app->profiles().profiles().front().id());
    ASSERT_TRUE(waitFor(Kind::home));
    settle();
    EXPECT_TRUE(first.isNull());  // a new shell, on the Bible tab
    EXPECT_EQ(home()->currentTab(), HomeTab::bible);
}

TEST_F(AppShell, AVerseFromOutsideOpensInItsOwnTranslation) {
    seedReady();
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("F"));
    ASSERT_TRUE(waitFor(Kind::home));
    click(QStringLiteral("nav-notes"));
    verseOpenBus().open(*DailyVerse::fromPayload(QStringLiteral("bsb|jhn|3|16")));
    PageStack* bible = home()->_navigatorOf(HomeTab::bible);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000));
    EXPECT_EQ(home()->currentTab(), HomeTab::bible);
    EXPECT_EQ(app->settings().bibleTranslation(), "bsb");
    EXPECT_EQ(BibleService::instance().translationId(), "bsb");
    auto* reader = qobject_cast<ReaderScreen*>(bible->top());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->bookId(), "jhn");
    EXPECT_EQ(reader->chapterNumber(), 3);
    EXPECT_EQ(reader->openTranslations(), QStringList{"bsb"});
    EXPECT_FALSE(verseOpenBus().pending());
}

TEST_F(AppShell, AVerseFromOutsideComesInFrontOfAPageOverTheShell) {
    seedReady("bsb");
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("F2"));
    ASSERT_TRUE(waitFor(Kind::home));
    settle();
    // The daily-verse page, opened from the menu, covers the shell.
    home()->drawer()->open();
    settle();
    ASSERT_TRUE(click(QStringLiteral("drawer-daily-verse")));
    PageStack* root = app->rootStack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->depth() == 2; }, 3000));
    verseOpenBus().open(*DailyVerse::fromPayload(QStringLiteral("bsb|psa|23|1")));
    PageStack* bible = home()->_navigatorOf(HomeTab::bible);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000));
    EXPECT_EQ(root->depth(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bible->top()->isVisible(); }, 3000));
    EXPECT_EQ(qobject_cast<ReaderScreen*>(bible->top())->bookId(), "psa");
}

TEST_F(AppShell, TextScaleFollowsTheProfileAndKoreanNeedsTheAdministrator) {
    seedReady();
    prefs->setString(QStringLiteral("uiLanguage"), QStringLiteral("ko"));
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    EXPECT_EQ(app->_language(), UiLanguage::en);
    EXPECT_EQ(TextScaleService::of(app->rootStack())->scale(), 1.0);
    addProfile(QStringLiteral("G"));
    test::await(app->profiles().updateFontSize(28));
    ASSERT_TRUE(waitFor(Kind::home));
    settle();
    EXPECT_NEAR(TextScaleService::of(home())->scale(), 28.0 / 18, 1e-9);
}

TEST_F(AppShell, TheBibleTabResumesOnceAndItsBannerReadsThePositionWhenShown) {
    seedReady();
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    test::await([](ProfileService* profiles) -> QCoro::Task<> {
        const UserProfile profile = co_await profiles->createProfile(QStringLiteral("H"));
        co_await profiles->selectProfile(profile.id());
        co_await profiles->updateReadingPosition(ReadingPosition(QStringLiteral("jhn"), 3));
    }(&app->profiles()));
    ASSERT_TRUE(waitFor(Kind::home));
    PageStack* bible = home()->_navigatorOf(HomeTab::bible);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000));
    const QString john = BibleService::instance().getBookById(QStringLiteral("jhn"))->shortName;
    auto* title = bible->top()->findChild<QLabel*>(QStringLiteral("reader-passage-title"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text() == john + " 3"; }, 3000)) << title->text().toStdString();
    app->back();
    settle();
    ASSERT_EQ(bible->depth(), 1);
    auto* banner = find<QAbstractButton>(QStringLiteral("continue-reading"));
    ASSERT_TRUE(banner && banner->isVisible());
    EXPECT_TRUE(banner->findChildren<QLabel*>().last()->text().endsWith(john + " 3"));
    // The reader saves positions without telling anyone; the banner looks again when shown.
    click(QStringLiteral("nav-notes"));
    test::await(app->profiles().updateReadingPosition(ReadingPosition(QStringLiteral("jhn"), 5)));
    click(QStringLiteral("nav-bible"));
    settle();
    EXPECT_TRUE(banner->findChildren<QLabel*>().last()->text().endsWith(john + " 5"));
    EXPECT_EQ(bible->depth(), 1);  // no second automatic resume
    banner->click();
    EXPECT_EQ(bible->depth(), 2);
}

// The reading text size reaches every page: the Bible tab's title, tabs, banner and copyright
// line, the reading chart and the copyright page, at start and after a live change. At the
// largest size the banner's two lines do not overlap.
TEST_F(AppShell, TheTextSizeReachesEveryPageAtStartAndLive) {
    seedReady("bsb");
    start({480, 800});
    ASSERT_TRUE(waitFor(Kind::profiles));
    test::await([](ProfileService* profiles) -> QCoro::Task<> {
        const UserProfile profile = co_await profiles->createProfile(QStringLiteral("S"));
        co_await profiles->selectProfile(profile.id());
        co_await profiles->updateFontSize(28);
        co_await profiles->updateReadingPosition(ReadingPosition(QStringLiteral("jhn"), 3));
    }(&app->profiles()));
    ASSERT_TRUE(waitFor(Kind::home));
    PageStack* bible = home()->_navigatorOf(HomeTab::bible);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000));
    app->back();
    settle();
    const auto px = [](QWidget* w) { return w ? w->font().pixelSize() : -1; };
    QWidget* books = bible->top();
    // The chart tab is built when first opened.
    home()->_select(HomeTab::readingChart);
    settle();
    QWidget* chart = home()->_navigatorOf(HomeTab::readingChart)->top();
    home()->_select(HomeTab::bible);
    settle();
    // Base sizes, in the order looked at: title, tabs, banner lines, copyright line, chart title.
    const auto sizes = [&] {
        auto* banner = books->findChild<QAbstractButton*>(QStringLiteral("continue-reading"));
        const QList<QLabel*> lines = banner->findChildren<QLabel*>();
        return QList<int>{px(books->findChild<QLabel*>(QStringLiteral("app-bar-title"))),
                          px(books->findChild<QWidget*>(QStringLiteral("testament-tabs"))),
                          px(lines.value(lines.size() - 2)),
                          px(lines.value(lines.size() - 1)),
                          px(books->findChild<QLabel*>(QStringLiteral("translation-copyright"))),
                          px(chart->findChild<QLabel*>(QStringLiteral("app-bar-title")))};
    };
    EXPECT_EQ(sizes(), (QList<int>{28, 22, 22, 19, 17, 28}));
    auto* banner = find<QAbstractButton>(QStringLiteral("continue-reading"));
    ASSERT_TRUE(banner && banner->isVisible());
    const QList<QLabel*> lines = banner->findChildren<QLabel*>();
    QLabel* upper = lines.value(lines.size() - 2);
    QLabel* lower = lines.value(lines.size() - 1);
    EXPECT_LE(upper->geometry().bottom(), lower->geometry().top());
    EXPECT_GE(lower->height(), lower->sizeHint().height());
    EXPECT_LE(lower->geometry().bottom(), banner->height());

    // The copyright page, opened from the menu.
    home()->drawer()->open();
    settle();
    ASSERT_TRUE(click(QStringLiteral("drawer-copyright")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->rootStack()->depth() == 2; }, 3000));
    settle();
    EXPECT_EQ(px(app->rootStack()->top()->findChild<QLabel*>(QStringLiteral("copyright-english"))), 22);
    app->back();
    settle();
    // The daily-verse page: its add button is as large as its grown text.
    home()->drawer()->open();
    settle();
    ASSERT_TRUE(click(QStringLiteral("drawer-daily-verse")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->rootStack()->depth() == 2; }, 3000));
    settle();
    auto* add = app->rootStack()->top()->findChild<QAbstractButton*>(QStringLiteral("verse-add"));
    ASSERT_TRUE(add);
    for (QLabel* text : add->findChildren<QLabel*>())
        EXPECT_GE(text->width(), text->sizeHint().width()) << qPrintable(text->text());
    app->back();
    settle();

    test::await(app->profiles().updateFontSize(18));
    settle();
    EXPECT_EQ(sizes(), (QList<int>{18, 14, 14, 12, 11, 18}));
}

// The drawer header keeps a long name to two lines with an ellipsis, and a long name without
// spaces (an e-mail address) never widens the drawer past its controls.
TEST_F(AppShell, DrawerHeaderElidesLongNamesAndKeepsItsControlsReachable) {
    seedReady();
    struct Case {
        const char* name;
        QSize window;
        const char* language = "en";
        int textSize = 18;
    };
    const Case cases[] = {
        {"Batbayar Dorjsuren Enkhtuvshin Ganbold Munkh-Erdene Otgonbayar Tsetsegmaa Uuganbayar", {1280, 800}},
        {"averyveryverylongemailaddressforsomeone.reading@exampledomain-with-a-long-name.org", {1280, 800}},
        {"averyveryverylongemailaddressforsomeone.reading@exampledomain-with-a-long-name.org", {480, 800}},
        // Mongolian texts are longer; at large text sizes nothing may be cut off either.
        {"Батбаяр Доржсүрэн Энхтүвшин Ганболд Мөнх-Эрдэнэ Отгонбаяр Цэцэгмаа", {480, 800}, "mn", 22},
        {"Батбаяр Доржсүрэн Энхтүвшин Ганболд Мөнх-Эрдэнэ Отгонбаяр Цэцэгмаа", {1280, 800}, "mn", 28},
        {"averyveryverylongemailaddressforsomeone.reading@exampledomain-with-a-long-name.org", {480, 800}, "mn", 28},
        {"Batbayar Dorjsuren Enkhtuvshin Ganbold Munkh-Erdene Otgonbayar Tsetsegmaa Uuganbayar", {1280, 800}, "en", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.window.width());
        SCOPED_TRACE(c.textSize);
        delete app;
        app = nullptr;
        settle();
        prefs = std::make_shared<platform::MemoryPreferenceStore>();
        registry = std::make_unique<platform::PluginRegistry>();
        registry->registerPlugin(platform::PluginKind::Preferences, prefs);
        registry->setAssetBundle(bundle);
        setPlatformRegistry(registry.get());
        seedReady();
        prefs->setString(QStringLiteral("uiLanguage"), QString::fromLatin1(c.language));
        start(c.window);
        ASSERT_TRUE(waitFor(Kind::profiles));
        addProfile(QString::fromUtf8(c.name));
        test::await(app->profiles().updateFontSize(c.textSize));
        ASSERT_TRUE(waitFor(Kind::home));
        settle();
        home()->_openMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return home()->drawer()->isOpen(); }, 2000));
        settle();
        auto* who = find<ElidedText>(QStringLiteral("drawer-profile"));
        ASSERT_TRUE(who);
        const QStringList lines = who->shownLines();
        EXPECT_EQ(lines.size(), 2) << qPrintable(lines.join('|'));
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << qPrintable(lines.join('|'));
        QWidget* drawer = find(QStringLiteral("app-drawer"));
        EXPECT_LE(who->mapTo(drawer, QPoint(who->width(), 0)).x(), drawer->width());
        // The account's state below the name wraps instead of being cut, however large the text.
        auto* state = find<QLabel>(QStringLiteral("drawer-account-state"));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->text(), AppCopy(*uiLanguageFromName(QString::fromLatin1(c.language))).unlinked());
        EXPECT_GE(state->height(), state->heightForWidth(state->width()));
        EXPECT_LE(state->mapTo(drawer, QPoint(state->width(), 0)).x(), drawer->width());
        for (const QString& word : state->text().split(QLatin1Char(' ')))
            EXPECT_LE(state->fontMetrics().horizontalAdvance(word), state->width()) << qPrintable(word);
        // The rows' own controls stay inside the drawer, where a person can press them.
        for (const char* key : {"textScaleDown", "textScaleUp", "drawer-theme-system", "drawer-theme-dark"}) {
            QWidget* control = find(QString::fromLatin1(key));
            ASSERT_TRUE(control) << key;
            EXPECT_LE(control->mapTo(drawer, QPoint(control->width(), 0)).x(), drawer->width()) << key;
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << key;
        }
        // Titles are not cut: each row's title label is as wide as it needs or wraps.
        for (auto* title : drawer->findChildren<QLabel*>()) {
            if (!title->isVisible() || title->wordWrap() || title->text().isEmpty()) continue;
            EXPECT_LE(title->mapTo(drawer, QPoint(title->width(), 0)).x(), drawer->width())
                << qPrintable(title->text());
        }
        // A person scrolls the drawer to what they want to press.
        auto* scroll = drawer->findChild<QScrollArea*>();
        const auto reach = [&](const QString& key) {
            // The drawer rebuilds after a change of text size.
            settle();
            EXPECT_TRUE(QTest::qWaitFor([&] { return find(key) && find(key)->isVisible(); }, 2000)) << qPrintable(key);
            // The rebuilt rows are laid out before the person looks for one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            scroll->ensureWidgetVisible(find(key));
            settle();
            return test::tap(app, key);
        };
        EXPECT_TRUE(reach(c.textSize < 28 ? QStringLiteral("textScaleUp") : QStringLiteral("textScaleDown")));
        EXPECT_TRUE(reach(QStringLiteral("drawer-theme-dark")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentTheme().brightness == Brightness::dark; }, 2000));
        test::await(app->settings().setThemeMode(ThemeMode::light));
    }
}

// Esc keeps closing the drawer after one of its dialogs was used or dismissed.
TEST_F(AppShell, EscClosesTheDrawerAfterItsDialogs) {
    seedReady(QStringLiteral("bsb"));
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("G"));
    ASSERT_TRUE(waitFor(Kind::home));
    app->activateWindow();
    const auto pressEsc = [&] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app->window();
        QTest::keyClick(target, Qt::Key_Escape);
    };
    for (const char* row : {"drawer-language", "drawer-translation"}) {
        for (bool choose : {true, false}) {
            SCOPED_TRACE(row);
            SCOPED_TRACE(choose);
            ASSERT_TRUE(test::tap(app, QStringLiteral("rail-menu-button")));
            ASSERT_TRUE(home()->drawer()->isOpen());
            ASSERT_TRUE(test::tap(app, QString::fromLatin1(row)));
            QDialog* open = dialog(QString::fromLatin1(row) + QStringLiteral("-dialog"));
            ASSERT_TRUE(open);
            if (choose) {
                open->findChildren<QAbstractButton*>().front()->click();
            } else {
                QTest::keyClick(open, Qt::Key_Escape);
            }
            settle();
            ASSERT_TRUE(home()->drawer()->isOpen());
            pressEsc();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !home()->drawer()->isOpen(); }, 1000));
            settle();
        }
    }
}

// A press on a blank part of the drawer (beside a section heading, below the last entry) leaves
// it open; the scrim closes it.
TEST_F(AppShell, OnlyTheScrimClosesTheDrawerNotItsBlankParts) {
    seedReady();
    start({480, 800});
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("D"));
    ASSERT_TRUE(waitFor(Kind::home));
    ASSERT_TRUE(test::tap(app, QStringLiteral("app-menu-button")));
    DrawerOverlay* drawer = home()->drawer();
    ASSERT_TRUE(drawer->isOpen());
    QLabel* display = nullptr;
    for (QLabel* label : drawer->panel()->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QLatin1String("Display")) display = label;
    ASSERT_TRUE(display);
    const QPoint besideHeading(display->width() - 8, display->height() / 2);
    QTest::mouseClick(display, Qt::LeftButton, {}, besideHeading);
    settle();
    EXPECT_TRUE(drawer->isOpen());
    QWidget* header = find(QStringLiteral("drawer-header"));
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 4, header->height() - 4));
    settle();
    EXPECT_TRUE(drawer->isOpen());
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(drawer->width() - 20, drawer->height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !drawer->isOpen(); }, 1000));
}

// A live theme switch reaches what is already built: the banner and its book icon, the drawer
// header, the rail's divider, a sheet and its handle; the profile menu's Delete is red.
TEST_F(AppShell, ShellLooksFollowALiveThemeSwitch) {
    seedReady();
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    test::await([](ProfileService* profiles) -> QCoro::Task<> {
        const UserProfile profile = co_await profiles->createProfile(QStringLiteral("I"));
        co_await profiles->selectProfile(profile.id());
        co_await profiles->updateReadingPosition(ReadingPosition(QStringLiteral("jhn"), 3));
    }(&app->profiles()));
    ASSERT_TRUE(waitFor(Kind::home));
    PageStack* bible = home()->_navigatorOf(HomeTab::bible);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bible->depth() == 2; }, 3000));
    app->back();
    settle();
    auto* content = new QLabel(QStringLiteral("sheet"));
    Sheet* sheet = Sheet::open(home(), content, QStringLiteral("look-sheet"));
    settle();
    const auto pixel = [&](QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at).rgb(); };

    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        test::await(app->settings().setThemeMode(brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light));
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentTheme().brightness == brightness; }, 2000));
        settle();
        const ThemeData& theme = currentTheme();
        auto* banner = find(QStringLiteral("continue-reading"));
        ASSERT_TRUE(banner);
        EXPECT_EQ(pixel(banner, {banner->width() - 8, banner->height() / 2}), theme.colors.primary.rgb());
        for (QLabel* label : banner->findChildren<QLabel*>())
            EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), theme.colors.onPrimary.rgb())
                << qPrintable(label->text());
        QWidget* divider = find(QStringLiteral("rail-divider"));
        ASSERT_TRUE(divider && divider->isVisible());
        EXPECT_EQ(divider->width(), 1);
        EXPECT_EQ(pixel(divider, {0, divider->height() / 2}), theme.divider.rgb());
        QWidget* handle = sheet->findChild<QWidget*>(QStringLiteral("sheet-handle"));
        ASSERT_TRUE(handle && handle->isVisible());
        EXPECT_EQ(pixel(sheet->panel(), {4, sheet->panel()->height() / 2}), theme.pageBackground.rgb());
        EXPECT_EQ(pixel(handle, {handle->width() / 2, 6}), theme.colors.outline.rgb());
    }
    sheet->dismiss();
    home()->_openMenu();
    settle();
    QWidget* header = find(QStringLiteral("drawer-header"));
    EXPECT_EQ(pixel(header, {header->width() - 4, 4}), currentTheme().colors.primaryContainer.rgb());

    // The profile page: Delete in red, and the colours in one row unless the window is narrow.
    test::await(app->profiles().logout());
    ASSERT_TRUE(waitFor(Kind::profiles));
    settle();
    auto* deleteButton = app->findChild<QPushButton*>(QStringLiteral("profile-menu-delete"));
    ASSERT_TRUE(deleteButton);
    EXPECT_EQ(deleteButton->palette().color(QPalette::ButtonText).rgb(), currentTheme().colors.error.rgb());
    test::await(app->settings().setThemeMode(ThemeMode::light));
    find<QAbstractButton>(QStringLiteral("profile-create"))->click();
    for (int width : {1280, 480}) {
        app->resize(width, 800);
        settle();
        QSet<int> rows;
        for (int i = 0; i < 8; ++i) rows << find(QStringLiteral("profile-color-%1").arg(i))->y();
        EXPECT_EQ(rows.size(), width == 1280 ? 1 : 2) << width;
    }
}

// A full or read-only disk: "Mark all read" that cannot be saved leaves the sheet showing what
// is stored (so the next long press does what the screen shows), and one sentence says so.
TEST_F(AppShell, AMarkThatCannotBeSavedIsUndoneOnScreenAndSaidInOneSentence) {
    seedReady(QStringLiteral("bsb"));
    start();
    ASSERT_TRUE(waitFor(Kind::profiles));
    addProfile(QStringLiteral("E"));
    ASSERT_TRUE(waitFor(Kind::home));
    home()->_select(HomeTab::readingChart);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* row = find(QStringLiteral("chart-book-exo"));
            return row && row->isVisible();
        },
        5000));
    ASSERT_TRUE(test::tap(app, QStringLiteral("chart-book-exo")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QAbstractButton>(QStringLiteral("chart-mark-all")); }, 5000));

    prefs->setFailWrites(true);
    ASSERT_TRUE(click(QStringLiteral("chart-mark-all")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return SnackBar::current(app) != nullptr; }, 5000));
    EXPECT_EQ(SnackBar::current(app)->text(), QStringLiteral("The change could not be saved. Please try again."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QAbstractButton>(QStringLiteral("chart-mark-all"))->isEnabled(); }));
    for (int n = 1; n <= 40; ++n) {
        EXPECT_FALSE(app->profiles().isChapterRead(QStringLiteral("exo"), n));
        EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("chart-chapter-exo-%1").arg(n))->isChecked()) << n;
    }
}

namespace {

// How many pixels of two grabs of one control differ clearly.
int changedPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            changed +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 90;
        }
    return changed;
}

}  // namespace

// Tab reaches every control of the rail and of the reader's bars, and each shows that it holds
// the focus, in both looks: a grab of it with the focus differs from one without.
TEST_F(AppShell, TabReachesTheRailAndTheReaderBarsAndShowsTheFocus) {
    ReaderScreen* reader = openJohn3();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->isLoading(); }, 5000));
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app));
    const QStringList keys = {QStringLiteral("rail-menu-button"),    QStringLiteral("nav-notes"),
                              QStringLiteral("nav-bible"),           QStringLiteral("nav-bookmarks"),
                              QStringLiteral("nav-readingChart"),    QStringLiteral("nav-myPage"),
                              QStringLiteral("reader-panel-toggle"), QStringLiteral("translation-accordion"),
                              QStringLiteral("reader-passage"),      QStringLiteral("reader-home"),
                              QStringLiteral("reader-open-note"),    QStringLiteral("reader-menu"),
                              QStringLiteral("bible-prev-chapter"),  QStringLiteral("textScaleDown"),
                              QStringLiteral("textScaleUp"),         QStringLiteral("bible-next-chapter")};
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        test::await(app->settings().setThemeMode(brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light));
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentTheme().brightness == brightness; }, 2000));
        settle();
        // Once round the whole Tab cycle from the reader's page, back to the page itself.
        QWidget* page = reader->findChild<QWidget*>(QStringLiteral("reader-keys"));
        page->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(page->hasFocus());
        QList<QPointer<QWidget>> stops;
        QList<QImage> withFocus;
        QStringList order;
        for (int i = 0; i < 300; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || stops.contains(now)) break;
            stops << now;
            withFocus << now->grab().toImage();
            if (keys.contains(now->objectName())) order << now->objectName();
            if (now == page) break;
        }
        ASSERT_TRUE(stops.contains(page));
        // In the order they are seen, from the rail on.
        const qsizetype railStart = order.indexOf(keys.first());
        EXPECT_EQ(order.mid(railStart) + order.mid(0, railStart), keys);
        // Every stop shows that it holds the keys; the page itself too, when Tab brought them.
        page->clearFocus();
        settle();
        for (qsizetype i = 0; i < stops.size(); ++i) {
            ASSERT_TRUE(stops[i]);
            EXPECT_GE(changedPixels(withFocus[i], stops[i]->grab().toImage()), 20)
                << stops[i]->objectName().toStdString() << " " << stops[i]->metaObject()->className();
        }
    }
    // A mouse press leaves the focus (and the arrow keys) with the page.
    ASSERT_TRUE(test::tap(app, QStringLiteral("reader-passage")));
    settle();
    EXPECT_TRUE(reader->findChild<QWidget*>(QStringLiteral("reader-keys"))->hasFocus());
    test::await(app->settings().setThemeMode(ThemeMode::light));
}

// The passage panel's grid and book list are one Tab stop each, in which the arrows move a
// current cell and Return presses it; its back button and the sheet's close button are stops of
// their own.
TEST_F(AppShell, TheKeysChooseAPassageInThePanelAndCloseTheSheet) {
    ReaderScreen* reader = openJohn3();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->isLoading() && find(QStringLiteral("panel-chapter-3")); }, 5000));
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app));
    const auto marked = [&] {
        QStringList keys;
        for (QAbstractButton* cell : app->findChildren<QAbstractButton*>())
            if (cell->property("keyCurrent").toBool() && cell->isVisible()) keys << cell->objectName();
        return keys;
    };

    reader->findChild<QWidget*>(QStringLiteral("reader-keys"))->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(tabTo(QStringLiteral("panel-back-to-books")));
    EXPECT_TRUE(
        find(QStringLiteral("panel-back-to-books"))->findChild<QWidget*>(QStringLiteral("focus-ring"))->isVisible());
    // The grid is one stop: the next Tab marks the reading chapter, and the one after leaves it.
    press(Qt::Key_Tab);
    EXPECT_EQ(focusKey(), "panel-chapter-scroll");
    EXPECT_EQ(marked(), QStringList{"panel-chapter-3"});
    press(Qt::Key_Tab);
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_FALSE(find(QStringLiteral("panel-chapter-4"))->isAncestorOf(QApplication::focusWidget()));

    // Back with Space: the keys stay in the panel, on the reading book's row of the list.
    ASSERT_TRUE(tabTo(QStringLiteral("panel-back-to-books")));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("panel-book-step"))->isVisible(); }, 2000));
    EXPECT_EQ(focusKey(), "panel-book-list");
    EXPECT_EQ(marked(), QStringList{"panel-book-jhn"});
    for (int i = 0; i < 3; ++i) press(Qt::Key_Down);
    press(Qt::Key_Right);  // a list has no columns
    EXPECT_EQ(marked(), QStringList{"panel-book-1co"});
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("panel-chapter-grid-1co")); }, 2000));
    EXPECT_TRUE(find(QStringLiteral("panel-chapter-grid-1co"))->isVisible());
    // No cell of another book is current, so the keys start on its first chapter.
    EXPECT_EQ(focusKey(), "panel-chapter-scroll");
    EXPECT_EQ(marked(), QStringList{"panel-chapter-1"});
    press(Qt::Key_Left);  // stays at the edge
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(marked().size(), 1);
    auto* cell = find<QAbstractButton>(marked().first());
    const QWidget* third = find(QStringLiteral("panel-chapter-3"));
    EXPECT_EQ(cell->x(), third->x());
    EXPECT_GT(cell->y(), third->y());
    EXPECT_EQ(cell->objectName(), "panel-chapter-13");  // five cells to a row of the panel
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reader->bookId() == "1co" && reader->chapterNumber() == 13 && !reader->isLoading(); }, 5000));
    EXPECT_TRUE(reader->hasChapter());
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("panel-chapter-13"))->isChecked());

    // A narrower reader opens the sheet; Tab reaches its close button and Space closes it.
    app->resize(800, 800);
    settle();
    ASSERT_TRUE(test::tap(app, QStringLiteral("reader-passage")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("reader-passage-sheet")); }, 2000));
    ASSERT_TRUE(tabTo(QStringLiteral("reader-passage-sheet-close")));
    EXPECT_TRUE(QApplication::focusWidget()->findChild<QWidget*>(QStringLiteral("focus-ring"))->isVisible());
    press(Qt::Key_Space);
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find(QStringLiteral("reader-passage-sheet")); }, 2000));
    EXPECT_EQ(reader->bookId(), "1co");
}

// While a sheet or the drawer is open the keys stay in it: Tab and Shift+Tab go round its own
// controls, a control behind it that takes the focus (as the page does once a chapter loads)
// passes it straight back, so Space there does nothing, and Esc closes it and gives the focus
// back to the control that opened it.
TEST_F(AppShell, AnOpenSheetOrTheDrawerHoldsTheKeysUntilEscGivesThemBack) {
    ReaderScreen* reader = openJohn3();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->isLoading(); }, 5000));
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app));
    struct Case {
        const char* name;
        int width;
        const char* opener;
        Qt::Key key;
        const char* overlay;
    };
    const Case cases[] = {
        {"passage sheet", 800, "reader-passage", Qt::Key_Return, "reader-passage-sheet"},
        {"drawer", 1280, "rail-menu-button", Qt::Key_Space, "app-drawer"},
        {"colour sheet", 800, "verse-color", Qt::Key_Space, "verse-color-picker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->resize(c.width, 800);
        settle();
        reader->findChild<QWidget*>(QStringLiteral("reader-keys"))->setFocus(Qt::OtherFocusReason);
        if (QString::fromLatin1(c.opener) == "verse-color") {
            // A verse chosen with the keys brings up the bar with the colour action.
            ASSERT_TRUE(tabTo(QStringLiteral("bible-selection")));
            press(Qt::Key_Space);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->selected().isEmpty(); }, 2000));
        }
        ASSERT_TRUE(tabTo(QString::fromLatin1(c.opener)));
        press(c.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Overlay::topmostIn(app) != nullptr; }, 2000));
        Overlay* overlay = Overlay::topmostIn(app);
        ASSERT_TRUE(overlay->findChild<QWidget*>(QString::fromLatin1(c.overlay)) ||
                    overlay->objectName() == QLatin1String(c.overlay));
        const auto inside = [&] { return overlay->isAncestorOf(QApplication::focusWidget()); };
        EXPECT_TRUE(inside()) << focusKey().toStdString();

        // The chapter bar's Previous behind the scrim takes the focus, and Space follows.
        find(QStringLiteral("bible-prev-chapter"))->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(inside()) << focusKey().toStdString();
        press(Qt::Key_Space);
        settle();
        EXPECT_EQ(reader->chapterNumber(), 3);

        QSet<QWidget*> forward, backward;
        for (int i = 0; i < 40; ++i) {
            press(Qt::Key_Tab);
            ASSERT_TRUE(inside()) << "Tab left for " << focusKey().toStdString();
            forward << QApplication::focusWidget();
        }
        for (int i = 0; i < 40; ++i) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            ASSERT_TRUE(inside()) << "Shift+Tab left for " << focusKey().toStdString();
            backward << QApplication::focusWidget();
        }
        EXPECT_GT(forward.size(), 1);
        EXPECT_EQ(forward, backward);

        // The passage sheet steps back to its book list first.
        for (int i = 0; i < 3 && Overlay::topmostIn(app); ++i) press(Qt::Key_Escape);
        settle();
        EXPECT_FALSE(Overlay::topmostIn(app));
        EXPECT_EQ(focusKey(), c.opener);
        EXPECT_EQ(reader->chapterNumber(), 3);
        EXPECT_EQ(home()->_navigatorOf(HomeTab::bible)->top(), reader);
        reader->session().clearSelection();
        settle();
    }
}

// Esc with the translation panel open closes the panel, gives the keys back to its button and
// stays in the reader; the next Esc leaves the reader.
TEST_F(AppShell, EscClosesTheTranslationPanelBeforeItLeavesTheReader) {
    ReaderScreen* reader = openJohn3();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->isLoading(); }, 5000));
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app));
    PageStack* bible = home()->_navigatorOf(HomeTab::bible);
    reader->findChild<QWidget*>(QStringLiteral("reader-keys"))->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(tabTo(QStringLiteral("translation-accordion")));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("translation-panel")); }, 2000));
    ASSERT_TRUE(tabTo(QStringLiteral("translation-base-qtz")));

    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(find(QStringLiteral("translation-panel")) && find(QStringLiteral("translation-panel"))->isVisible());
    EXPECT_EQ(bible->top(), reader);
    EXPECT_EQ(focusKey(), "translation-accordion");
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bible->depth() == 1; }, 2000));
}
