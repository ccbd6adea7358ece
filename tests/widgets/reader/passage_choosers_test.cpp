// The reader's passage panel and sheet, and the books tab's passage picker.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "screens/passage_picker.h"
#include "screens/reader_route.h"
#include "services/bible_service.h"
#include "support/test_support.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/reader_passage_panel.h"

using namespace velorin;

namespace {

// Each test loads the real assets and the "bsb" translation; the window is built by the test and
// torn down here.
class Choosers : public ::testing::Test {
protected:
    void SetUp() override {
        registry.setAssetBundle(std::make_shared<platform::FileAssetBundle>(test::assetRoot()));
        setPlatformRegistry(&registry);
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
    }
    // Dereferences the lookup, so it is only used with ids that exist.
    BookMeta book(const QString& id) const { return *BibleService::instance().getBookById(id); }
    template <typename T = QWidget>
    T* find(const QString& key) const {
        return window->findChild<T*>(key);
    }
    // True only when the widget exists and is visible.
    bool shown(const QString& key) const {
        QWidget* widget = find(key);
        return widget && widget->isVisible();
    }

    platform::PluginRegistry registry;
    std::unique_ptr<QWidget> window;
};

}  // namespace

TEST(PassageSheet, Heights) {
    const struct {
        double height, keyboard, expected;
    } cases[] = {{800, 0, 736}, {800, 300, 476}, {400, 0, 360}, {300, 0, 276}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(readerPassageSheetHeight(c.height, c.keyboard), c.expected) << c.height;
}

TEST_F(Choosers, PickerOffsetsPutTheTappedBookThird) {
    const QList<BookMeta> books = BibleService::instance().oldTestamentBooks() + BibleService::instance().newTestamentBooks();
    BookMeta unknown = book(QStringLiteral("gen"));
    unknown.id = QStringLiteral("xyz");
    const struct {
        BookMeta book;
        int expected;
    } cases[] = {{books[0], 0}, {books[1], 0}, {books[2], 0}, {books[10], 384}, {unknown, 0}};
    for (const auto& c : cases) EXPECT_EQ(DualPickerPage::offsetFor(books, c.book), c.expected) << c.book.id.toStdString();
    // An empty list also gives 0.
    EXPECT_EQ(DualPickerPage::offsetFor({}, books[10]), 0);
}

TEST_F(Choosers, PanelStepsSearchAndChoice) {
    std::optional<std::pair<QString, int>> chosen;
    QList<bool> steps;
    window = std::make_unique<QWidget>();
    window->resize(300, 700);
    auto* panel = new ReaderPassagePanel(
        QStringLiteral("jhn"), 3, [&](const BookMeta& b, int n) { chosen = {b.id, n}; }, {},
        [&](bool chapters) { steps << chapters; }, window.get());
    panel->resize(300, 700);
    window->show();
    QTest::qWait(10);
    // Opened on John 3, the panel starts on the chapter step, with chapter 3 checked.
    EXPECT_EQ(steps, QList<bool>{true});
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("panel-chapter-3"))->isChecked());
    EXPECT_TRUE(shown(QStringLiteral("panel-chapter-grid-jhn")));

    find<QAbstractButton>(QStringLiteral("panel-book-strip"))->click();
    EXPECT_FALSE(panel->showingChapters());
    auto* search = find<QLineEdit>(QStringLiteral("panel-book-search"));
    // A search of only spaces filters nothing: the first and the last books stay shown.
    search->setText(QStringLiteral("   "));
    EXPECT_TRUE(shown(QStringLiteral("panel-book-gen")));
    EXPECT_TRUE(shown(QStringLiteral("panel-book-rev")));
    // A search that matches no book hides the whole list.
    search->setText(QStringLiteral("zzzz"));
    EXPECT_FALSE(shown(QStringLiteral("panel-book-list")));
    search->clear();
    EXPECT_TRUE(shown(QStringLiteral("panel-book-jhn")));

    // Another book's grid has no current cell; a chapter tap hands that book over.
    find<QAbstractButton>(QStringLiteral("panel-book-rom"))->click();
    EXPECT_TRUE(panel->showingChapters());
    EXPECT_TRUE(shown(QStringLiteral("panel-chapter-grid-rom")));
    // Romans has 16 chapter cells, and none is checked because Romans is not the passage being
    // read.
    for (int n = 1; n <= 16; ++n) EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("panel-chapter-%1").arg(n))->isChecked());
    find<QAbstractButton>(QStringLiteral("panel-chapter-8"))->click();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->first, "rom");
    EXPECT_EQ(chosen->second, 8);
    // Steps so far: chapters on opening, books after the strip, chapters again after Romans.
    EXPECT_EQ(steps, (QList<bool>{true, false, true}));
}

TEST_F(Choosers, AHeldGridIsBuiltForThePassageShownWhenReleased) {
    // Released while shown, or while hidden and then shown; or a book chosen by hand first.
    enum class Release { shown, hiddenThenShown, byChoosingABook };
    // Each pass builds its own window and panel.
    for (const Release release : {Release::shown, Release::hiddenThenShown, Release::byChoosingABook}) {
        SCOPED_TRACE(static_cast<int>(release));
        std::optional<std::pair<QString, int>> chosen;
        window = std::make_unique<QWidget>();
        window->resize(300, 700);
        auto* panel = new ReaderPassagePanel(
            QStringLiteral("jhn"), 3, [&](const BookMeta& b, int n) { chosen = {b.id, n}; }, {}, {}, window.get(),
            ReaderPassagePanel::Grid::held);
        panel->resize(300, 700);
        if (release != Release::hiddenThenShown) window->show();
        QTest::qWait(10);
        EXPECT_FALSE(find(QStringLiteral("panel-chapter-1")));
        EXPECT_TRUE(panel->showingChapters());
        // The reader moved on while the grid was held.
        panel->setPassage(QStringLiteral("rom"), 8);
        if (release == Release::byChoosingABook) {
            find<QAbstractButton>(QStringLiteral("panel-book-strip"))->click();
            find<QAbstractButton>(QStringLiteral("panel-book-rom"))->click();
        } else {
            panel->releaseGrid();
            if (release == Release::hiddenThenShown) {
                // Released while hidden, the grid is still not built until the window is shown.
                EXPECT_FALSE(find(QStringLiteral("panel-chapter-1")));
                window->show();
            }
        }
        EXPECT_FALSE(panel->gridHeld());
        ASSERT_TRUE(shown(QStringLiteral("panel-chapter-grid-rom")));
        // No cell 17 exists, so the grid belongs to Romans with its 16 chapters and not to John.
        EXPECT_FALSE(find(QStringLiteral("panel-chapter-17")));
        EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("panel-chapter-8"))->isChecked());
        find<QAbstractButton>(QStringLiteral("panel-chapter-2"))->click();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->first, "rom");
        EXPECT_EQ(chosen->second, 2);
        window.reset();
    }
}

TEST_F(Choosers, TheSheetClosesBeforeTheChoiceArrives) {
    window = std::make_unique<QWidget>();
    window->resize(500, 800);
    window->show();
    bool sheetGoneFirst = false;
    Sheet* sheet = openReaderPassageSheet(window.get(), QStringLiteral("jhn"), 3, [&](const BookMeta&, int n) {
        // Records true only if, when the choice arrives, no overlay remains in the window and the
        // chapter is 3.
        sheetGoneFirst = Overlay::topmostIn(window.get()) == nullptr && n == 3;
    });
    ASSERT_TRUE(sheet);
    // 736 is the height the Heights test expects for an 800-pixel window without a keyboard.
    EXPECT_EQ(find(QStringLiteral("reader-passage-sheet"))->height(), 736);
    find<QAbstractButton>(QStringLiteral("panel-chapter-3"))->click();
    EXPECT_TRUE(sheetGoneFirst);
}

TEST_F(Choosers, PickerPagesByWidthAndTheChoiceLandsAboveTheCaller) {
    // 600 and 599 pixels fall on either side of the switch between the two picker layouts.
    for (const int width : {600, 599}) {
        window = std::make_unique<QWidget>();
        window->resize(width, 700);
        auto* stack = new PageStack(window.get());
        stack->resize(width, 700);
        auto* caller = new QWidget();
        stack->setFirst(caller);
        window->show();
        int depthAtChoice = -1;
        std::optional<std::pair<QString, int>> chosen;
        showPassagePicker(caller, book(QStringLiteral("jhn")), [&](const BookMeta& b, int n) {
            // Depth 1 at the moment of the choice means the picker page was popped before the
            // callback ran.
            depthAtChoice = stack->depth();
            chosen = {b.id, n};
        });
        ASSERT_EQ(stack->depth(), 2);
        const bool dual = width >= 600;
        // At 600 pixels the page with books and chapters side by side opens; at 599 only the
        // chapter page does.
        EXPECT_EQ(stack->top()->objectName(), dual ? "passage-picker-page" : "picker-chapters-page");
        if (dual) {
            // Choosing another book first hands that book over.
            find<QAbstractButton>(QStringLiteral("picker-book-rom"))->click();
            // Flushes deferred deletions so the old book's chapter list is gone before the new one
            // is looked for.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(find(QStringLiteral("picker-chapter-list-rom")));
        }
        find<QAbstractButton>(QStringLiteral("chapter-button-2"))->click();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(depthAtChoice, 1);
        // In the dual page the chosen book is the one tapped last, Romans; otherwise it is John.
        EXPECT_EQ(chosen->first, dual ? "rom" : "jhn");
        EXPECT_EQ(chosen->second, 2);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Choosers, BackOnTheSheetsChapterStepShowsTheBooksFirst) {
    window = std::make_unique<QWidget>();
    window->resize(500, 800);
    window->show();
    QPointer<Sheet> sheet = openReaderPassageSheet(window.get(), QStringLiteral("jhn"), 3, {});
    QTest::qWait(10);
    ASSERT_TRUE(shown(QStringLiteral("panel-chapter-step")));
    // The first dismiss on the chapter step goes back to the book step and leaves the sheet open.
    sheet->dismiss();  // what the back action does
    EXPECT_TRUE(sheet->isOpen());
    EXPECT_TRUE(shown(QStringLiteral("panel-book-step")));
    sheet->dismiss();
    // The second dismiss closes the sheet; once deletions are flushed, the guarded pointer is
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
}

// The picker's book list and chapter list are one Tab stop each, never a stop per row: the arrows
// move a ringed row, and Return opens it as Space does.
TEST_F(Choosers, ThePickersListsAreOneTabStopEachAndReturnOpensTheMarkedRow) {
    // The object name of the focused widget, or an empty string when nothing has focus.
    const auto focusKey = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    // Object names of the visible rows whose keyCurrent property is set, which is the ringed row.
    const auto marked = [this] {
        QStringList keys;
        for (QAbstractButton* row : window->findChildren<QAbstractButton*>())
            if (row->property("keyCurrent").toBool() && row->isVisible()) keys << row->objectName();
        return keys;
    };
    for (const int width : {600, 599}) {
        SCOPED_TRACE(width);
        const bool dual = width >= 600;
        window = std::make_unique<QWidget>();
        window->resize(width, 700);
        auto* stack = new PageStack(window.get());
        stack->resize(width, 700);
        stack->setFirst(new QWidget());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        std::optional<std::pair<QString, int>> chosen;
        showPassagePicker(stack->top(), book(QStringLiteral("jhn")),
                          [&](const BookMeta& b, int n) { chosen = {b.id, n}; });
        QCoreApplication::processEvents();

        QStringList stops;
        // Tabs at most 20 times and stops at the first stop seen twice, so the list holds one full
        // cycle of stops.
        for (int i = 0; i < 20; ++i) {
            press(Qt::Key_Tab);
            if (stops.contains(focusKey())) break;
            stops << focusKey();
        }
        // No chapter button and no single book row may be a stop; only the book list as a whole
        // may be.
        for (const QString& stop : stops)
            EXPECT_TRUE(!stop.startsWith(QLatin1String("chapter-button-")) &&
                        (!stop.startsWith(QLatin1String("picker-book-")) || stop == "picker-book-list"))
                << stop.toStdString();
        EXPECT_TRUE(stops.contains(QStringLiteral("picker-chapter-list-jhn")));
        // The book list is a stop only in the dual layout.
        EXPECT_EQ(stops.contains(QStringLiteral("picker-book-list")), dual);

        QString chapters = QStringLiteral("picker-chapter-list-jhn");
        if (dual) {
            for (int i = 0; i < 20 && focusKey() != "picker-book-list"; ++i) press(Qt::Key_Tab);
            EXPECT_EQ(marked(), QStringList{"picker-book-jhn"});
            // Two steps down from John reach Romans.
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            ASSERT_EQ(marked(), QStringList{"picker-book-rom"});
            EXPECT_TRUE(find(QStringLiteral("picker-book-rom"))->findChild<QWidget*>("cell-key-mark")->isVisible());
            // Return opens the ringed book's chapters and leaves focus on the book list.
            press(Qt::Key_Return);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            chapters = QStringLiteral("picker-chapter-list-rom");
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(chapters); }, 2000));
            EXPECT_EQ(focusKey(), "picker-book-list");
        }
        for (int i = 0; i < 20 && focusKey() != chapters; ++i) press(Qt::Key_Tab);
        ASSERT_EQ(focusKey(), chapters);
        // On entering the chapter list, chapter 1 is the ringed row.
        EXPECT_EQ(marked(), QStringList{"chapter-button-1"});
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        // Two steps down ring chapter 3, and Return chooses it.
        press(Qt::Key_Return);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->first, dual ? "rom" : "jhn");
        EXPECT_EQ(chosen->second, 3);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
