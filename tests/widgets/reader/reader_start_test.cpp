// The reader as the shell opens it at start: the automatic resume, a verse handed in from
// outside, and stored positions the book does not have.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QTest>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/home_screen.h"
#include "screens/launch_prompts.h"
#include "screens/reader_screen.h"
#include "services/bible_service.h"
#include "services/daily_verse.h"
#include "services/profile_service.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "velorin_app.h"
#include "widgets/page_stack.h"

using namespace velorin;

namespace {

class ReaderStart : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_shared<platform::MemoryPreferenceStore>();
        registry.registerPlugin(platform::PluginKind::Preferences, prefs);
        registry.setAssetBundle(bundle);
        setPlatformRegistry(&registry);
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        prefs->setBool(QStringLiteral("uiLanguage.chosen"), true);
        prefs->setString(QStringLiteral("uiLanguage"), QStringLiteral("en"));
        prefs->setBool(QStringLiteral("welcome.seen"), true);
        prefs->setString(QStringLiteral("bibleTranslation"), QStringLiteral("qtz"));
        // The one-time daily-verse question was answered on an earlier start; it would take the
        // keys from the reader.
        prefs->setBool(QStringLiteral("verseNotifications.asked"), true);
    }
    void TearDown() override {
        delete app;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        (void)verseOpenBus().take();
        LaunchPrompts::setUpdateStep({});
        setPlatformRegistry(nullptr);
    }

    // Starts the app with one profile whose saved place is that chapter (none: no place).
    void start(std::optional<ReadingPosition> position) {
        app = new VelorinApp(false);
        app->resize(1280, 800);
        app->show();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app));
        ASSERT_TRUE(test::waitUntil([&] { return app->screenKind() == VelorinApp::ScreenKind::profiles; }));
        test::await([](ProfileService* profiles, std::optional<ReadingPosition> position) -> QCoro::Task<> {
            const UserProfile profile = co_await profiles->createProfile(QStringLiteral("R"));
            co_await profiles->selectProfile(profile.id());
            if (position) co_await profiles->updateReadingPosition(*position);
        }(&app->profiles(), std::move(position)));
        ASSERT_TRUE(test::waitUntil([&] { return app->screenKind() == VelorinApp::ScreenKind::home; }));
    }
    PageStack* bibleStack() { return app->homeScreen()->_navigatorOf(HomeTab::bible); }
    // The reader on top of the Bible tab once it shows its chapter (or its failure).
    ReaderScreen* shownReader() {
        ReaderScreen* reader = nullptr;
        test::waitUntil([&] {
            reader = qobject_cast<ReaderScreen*>(bibleStack()->top());
            return reader && !reader->isLoading() && reader->isVisible();
        });
        QTest::qWait(50);  // anything still queued (a second reader) would arrive now
        return reader;
    }
    std::optional<ReadingPosition> saved() {
        const auto& data = app->profiles().profileData();
        return data ? data->lastPosition() : std::nullopt;
    }

    platform::PluginRegistry registry;
    std::shared_ptr<platform::MemoryPreferenceStore> prefs;
    std::shared_ptr<test::TestAssets> bundle = std::make_shared<test::TestAssets>();
    VelorinApp* app = nullptr;
};

}  // namespace

TEST_F(ReaderStart, TheResumedReaderTakesTheArrowKeysAtOnce) {
    start(ReadingPosition(QStringLiteral("jhn"), 3));
    ReaderScreen* reader = shownReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(bibleStack()->depth(), 2);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName(), "reader-keys");
    QTest::keyClick(focus, Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return reader->chapterNumber() == 4 && !reader->isLoading(); }));
}

TEST_F(ReaderStart, AVerseFromOutsideInAnotherTranslationOpensOneReader) {
    verseOpenBus().open(*DailyVerse::fromPayload(QStringLiteral("kjv|jhn|3|16")));
    start(ReadingPosition(QStringLiteral("jhn"), 1));
    ReaderScreen* reader = shownReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->openTranslations(), QStringList{"kjv"});
    EXPECT_EQ(bibleStack()->depth(), 2);
    EXPECT_EQ(QApplication::focusWidget(), reader->findChild<QWidget*>(QStringLiteral("reader-keys")));
}

// The verse of the notification that started the program waits while the update dialog and the
// daily-verse question ask: no reader opens under them, neither the verse's nor the resumed
// place's. Once both are answered the verse opens, as the one reader.
TEST_F(ReaderStart, TheVerseThatStartedTheProgramOpensAfterTheLaunchPrompts) {
    prefs->remove(QStringLiteral("verseNotifications.asked"));
    QPointer<QDialog> update;
    LaunchPrompts::setUpdateStep([&update](UiLanguage, QWidget* home) -> QCoro::Task<> {
        update = new QDialog(home);
        update->setObjectName(QStringLiteral("update-dialog"));
        update->open();
        co_await qCoro(update.data(), &QDialog::finished);
        update->deleteLater();
    });
    verseOpenBus().restartLaunch();
    verseOpenBus().openAfterLaunchPrompts(*DailyVerse::fromPayload(QStringLiteral("kjv|jhn|3|16")));
    start(ReadingPosition(QStringLiteral("gen"), 1));
    ASSERT_TRUE(test::waitForKey<QDialog>(app, QStringLiteral("update-dialog")));
    QTest::qWait(100);  // a reader opened on the shell's first frames would be there now
    EXPECT_EQ(bibleStack()->depth(), 1);
    update->accept();

    auto* question = test::waitForKey<QDialog>(app, QStringLiteral("verse-permission-dialog"));
    ASSERT_TRUE(question);
    QTest::qWait(100);
    EXPECT_EQ(bibleStack()->depth(), 1);
    ASSERT_TRUE(test::tap(question, QStringLiteral("verse-permission-not-now")));

    ReaderScreen* reader = shownReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->bookId(), "jhn");
    EXPECT_EQ(reader->chapterNumber(), 3);
    EXPECT_EQ(reader->openTranslations(), QStringList{"kjv"});
    EXPECT_EQ(bibleStack()->depth(), 2);
    EXPECT_FALSE(verseOpenBus().waiting());

    // A verse clicked later opens at once.
    verseOpenBus().openAfterLaunchPrompts(*DailyVerse::fromPayload(QStringLiteral("kjv|psa|23|1")));
    ASSERT_TRUE(test::waitUntil([&] { return bibleStack()->depth() == 3; }));
}

TEST_F(ReaderStart, AChapterTheBookDoesNotHaveIsNeverShownAsAPageOrSaved) {
    // A stored place outside the book is not resumed ...
    start(ReadingPosition(QStringLiteral("jhn"), 999));
    QTest::qWait(100);
    EXPECT_EQ(bibleStack()->depth(), 1);
    // ... and a link to one shows the chapter-failed message and keeps the stored place.
    verseOpenBus().open(*DailyVerse::fromPayload(QStringLiteral("kjv|jhn|999|1")));
    ReaderScreen* reader = shownReader();
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->hasChapter());
    auto* failed = reader->findChild<QLabel*>(QStringLiteral("reader-chapter-failed"));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->text(), "This chapter could not be opened");
    EXPECT_EQ(saved()->chapter(), 999);
}
