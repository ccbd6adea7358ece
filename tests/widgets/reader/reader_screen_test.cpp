// The reader driven by its automation keys on the real generated assets: translations, verse
// actions, chapter moves, failures and the bars.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <cmath>
#include <memory>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/sqlite_preference_store.h"
#include "screens/reader_screen.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "widgets/bible_chapter_text.h"
#include "widgets/elided_text.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/overlay.h"
#include "widgets/text_scale.h"

using namespace velorin;

namespace {

using test::TestAssets;

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        openStore();
        registry.setAssetBundle(bundle);
        setPlatformRegistry(&registry);
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        test::await(profiles->initialize());
        test::await([](ProfileService* profiles) -> QCoro::Task<> {
            const UserProfile profile = co_await profiles->createProfile(QStringLiteral("Reader"));
            co_await profiles->selectProfile(profile.id());
        }(profiles.get()));
    }
    void TearDown() override {
        closeReader();
        setPlatformRegistry(nullptr);
    }

    void openStore() {
        profiles.reset();
        store.reset();
        store = std::make_unique<platform::SqlitePreferenceStore>(dir.filePath(QStringLiteral("prefs.sqlite")));
        profiles = std::make_unique<ProfileService>(*store);
        profiles->setReadingPositionInterval(0);
    }

    // Opens the reader in a window of that size and waits for the first chapter.
    ReaderScreen* open(const QString& bookId, int chapter, QStringList translations = {}, QSize size = {700, 800},
                       std::optional<QString> focus = std::nullopt) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        reader = new ReaderScreen(bookId, chapter, *profiles, false, std::move(translations), std::move(focus));
        reader->setParent(window.get());
        reader->resize(size);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_TRUE(waitShown());
        return reader;
    }
    void closeReader() {
        window.reset();
        reader = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool waitShown() {
        return QTest::qWaitFor([&] { return !reader->isLoading(); }, 5000);
    }

    template <typename T = QWidget>
    T* find(const QString& key) const {
        return window->findChild<T*>(key);
    }
    // A verse is tapped on its number cell as a user would; any other key is a button.
    void click(const QString& key) {
        if (test::findVerse(window.get(), key)) {
            ASSERT_TRUE(test::tapVerse(window.get(), key));
            return;
        }
        auto* button = find<QAbstractButton>(key);
        ASSERT_TRUE(button) << key.toStdString();
        button->click();
    }
    void pressKey(Qt::Key key) { QTest::keyClick(find(QStringLiteral("reader-keys")), key); }
    QString snack() const {
        SnackBar* bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }
    VerseReference ref(const QString& verse, int chapter = 3) const {
        return VerseReference(QStringLiteral("jhn"), chapter, verse);
    }
    int baseVerseCount() const {
        auto* base = find<BibleChapterText>(QStringLiteral("bible-selection"));
        return base ? base->verseCount() : 0;
    }

    QTemporaryDir dir;
    platform::PluginRegistry registry;
    std::unique_ptr<platform::SqlitePreferenceStore> store;
    std::unique_ptr<ProfileService> profiles;
    std::shared_ptr<TestAssets> bundle = std::make_shared<TestAssets>();
    std::unique_ptr<QWidget> window;
    ReaderScreen* reader = nullptr;
};

}  // namespace

TEST(ReaderRules, StartingTranslations) {
    const struct {
        QStringList given;
        QString current;
        QStringList expected;
    } cases[] = {
        {{"krv"}, "bsb", {"qtz", "krv"}},
        {{"kjv", "qtz"}, "bsb", {"kjv", "qtz"}},
        {{}, "bsb", {"bsb"}},
        {{}, "krv", {"qtz"}},
        {{"krv", "web", "krv"}, "qtz", {"web", "krv"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderScreen::startingTranslations(c.given, c.current), c.expected)
            << c.given.join(',').toStdString();
}

TEST(ReaderRules, SidePadding) {
    const struct {
        int n;
        double width;
        double expected;
    } cases[] = {{1, 800, 20},  {1, 776, 8},  {1, 777, 8.5},
                 {2, 1600, 40}, {3, 1000, 8}, {1, std::numeric_limits<double>::infinity(), 8}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReaderScreen::readerSidePadding(c.n, c.width), c.expected) << c.width;
}

TEST(ReaderRules, RepeatedVerseLabelsGetTheirOwnKeys) {
    QList<Verse> verses;
    for (const char* label : {"1", "2", "2", "3", "2"}) verses << Verse{QString::fromLatin1(label), {}, {}};
    EXPECT_EQ(BibleChapterText::verseKeys(verses), (QStringList{"1", "2", "2#2", "3", "2#3"}));
}

// Copy, colour and bookmark two verses among three columns, step on with the Right key, and
// find the marks again after a restart.
TEST_F(Reader, ParallelColumnsVerseActionsAndARestart) {
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb")});
    click(QStringLiteral("translation-accordion"));
    for (const QString& id : {QStringLiteral("kjv"), QStringLiteral("web")}) {
        click(QStringLiteral("translation-chip-") + id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->openTranslations().contains(id) && !reader->isLoading(); }));
    }
    EXPECT_EQ(reader->openTranslations(), (QStringList{"bsb", "kjv", "web"}));
    EXPECT_EQ(find<QLabel>(QStringLiteral("translation-current"))->text(), "BSB +KJV +WEB");
    for (const QString& id : {QStringLiteral("bsb"), QStringLiteral("kjv"), QStringLiteral("web")})
        EXPECT_TRUE(find(QStringLiteral("parallel-column-") + id)) << id.toStdString();
    EXPECT_EQ(find(QStringLiteral("parallel-column-kjv"))->width(), 280);

    // Only the base column carries the verse keys.
    click(QStringLiteral("verse-17"));
    click(QStringLiteral("verse-16"));
    EXPECT_TRUE(find(QStringLiteral("verse-actions"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("verse-selected-count"))->text(), "2 selected");
    click(QStringLiteral("verse-copy"));
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("16 For God so loved the world"))) << copied.toStdString();
    EXPECT_TRUE(copied.endsWith(QStringLiteral("\n— John 3:16-17"))) << copied.toStdString();
    EXPECT_EQ(snack(), "— John 3:16-17 copied");
    EXPECT_TRUE(reader->selected().isEmpty());
    EXPECT_FALSE(find(QStringLiteral("verse-actions"))->isVisible());

    click(QStringLiteral("verse-16"));
    click(QStringLiteral("verse-17"));
    click(QStringLiteral("verse-color"));
    click(QStringLiteral("verse-color-yellow"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->getUnderline(ref("17")).has_value(); }));
    EXPECT_EQ(snack(), "Colored 2 verses");

    click(QStringLiteral("verse-16"));
    click(QStringLiteral("verse-17"));
    click(QStringLiteral("verse-bookmark"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->isBookmarked(ref("17")); }));
    EXPECT_EQ(snack(), "Bookmarked 2 verses");

    pressKey(Qt::Key_Right);
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(reader->chapterNumber(), 4);
    EXPECT_EQ(find<QLabel>(QStringLiteral("reader-passage-title"))->text(), "John 4");
    EXPECT_TRUE(profiles->flushReadingPosition());
    closeReader();

    openStore();
    test::await(profiles->initialize());
    ASSERT_TRUE(profiles->profileData().has_value());
    ASSERT_TRUE(profiles->profileData()->lastPosition().has_value());
    EXPECT_EQ(profiles->profileData()->lastPosition()->chapter(), 4);
    for (const QString& verse : {QStringLiteral("16"), QStringLiteral("17")}) {
        EXPECT_TRUE(profiles->isBookmarked(ref(verse))) << verse.toStdString();
        ASSERT_TRUE(profiles->getUnderline(ref(verse))) << verse.toStdString();
        EXPECT_EQ(profiles->getUnderline(ref(verse))->color(), HighlightColor::yellow);
    }
    EXPECT_FALSE(profiles->isBookmarked(ref("15")));
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb")});
    click(QStringLiteral("verse-16"));
    click(QStringLiteral("verse-17"));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("verse-bookmark"))->findChild<ElidedText*>()->text(),
              "Remove");
}

// A compare chip turns its column on and off in place: the panel keeps its chips, the new column
// is laid out once at its own width and the shown one once at its narrower width.
TEST_F(Reader, AddingAColumnLaysEachVerseOutOnceAndKeepsThePanel) {
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb")});
    click(QStringLiteral("translation-accordion"));
    const QPointer<QAbstractButton> chip = find<QAbstractButton>(QStringLiteral("translation-chip-kjv"));
    ASSERT_TRUE(chip);
    const quint64 before = BibleChapterText::blockLayouts();
    click(QStringLiteral("translation-chip-kjv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->openTranslations().contains("kjv") && !reader->isLoading(); }));
    auto* added = find(QStringLiteral("parallel-column-kjv"))->findChild<BibleChapterText*>();
    ASSERT_TRUE(added);
    EXPECT_EQ(BibleChapterText::blockLayouts() - before, quint64(baseVerseCount() + added->verseCount()));
    ASSERT_TRUE(chip);
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("translation-chip-kjv")), chip.data());
    EXPECT_TRUE(chip->isChecked());

    click(QStringLiteral("translation-chip-kjv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !find(QStringLiteral("parallel-column-kjv")); }));
    ASSERT_TRUE(chip);
    EXPECT_FALSE(chip->isChecked());
    EXPECT_EQ(reader->openTranslations(), QStringList{"bsb"});
}

TEST_F(Reader, BookmarkAddsOnlyMissingOnesAndRemovesEveryCopy) {
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb")});
    // A duplicate bookmark of verse 3, as a cloud merge can leave it.
    test::await(profiles->addBookmark(ref("3")));
    test::await(profiles->addBookmark(ref("3")));
    click(QStringLiteral("verse-3"));
    click(QStringLiteral("verse-5"));
    auto* label = find<QAbstractButton>(QStringLiteral("verse-bookmark"))->findChild<ElidedText*>();
    EXPECT_EQ(label->text(), "Bookmark");
    click(QStringLiteral("verse-bookmark"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->isBookmarked(ref("5")); }));
    EXPECT_EQ(snack(), "Bookmarked 2 verses");
    EXPECT_EQ(profiles->bookmarks().size(), 3);  // verse 3 was not bookmarked again

    click(QStringLiteral("verse-3"));
    click(QStringLiteral("verse-5"));
    EXPECT_EQ(label->text(), "Remove");
    click(QStringLiteral("verse-bookmark"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->bookmarks().isEmpty(); }));
    EXPECT_EQ(snack(), "Removed 2 bookmarks");

    // One verse is told in the singular.
    click(QStringLiteral("verse-7"));
    click(QStringLiteral("verse-bookmark"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->isBookmarked(ref("7")); }));
    EXPECT_EQ(snack(), "Bookmarked 1 verse");
    click(QStringLiteral("verse-7"));
    click(QStringLiteral("verse-bookmark"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->bookmarks().isEmpty(); }));
    EXPECT_EQ(snack(), "Removed 1 bookmark");
}

TEST_F(Reader, ColourReplacesAndRemoveColorSaysNothing) {
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb")});
    test::await(profiles->addUnderline(ref("2"), HighlightColor::green));
    click(QStringLiteral("verse-2"));
    click(QStringLiteral("verse-color"));
    click(QStringLiteral("verse-color-blue"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->getUnderline(ref("2"))->color() == HighlightColor::blue; }));
    EXPECT_EQ(profiles->underlines().size(), 1);
    if (SnackBar* bar = SnackBar::current(window.get())) bar->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click(QStringLiteral("verse-2"));
    click(QStringLiteral("verse-4"));
    click(QStringLiteral("verse-color"));
    click(QStringLiteral("verse-color-remove"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->underlines().isEmpty(); }));
    EXPECT_TRUE(reader->selected().isEmpty());
    EXPECT_EQ(snack(), QString());
}

TEST_F(Reader, CopyChapterAndAChangeOfBaseKeepTheSelection) {
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb"), QStringLiteral("kjv")});
    click(QStringLiteral("verse-5"));
    reader->handleMenuAction(QStringLiteral("copy-chapter"));
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.endsWith(QStringLiteral("— John 3:1-36"))) << copied.toStdString();
    EXPECT_EQ(snack(), "Chapter copied");
    EXPECT_EQ(reader->selected(), QStringList{"5"});  // copying the chapter keeps the selection

    // The read item says what it will do, the next time the menu opens.
    auto* menu = find<QMenu>(QStringLiteral("reader-menu-items"));
    auto readItem = [&] {
        emit menu->aboutToShow();
        return find<QAction>(QStringLiteral("reader-mark-read"))->text();
    };
    EXPECT_EQ(readItem(), "Mark chapter as read");
    find<QAction>(QStringLiteral("reader-mark-read"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles->isChapterRead(QStringLiteral("jhn"), 3); }));
    EXPECT_EQ(readItem(), "Unmark chapter");

    click(QStringLiteral("translation-accordion"));
    click(QStringLiteral("translation-base-kjv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->openTranslations().first() == "kjv" && !reader->isLoading(); }));
    EXPECT_EQ(reader->openTranslations(), QStringList{"kjv"});  // the former base is dropped
    EXPECT_EQ(reader->selected(), QStringList{"5"});  // the new base has verse 5 too
    EXPECT_EQ(BibleService::instance().translationId(), "kjv");
    EXPECT_FALSE(find(QStringLiteral("translation-chip-krv")));  // offered to the administrator only
}

TEST_F(Reader, ChapterStepsStayInsideTheBook) {
    open(QStringLiteral("jhn"), 1, {QStringLiteral("bsb")});
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("bible-prev-chapter"))->isEnabled());
    pressKey(Qt::Key_Left);
    EXPECT_EQ(reader->chapterNumber(), 1);
    closeReader();

    open(QStringLiteral("jhn"), 21, {QStringLiteral("bsb")});
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("bible-next-chapter"))->isEnabled());
    pressKey(Qt::Key_Right);
    EXPECT_EQ(reader->chapterNumber(), 21);
    // A held key steps once.
    QTest::keyPress(find(QStringLiteral("reader-keys")), Qt::Key_Left);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(find(QStringLiteral("reader-keys")), &repeat);
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(reader->chapterNumber(), 20);
    click(QStringLiteral("bible-next-chapter"));
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(reader->chapterNumber(), 21);
}

TEST_F(Reader, AFailedChapterShowsTheMessageAndSavesNoPosition) {
    // The Mongolian fixture text has John 1 and 3 only.
    open(QStringLiteral("jhn"), 3, {QStringLiteral("qtz"), QStringLiteral("krv")});
    EXPECT_TRUE(find(QStringLiteral("parallel-column-krv"))->findChild<QLabel*>(QStringLiteral("translation-missing")));
    EXPECT_GT(baseVerseCount(), 0);
    EXPECT_TRUE(profiles->flushReadingPosition());
    pressKey(Qt::Key_Right);
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(reader->chapterNumber(), 4);
    EXPECT_FALSE(reader->hasChapter());
    EXPECT_TRUE(find(QStringLiteral("reader-chapter-failed"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("reader-chapter-failed"))->text(), "This chapter could not be opened");
    EXPECT_EQ(baseVerseCount(), 0);
    EXPECT_EQ(profiles->profileData()->lastPosition()->chapter(), 3);
}

TEST_F(Reader, OnlyTheNewestOfOverlappingLoadsIsShown) {
    open(QStringLiteral("jhn"), 1, {QStringLiteral("qtz")});
    // Chapter 2 is missing and its load fails while the load of 3 is running.
    pressKey(Qt::Key_Right);
    pressKey(Qt::Key_Right);
    ASSERT_TRUE(waitShown());
    QTest::qWait(50);
    EXPECT_EQ(reader->chapterNumber(), 3);
    EXPECT_TRUE(reader->hasChapter());
    EXPECT_EQ(profiles->profileData()->lastPosition()->chapter(), 3);
}

TEST_F(Reader, TheChapterBarHidesOnScrollAndNeverCoversTheLastVerse) {
    open(QStringLiteral("psa"), 119, {QStringLiteral("bsb")}, {500, 800});
    auto* scroll = find<QScrollArea>(QStringLiteral("reader-content"));
    QScrollBar* bar = scroll->verticalScrollBar();
    // Steps of 13 hide or show the bar, steps of 12 change nothing; the top shows it.
    const struct {
        int offset;
        bool visible;
    } steps[] = {{13, false}, {1, false}, {25, false}, {12, true}, {24, true}, {37, false}, {300, false}, {0, true}};
    for (const auto& step : steps) {
        bar->setValue(step.offset);
        EXPECT_EQ(reader->chapterBarVisible(), step.visible) << step.offset;
    }
    EXPECT_DOUBLE_EQ(profiles->profileData()->lastPosition()->scrollOffset(), 0);
    // A press on a verse brings the hidden bar back.
    bar->setValue(300);
    ASSERT_FALSE(reader->chapterBarVisible());
    const test::VerseSpot row20 = test::findVerse(window.get(), QStringLiteral("verse-row-20"));
    ASSERT_TRUE(row20);
    QTest::mousePress(row20.view, Qt::LeftButton, {}, row20.rect.topLeft() + QPoint(200, 10));
    EXPECT_TRUE(reader->chapterBarVisible());
    QTest::mouseRelease(row20.view, Qt::LeftButton, {}, row20.rect.topLeft() + QPoint(200, 10));
    ASSERT_EQ(reader->selected(), QStringList{"20"});
    click(QStringLiteral("verse-clear-selection"));

    // With the action bar up, the last verse still scrolls above both bars.
    click(QStringLiteral("verse-176"));
    QTest::qWait(250);
    bar->setValue(bar->maximum());
    const test::VerseSpot last = test::findVerse(window.get(), QStringLiteral("verse-row-176"));
    QWidget* bars = find(QStringLiteral("verse-actions"))->parentWidget();
    const int lastBottom = last.rectIn(window.get()).bottom();
    EXPECT_LE(lastBottom, bars->mapTo(window.get(), QPoint(0, 0)).y());
}

TEST_F(Reader, WideWindowsShowTheSidePanel) {
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb")}, {900, 700});
    auto* panel = find(QStringLiteral("reader-passage-panel"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), 300);
    // The grid comes after the frame that shows the chapter.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("panel-chapter-3")) != nullptr; }, 5000));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("panel-chapter-3"))->isChecked());
    click(QStringLiteral("panel-chapter-5"));
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(reader->chapterNumber(), 5);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("panel-chapter-5"))->isChecked());
    click(QStringLiteral("reader-panel-toggle"));
    EXPECT_FALSE(panel->isVisible());
    click(QStringLiteral("reader-passage"));  // the chooser on a wide reader is the side panel
    EXPECT_TRUE(panel->isVisible());
    window->resize(899, 700);
    reader->resize(899, 700);
    QTest::qWait(20);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Reader, TheSidePanelOfANarrowReaderShowsTheChapterItMovedToOnceWidened) {
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb")}, {700, 800});
    pressKey(Qt::Key_Right);
    ASSERT_TRUE(waitShown());
    QTest::qWait(20);
    window->resize(1000, 800);
    reader->resize(1000, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("reader-passage-panel"))->isVisible(); }, 2000));
    auto* cell = find<QAbstractButton>(QStringLiteral("panel-chapter-4"));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isChecked());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("panel-chapter-3"))->isChecked());
    click(QStringLiteral("panel-chapter-7"));
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(reader->chapterNumber(), 7);
}

TEST_F(Reader, TheFocusVerseIsBroughtIntoView) {
    open(QStringLiteral("psa"), 119, {QStringLiteral("bsb")}, {500, 800}, QStringLiteral("100"));
    QTest::qWait(50);
    auto* scroll = find<QScrollArea>(QStringLiteral("reader-content"));
    const int y = test::findVerse(window.get(), QStringLiteral("verse-row-100")).rectIn(scroll->viewport()).top();
    EXPECT_NEAR(y, 0.15 * scroll->viewport()->height(), 60);
}

// Tab into the chapter and out again, from the top or from the middle of a long psalm: the page
// stays where the reader was, and the verse the keys walk from is one in view.
TEST_F(Reader, TabIntoTheChapterKeepsThePlace) {
    open(QStringLiteral("psa"), 119, {QStringLiteral("bsb")}, {700, 800});
    auto* scroll = find<QScrollArea>(QStringLiteral("reader-content"));
    auto* view = find<BibleChapterText>(QStringLiteral("bible-selection"));
    ASSERT_TRUE(scroll && view);
    for (const QString& row : {QStringLiteral("verse-row-1"), QStringLiteral("verse-row-60")}) {
        SCOPED_TRACE(row.toStdString());
        find(QStringLiteral("reader-keys"))->setFocus(Qt::OtherFocusReason);
        const int top = test::findVerse(window.get(), row).rectIn(view).top();
        scroll->verticalScrollBar()->setValue(view->mapTo(scroll->widget(), QPoint(0, top)).y());
        QTest::qWait(20);
        const int before = scroll->verticalScrollBar()->value();
        for (int i = 0; i < 30 && !view->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(view->hasFocus());
        EXPECT_LT(std::abs(scroll->verticalScrollBar()->value() - before), scroll->viewport()->height() / 2);
        QTest::keyClick(view, Qt::Key_Space);
        ASSERT_EQ(reader->selected().size(), 1);
        const int walked = view->indexOfKey(reader->selected().first());
        EXPECT_TRUE(scroll->viewport()->rect().intersects(
            QRect(view->mapTo(scroll->viewport(), view->rowRect(walked).topLeft()), view->rowRect(walked).size())));
        click(QStringLiteral("verse-row-") + reader->selected().first());  // drop the selection again
        const int stay = scroll->verticalScrollBar()->value();
        QTest::keyClick(view, Qt::Key_Tab);
        EXPECT_FALSE(view->hasFocus());
        EXPECT_EQ(scroll->verticalScrollBar()->value(), stay);
    }
}

// A tap on a footnote mark reports the footnote; a tap anywhere else on the verse, the verse.
TEST(ChapterText, FootnoteMarksAndVerseTaps) {
    Verse verse{
        QStringLiteral("1"),
        {{QStringLiteral("text"), QStringLiteral("In the beginning"), std::nullopt},
         {QStringLiteral("footnote"), QString(), Footnote{QStringLiteral("a"), QStringLiteral("<b>Or</b> first")}},
         {QStringLiteral("text"), QStringLiteral(" was the Word"), std::nullopt},
         {QStringLiteral("xref"), QStringLiteral("hidden"), std::nullopt}},
        {{QStringLiteral("s"), QStringLiteral("The Word"), std::nullopt}}};
    QStringList taps;
    QList<Footnote> notes;
    BibleChapterText view(
        {verse}, 18, {}, {}, [&](const QString& n) { taps << n; }, [&](const Footnote& f) { notes << f; }, true, false);
    view.resize(600, view.heightForWidth(600));
    view.show();
    const QRect row = view.rowRect(view.indexOfKey(QStringLiteral("1")));
    ASSERT_GT(row.top(), 10);  // below the heading
    const int y = row.top() + 16;
    for (int x = 40; x < 600 && notes.isEmpty(); x += 2) QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(x, y));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().text, "<b>Or</b> first");
    EXPECT_FALSE(taps.isEmpty());  // the words before the mark
    const auto before = taps.size();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, y));   // the number cell
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 4));  // the heading is not the verse
    EXPECT_EQ(taps.size(), before + 1);
}

namespace {

QList<Verse> plainVerses(const QStringList& texts) {
    QList<Verse> verses;
    for (qsizetype i = 0; i < texts.size(); ++i)
        verses << Verse{QString::number(i + 1), {{QStringLiteral("text"), texts[i], std::nullopt}}, {}};
    return verses;
}

}  // namespace

// With the keyboard: Up and Down walk the verses, Space taps one, Shift+Down selects whole
// verses, Shift+Left gives words back, Ctrl+C copies, Ctrl+A takes the chapter, Escape drops it
// before the window's own Escape.
TEST(ChapterText, TheKeyboardWalksTapsSelectsAndCopies) {
    QStringList taps;
    BibleChapterText view(
        plainVerses({QStringLiteral("In the beginning"), QStringLiteral("was the Word"),
                     QStringLiteral("and the Word was God")}),
        18, {}, {}, [&](const QString& n) { taps << n; }, {}, true, false);
    view.resize(500, view.heightForWidth(500));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(taps, QStringList{"2"});

    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), "was the Word");
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), "was the Word\nand the Word was God");
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), "was the Word\nand the Word was");
    QApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "was the Word\nand the Word was");

    // The window goes back a page on Escape, as the program's does: the first Escape only drops
    // the selection, the next one goes back.
    int backs = 0;
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), &view);
    back->setContext(Qt::WindowShortcut);
    QObject::connect(back, &QShortcut::activated, [&] { ++backs; });
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), "In the beginning\nwas the Word\nand the Word was God");
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.hasSelectedText());
    EXPECT_EQ(backs, 0);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(taps, QStringList{"2"});  // selecting text taps nothing
}

// Each verse is an accessible item of the view, where it is drawn, and pressing it taps it.
TEST(ChapterText, EachVerseIsAnAccessibleItem) {
    QStringList taps;
    QList<Verse> verses = plainVerses({QStringLiteral("Blessed are they"), QStringLiteral("whose way is blameless"),
                                       QStringLiteral("who walk in the law")});
    verses[1].segments << VerseSegment{QStringLiteral("footnote"), QString(),
                                       Footnote{QStringLiteral("a"), QStringLiteral("Or upright")}};
    BibleChapterText view(verses, 18, {}, [](const QString& n) { return n == "3"; },
                          [&](const QString& n) { taps << n; }, {}, true, false);
    view.resize(500, view.heightForWidth(500));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    const QRect area(view.mapToGlobal(QPoint(0, 0)), view.size());
    int previousBottom = area.top() - 1;
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = list->child(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(list->indexOfChild(item), i);
        EXPECT_EQ(item->parent(), list);
        const QRect rect = item->rect();
        EXPECT_TRUE(area.contains(rect)) << i;
        EXPECT_GT(rect.top(), previousBottom) << i;
        previousBottom = rect.bottom();
        EXPECT_EQ(list->childAt(rect.center().x(), rect.center().y()), item) << i;
    }
    // The name is what the verse says: no footnote caller, no bookmark glyph.
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), "2 whose way is blameless");
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), "3 who walk in the law");
    QAccessibleActionInterface* actions = list->child(1)->actionInterface();
    ASSERT_TRUE(actions);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, QStringList{"2"});
}

namespace {

// Applies a look the way the root does: the process theme, then the window's palette and sheet.
void applyTheme(QWidget* window, const ThemeData& theme) {
    setCurrentTheme(theme);
    window->setPalette(AppTheme::palette(theme));
    window->setStyleSheet(AppTheme::styleSheet(theme));
}

QColor pixelAt(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

// How many pixels of the area are at least that light.
int lightPixels(const QImage& image, const QRect& area, int lightness) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            count += image.pixelColor(x, y).lightness() >= lightness ? 1 : 0;
    return count;
}

}  // namespace

// A live switch to dark reaches what the reader drew in the light look: headings, the chapter
// bar, the translation button and the passage panel.
TEST_F(Reader, ALiveThemeSwitchRecoloursTheOpenReader) {
    auto* host = new QWidget();
    window.reset(host);
    host->resize(1000, 700);
    applyTheme(host, AppTheme::lightTheme());
    reader = new ReaderScreen(QStringLiteral("jhn"), 3, *profiles, false, {QStringLiteral("bsb")});
    reader->setParent(host);
    reader->resize(host->size());
    host->show();
    ASSERT_TRUE(waitShown());
    applyTheme(host, AppTheme::darkTheme());
    QTest::qWait(30);
    const ThemeData dark = AppTheme::darkTheme();

    auto* nav = find(QStringLiteral("reader-chapter-nav"));
    EXPECT_EQ(pixelAt(nav, QPoint(nav->width() / 2, 3)), dark.colors.surfaceContainerHighest);
    auto* accordion = find(QStringLiteral("translation-accordion"));
    EXPECT_EQ(pixelAt(accordion, QPoint(6, accordion->height() / 2)), dark.colors.secondaryContainer);
    auto* panel = find(QStringLiteral("reader-passage-panel"));
    EXPECT_EQ(pixelAt(panel, QPoint(panel->width() - 4, 4)), dark.card);  // the title bar on the card
    // The chapter grid sits on the card, apart from the strip, in either look.
    EXPECT_EQ(pixelAt(panel, QPoint(panel->width() - 4, panel->height() - 4)), dark.card);
    EXPECT_NE(dark.card, dark.colors.surface);
    // The heading above verse 1 is drawn in light ink now.
    auto* text = find<BibleChapterText>(QStringLiteral("bible-selection"));
    const QRect block = text->blockRect(0);
    const int headings = text->rowRect(0).top() - block.top();
    ASSERT_GT(headings, 10);
    EXPECT_GT(lightPixels(text->grab(block).toImage(), QRect(0, 0, block.width(), headings), 150), 20);
    // "Add to note" is an action like the others and looks like them in the new look.
    auto labelOf = [&](const QString& key) { return find(key)->findChild<ElidedText*>(); };
    EXPECT_EQ(labelOf(QStringLiteral("verse-add-note"))->palette().color(QPalette::WindowText),
              labelOf(QStringLiteral("verse-copy"))->palette().color(QPalette::WindowText));
    applyTheme(host, AppTheme::lightTheme());
}

TEST_F(Reader, TheChapterBarIgnoresTheTextScale) {
    auto* host = new QWidget();
    window.reset(host);
    auto* scale = new TextScaleService(host);
    scale->setScale(28.0 / 18);
    host->resize(500, 800);
    reader = new ReaderScreen(QStringLiteral("jhn"), 3, *profiles, false, {QStringLiteral("bsb")});
    reader->setParent(host);
    reader->resize(host->size());
    host->show();
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(find(QStringLiteral("textScaleUp"))->font().pixelSize(), 18);
    EXPECT_EQ(find(QStringLiteral("textScaleDown"))->font().pixelSize(), 14);
    EXPECT_EQ(find(QStringLiteral("reader-chapter-bar"))->height(), 52);
    // The verse text does follow it.
    EXPECT_GT(test::findVerse(window.get(), QStringLiteral("verse-row-16")).rect.height(), 60);
}

// Mongolian labels at the largest text size in a narrow window: each shows whole (on two lines
// if need be) or ends in an ellipsis, and never reaches past its button.
TEST_F(Reader, ActionLabelsFitTheirButtonsInMongolianAtTheLargestSize) {
    auto* host = new QWidget();
    window.reset(host);
    new AppCopyScope(host, AppCopy(UiLanguage::mn));
    auto* scale = new TextScaleService(host);
    scale->setScale(28.0 / 18);
    host->resize(480, 800);
    reader = new ReaderScreen(QStringLiteral("jhn"), 3, *profiles, false, {QStringLiteral("bsb")});
    reader->setParent(host);
    reader->resize(host->size());
    host->show();
    ASSERT_TRUE(waitShown());
    click(QStringLiteral("verse-16"));
    QWidget* bar = find(QStringLiteral("verse-actions"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const char* key : {"verse-copy", "verse-bookmark", "verse-color", "verse-add-note"}) {
        auto* button = find(QString::fromLatin1(key));
        auto* label = button->findChild<ElidedText*>();
        ASSERT_TRUE(label) << key;
        const QStringList lines = label->shownLines();
        ASSERT_FALSE(lines.isEmpty()) << key;
        const QString shown = lines.join(QLatin1Char(' '));
        EXPECT_TRUE(shown == label->text() || shown.endsWith(QChar(0x2026))) << key << ": " << shown.toStdString();
        for (const QString& line : lines)
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width()) << key;
        const QRect inButton(label->mapTo(button, QPoint(0, 0)), label->size());
        EXPECT_TRUE(button->rect().contains(inButton)) << key;
        EXPECT_GE(label->height(), lines.size() * label->fontMetrics().lineSpacing()) << key;
    }
    EXPECT_EQ(find(QStringLiteral("verse-add-note"))->findChild<ElidedText*>()->text(), "Тэмдэглэлд нэмэх");
}

// A parallel column whose text could not be read says so; it is not a text missing from the
// device.
TEST_F(Reader, AColumnThatCannotBeReadShowsTheFailedMessage) {
    bundle->refused = QStringLiteral("assets/bible/jhn/");
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb"), QStringLiteral("qtz"), QStringLiteral("krv")});
    bundle->refused.clear();
    QWidget* failed = find(QStringLiteral("parallel-column-qtz"));
    EXPECT_FALSE(failed->findChild<QLabel*>(QStringLiteral("translation-missing")));
    auto* message = failed->findChild<QLabel*>(QStringLiteral("translation-failed"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "This chapter could not be opened");
    EXPECT_TRUE(find(QStringLiteral("parallel-column-krv"))->findChild<QLabel*>(QStringLiteral("translation-missing")));
}

// Dragging selects the words of several verses (copied with Ctrl+C or the menu); a tap still
// selects the verse.
TEST_F(Reader, DraggingSelectsVerseTextAndATapStillSelectsTheVerse) {
    open(QStringLiteral("jhn"), 3, {QStringLiteral("bsb")});
    auto* text = find<BibleChapterText>(QStringLiteral("bible-selection"));
    const QRect from = test::findVerse(window.get(), QStringLiteral("verse-row-16")).rect;
    const QRect to = test::findVerse(window.get(), QStringLiteral("verse-row-17")).rect;
    const QPoint start = from.topLeft() + QPoint(60, 12);
    const QPoint end = to.bottomRight() - QPoint(20, 12);
    QTest::mousePress(text, Qt::LeftButton, {}, start);
    QTest::mouseMove(text, start + QPoint(30, 0));
    QTest::mouseMove(text, end);
    QTest::mouseRelease(text, Qt::LeftButton, {}, end);
    EXPECT_TRUE(reader->selected().isEmpty());  // a drag is not a tap
    ASSERT_TRUE(text->hasSelectedText());
    const QString selection = text->selectedText();
    EXPECT_TRUE(selection.contains(QStringLiteral("eternal life"))) << selection.toStdString();
    EXPECT_TRUE(selection.contains(QStringLiteral("\nFor God did not send"))) << selection.toStdString();

    QApplication::clipboard()->clear();
    QTest::keyClick(find(QStringLiteral("reader-keys")), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), selection);

    QApplication::clipboard()->clear();
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        if (auto* copy = menu->findChild<QAction*>(QStringLiteral("verse-text-copy"))) {
            EXPECT_EQ(copy->text(), "Copy");
            copy->trigger();
        }
        menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, end, text->mapToGlobal(end));
    QApplication::sendEvent(text, &menuEvent);
    EXPECT_EQ(QApplication::clipboard()->text(), selection);

    ASSERT_TRUE(test::tapVerse(window.get(), QStringLiteral("verse-row-18"), QPoint(80, 12)));
    EXPECT_EQ(reader->selected(), QStringList{"18"});
    EXPECT_FALSE(text->hasSelectedText());
}

namespace {

// The first and last columns of `area` that hold ink (anything clearly unlike the background),
// or {-1, -1}.
std::pair<int, int> inkColumns(const QImage& image, const QRect& area, QColor background) {
    const auto ink = [&](QColor c) {
        const int difference = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                               std::abs(c.blue() - background.blue());
        return difference > 90;
    };
    int left = -1, right = -1;
    for (int x = std::max(0, area.left()); x <= area.right() && x < image.width(); ++x)
        for (int y = std::max(0, area.top()); y <= area.bottom() && y < image.height(); ++y) {
            if (!ink(image.pixelColor(x, y))) continue;
            if (left < 0) left = x;
            right = x;
            break;
        }
    return {left, right};
}

// How wide a number is when drawn whole, alone, in that font.
int wholeInkWidth(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 40, metrics.height() + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        painter.setPen(currentTheme().colors.primary);
        painter.drawText(20, 10 + metrics.ascent(), text);
    }
    const auto [left, right] = inkColumns(image, image.rect(), Qt::white);
    return left < 0 ? 0 : right - left + 1;
}

// Psalm 119 from its end, with a bridge: the widest verse numbers a chapter has.
QList<Verse> psalm119End() {
    const QString text =
        QStringLiteral("May my cry come before You, O LORD; give me understanding according to Your word.");
    QList<Verse> verses;
    for (const char* number : {"1-2", "99", "100", "172", "173", "174", "175", "176"})
        verses << Verse{QString::fromLatin1(number), {{QStringLiteral("text"), text, std::nullopt}}, {}};
    return verses;
}

}  // namespace

// At every text size the program offers, in a wide reader and a narrow one, each verse number is
// drawn whole inside its cell, and the verse text starts after the cell.
TEST(ChapterText, VerseNumbersAreDrawnWholeAtEveryTextSize) {
    setCurrentTheme(AppTheme::lightTheme());
    const QColor paper(Qt::white);
    for (const double size : kReadingFontSizes) {
        for (const int windowWidth : {1280, 480}) {
            SCOPED_TRACE(QStringLiteral("size %1, window %2").arg(size).arg(windowWidth).toStdString());
            const bool wide = windowWidth >= 900;
            BibleChapterText view(psalm119End(), (wide ? 21 : 18) * textScaleFor(size), {}, {}, {}, {}, true, wide);
            const int width = wide ? 752 : 448;  // a single column's text width in such a reader
            view.resize(width, view.heightForWidth(width));
            QImage image(view.size(), QImage::Format_RGB32);
            image.fill(paper);
            view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const int cell = view.numberCellWidth();
            EXPECT_GE(cell, 28);
            for (int i = 0; i < view.verseCount(); ++i) {
                const QString number = view.verse(i).number;
                const QRect row = view.rowRect(i);
                EXPECT_EQ(view.numberRect(i).width(), cell);
                // Everything left of where the text may start is the number.
                const auto [left, right] = inkColumns(image, QRect(0, row.top(), cell + 8, row.height()), paper);
                ASSERT_GE(left, 0) << number.toStdString();
                EXPECT_GE(left, 1) << number.toStdString();  // not cut at the view's edge
                EXPECT_LT(right, cell) << number.toStdString();
                EXPECT_NEAR(right - left + 1, wholeInkWidth(number, view.numberFont()), 1) << number.toStdString();
                const auto text = inkColumns(image, QRect(cell, row.top(), width - cell, row.height()), paper);
                EXPECT_GE(text.first, cell + 8) << number.toStdString();
            }
        }
    }
}

// Parallel columns share one number cell, the widest any of them needs, so that their verses
// start at the same place: the Mongolian Genesis 1 has the bridge "14-15".
TEST_F(Reader, ParallelColumnsShareTheWidestNumberCell) {
    open(QStringLiteral("gen"), 1, {QStringLiteral("qtz"), QStringLiteral("bsb")}, {1280, 800});
    auto* qtz = find(QStringLiteral("parallel-column-qtz"))->findChild<BibleChapterText*>();
    auto* bsb = find(QStringLiteral("parallel-column-bsb"))->findChild<BibleChapterText*>();
    ASSERT_TRUE(qtz && bsb);
    ASSERT_GE(qtz->indexOfNumber(QStringLiteral("14-15")), 0);
    EXPECT_GT(qtz->numberCellWidth(), 28);
    EXPECT_EQ(bsb->numberCellWidth(), qtz->numberCellWidth());
    EXPECT_GT(qtz->numberCellWidth(), bsb->numberCellWidthNeeded());
}

namespace {

double linear(double channel) {
    channel /= 255;
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
double luminance(QColor c) { return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue()); }
// The contrast ratio of text on a background (1 to 21; 4.5 reads as normal text).
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The difference of two colours as the eye sees it (CIE 1976 Lab distance; 2 is barely seen).
double colourDifference(QColor a, QColor b) {
    auto lab = [](QColor c) {
        const double r = linear(c.red()), g = linear(c.green()), bl = linear(c.blue());
        const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * bl,
                               (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883};
        double f[3];
        for (int i = 0; i < 3; ++i) f[i] = xyz[i] > 0.008856 ? std::cbrt(xyz[i]) : 7.787 * xyz[i] + 16.0 / 116;
        return std::array<double, 3>{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
    };
    const auto p = lab(a), q = lab(b);
    return std::sqrt(std::pow(p[0] - q[0], 2) + std::pow(p[1] - q[1], 2) + std::pow(p[2] - q[2], 2));
}
// The colour most of the area shows.
QColor commonColour(const QImage& image, const QRect& area) {
    QMap<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), best = it.key();
    return QColor(best);
}

}  // namespace

// A selected verse stands out from the page and from every highlight colour, in both looks, and
// its words stay readable on it. (In the dark look the former selection was the page's colour.)
TEST_F(Reader, ASelectedVerseStandsOutFromThePageAndFromItsColour) {
    auto* host = new QWidget();
    window.reset(host);
    host->resize(700, 800);
    applyTheme(host, AppTheme::lightTheme());
    reader = new ReaderScreen(QStringLiteral("jhn"), 3, *profiles, false, {QStringLiteral("bsb")});
    reader->setParent(host);
    reader->resize(host->size());
    host->show();
    ASSERT_TRUE(waitShown());
    auto* text = find<BibleChapterText>(QStringLiteral("bible-selection"));
    const int verse = text->indexOfNumber(QStringLiteral("16"));
    auto* scroll = find<QScrollArea>(QStringLiteral("reader-content"));
    scroll->verticalScrollBar()->setValue(text->mapTo(scroll->widget(), text->rowRect(verse).topLeft()).y() - 100);
    // The middle of the verse's first line, beside the number: the verse's background.
    auto background = [&] {
        QTest::qWait(20);
        const QRect row = text->rowRect(verse);
        const QRect band(text->numberRect(verse).right() + 12, row.top() + 8, 300, 16);
        const QImage shot = host->grab(QRect(text->mapTo(host, band.topLeft()), band.size())).toImage();
        return commonColour(shot, shot.rect());
    };
    const HighlightColor colours[] = {HighlightColor::yellow, HighlightColor::green, HighlightColor::blue,
                                      HighlightColor::pink, HighlightColor::orange};
    for (const ThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        SCOPED_TRACE(theme.brightness == Brightness::dark ? "dark" : "light");
        applyTheme(host, theme);
        const QColor page = background();
        EXPECT_EQ(page.rgb(), theme.colors.surface.rgb());
        reader->session().toggleVerse(QStringLiteral("16"));
        const QColor selected = background();
        EXPECT_GE(colourDifference(selected, page), 10);
        EXPECT_GE(contrast(theme.colors.onSurface, selected), 4.5);
        for (HighlightColor colour : colours) {
            SCOPED_TRACE(highlightColorName(colour).toStdString());
            test::await(reader->session().colourSelected(colour));
            const QColor highlighted = background();
            EXPECT_EQ(highlighted.rgb(),
                      AppTheme::getHighlightColor(highlightColorName(colour), theme.brightness).rgb());
            reader->session().toggleVerse(QStringLiteral("16"));
            const QColor over = background();
            EXPECT_GE(colourDifference(over, highlighted), 10);
            EXPECT_GE(contrast(theme.colors.onSurface, over), 4.5);
        }
        test::await(reader->session().removeColours());
    }
    applyTheme(host, AppTheme::lightTheme());
}

// At the end of a chapter in a narrow window, the last verse scrolls above the action bar, and
// the bar keeps its labels whole, also when the text size changes while it is up.
TEST_F(Reader, TheLastVerseScrollsAboveTheActionBarAtEveryTextSize) {
    for (const UiLanguage language : {UiLanguage::en, UiLanguage::mn}) {
        auto* host = new QWidget();
        window.reset(host);
        new AppCopyScope(host, AppCopy(language));
        auto* scale = new TextScaleService(host);
        scale->setScale(textScaleFor(kReadingFontSizes.front()));
        host->resize(480, 800);
        reader = new ReaderScreen(QStringLiteral("psa"), 119, *profiles, false, {QStringLiteral("bsb")});
        reader->setParent(host);
        reader->resize(host->size());
        host->show();
        ASSERT_TRUE(waitShown());
        click(QStringLiteral("verse-176"));
        QWidget* actions = find(QStringLiteral("verse-actions"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return actions->isVisible(); }));
        for (const double size : {kReadingFontSizes.front(), kReadingFontSizes.back()}) {
            SCOPED_TRACE(
                QStringLiteral("%1 at %2").arg(language == UiLanguage::mn ? "mn" : "en").arg(size).toStdString());
            scale->setScale(textScaleFor(size));
            // The new size is laid out over a few passes of the event loop, later on a busy machine.
            (void)QTest::qWaitFor([&] { return actions->height() >= actions->sizeHint().height(); }, 2000);
            EXPECT_GE(actions->height(), actions->sizeHint().height());  // not squeezed
            QScrollBar* bar = find<QScrollArea>(QStringLiteral("reader-content"))->verticalScrollBar();
            const auto lastBottom = [&] {
                return test::findVerse(window.get(), QStringLiteral("verse-row-176")).rectIn(host).bottom();
            };
            const auto actionsTop = [&] { return actions->mapTo(host, QPoint(0, 0)).y(); };
            (void)QTest::qWaitFor(
                [&] {
                    bar->setValue(bar->maximum());
                    return lastBottom() < actionsTop();
                },
                2000);
            EXPECT_LT(lastBottom(), actionsTop());
        }
        closeReader();
    }
}
