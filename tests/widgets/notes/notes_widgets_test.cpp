// The notes driven by their automation keys: the list, the editor with styled text, ink and a
// photo, the page's height, the two undos, and the note beside John 3 in the reader.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <cmath>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "l10n/app_copy.h"
#include "widgets/app_copy_scope.h"
#include "screens/notes/note_editor_screen.h"
#include "screens/notes/note_rows.h"
#include "screens/notes/notes_screen.h"
#include "screens/reader_screen.h"
#include "services/bible_service.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "services/profile_service.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "widgets/notes/note_dialogs.h"
#include "widgets/notes/note_companion.h"
#include "widgets/notes/note_page.h"
#include "widgets/notes/reading_workspace.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/swipe_list_view.h"
#include "widgets/text_scale.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"

using namespace velorin;
using test::findKey;
using test::tap;
using test::tapVerse;
using test::waitUntil;

namespace {

// Each test starts with an asset bundle installed on the registry, an in-memory preference store
// and a profile service whose profile "Anna" is already created and selected; the window is built
// by the test itself and torn down here.
class Notes : public ::testing::Test {
protected:
    // The profile is created and selected before any test adds a note or opens a screen.
    void SetUp() override {
        registry.setAssetBundle(bundle);
        setPlatformRegistry(&registry);
        test::await(profiles.initialize());
        // The service is passed as a coroutine parameter rather than captured, because a parameter
        // is copied into the coroutine frame while a capture lives in the temporary lambda, which
        // is gone once the expression ends; test::await runs the task to its end.
        test::await([](ProfileService* p) -> QCoro::Task<> {
            const UserProfile profile = co_await p->createProfile(QStringLiteral("Anna"));
            co_await p->selectProfile(profile.id());
        }(&profiles));
    }
    // The window goes first and deferred deletions are flushed, so widgets queued with deleteLater
    // are gone before the picker is put back and the platform registry is cleared.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        noteImagePicker() = previousPicker;
        setPlatformRegistry(nullptr);
    }

    // The notes tab in a window of that size.
    PageStack* openList(QSize size = {900, 700}) {
        // Assigning a new window destroys any window an earlier call made.
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* stack = new PageStack(window.get());
        stack->resize(size);
        stack->setFirst(new NotesScreen(profiles));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return stack;
    }
    // The editor is looked up by key on every call and is null until it has been pushed, which is
    // why callers wait for it to be both found and visible.
    NoteEditorScreen* editor() const { return findKey<NoteEditorScreen>(window.get(), QStringLiteral("note-editor")); }
    // A mouse drag as a hand makes it: fixed screen positions, whatever the widget does meanwhile.
    void drag(QWidget* on, QPoint from, QPoint to) {
        const QPointF start = on->mapToGlobal(QPointF(from));
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        for (int n = 1; n <= 6; ++n) {
            const QPointF global = start + QPointF(to - from) * n / 6.0;
            // The button is NoButton but the held buttons include LeftButton, as for a real move
            // with the button down.
            QMouseEvent move(QEvent::MouseMove, on->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(on, &move);
        }
        QTest::mouseRelease(on, Qt::LeftButton, {}, on->mapFromGlobal(start + QPointF(to - from)).toPoint());
    }
    // A solid-colour JPEG of the given size, always written to the same path, so a second call
    // overwrites the first file.
    QString jpegFile(QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x2E, 0x7D, 0x32));
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        image.save(path, "JPEG");
        return path;
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    // Shared with the registry in SetUp.
    std::shared_ptr<test::TestAssets> bundle = std::make_shared<test::TestAssets>();
    platform::PluginRegistry registry;
    platform::MemoryPreferenceStore store;
    ProfileService profiles{store};
    std::unique_ptr<QWidget> window;
    // Captured when the fixture is built, before any test replaces the picker, and restored in
    // TearDown.
    ImagePicker previousPicker = noteImagePicker();
};

TEST_F(Notes, ANoteWrittenWithColourInkAndAPhotoIsStoredAndListed) {
    openList();
    // With no notes stored, the list shows its empty state, and that state's create button opens
    // the editor.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("notes-empty-create")));
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
    NotePage* page = editor()->page();
    QTextEdit* body = page->body();
    body->setFocus();
    QTest::keyClicks(body, QStringLiteral("Psalm 23"));
    // A colour chosen with a caret colours what is typed next, and becomes the pen's colour.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-style")));
    // The colour swatches only exist once the style control has been opened.
    ASSERT_TRUE(waitUntil([&] { return findKey(window.get(), QStringLiteral("note-color-ffb00020")); }));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-color-ffb00020")));
    // Writing goes on where it was.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == body; }, 1000));
    // The focus wait above is an EXPECT and may fail without stopping the test, so focus is set
    // again before typing.
    body->setFocus();
    QTest::keyClicks(body, QStringLiteral(" red"));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-pen")));
    QWidget* ink = findKey(window.get(), QStringLiteral("note-ink"));
    // With the pen chosen, the drag over the ink layer draws one stroke, which must carry the
    // colour value chosen above.
    drag(ink, {40, 200}, {300, 260});
    ASSERT_TRUE(editor()->session().ink());
    EXPECT_EQ(editor()->session().ink()->strokes()[0].colorValue(), 0xFFB00020);

    // The picker is replaced by one that returns a 1200 × 900 JPEG without a dialog; TearDown puts
    // the old one back.
    noteImagePicker() = [path = jpegFile({1200, 900})](QWidget*) { return path; };
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-photo")));
    ASSERT_TRUE(waitUntil([&] { return editor()->session().photos().size() == 1; }));  // read off the UI thread
    const QString id = editor()->session().photos()[0].id();
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-keyboard")));  // photos move with the text tool
    QWidget* photo = findKey(window.get(), QStringLiteral("note-photo-") + id);
    ASSERT_TRUE(photo && photo->isVisible());
    // Photo positions are checked as fractions of the viewport width: the test expects the photo
    // to start at x = 0.08 and a 50-pixel move to add 50 / width, so at a width of 800 it would be
    // 0.08 + 0.0625 = 0.1425.
    const double width = page->viewport()->width();
    // The 20-pixel vertical part of the move is not checked.
    drag(photo, {30, 30}, {30 + 50, 30 + 20});
    EXPECT_NEAR(editor()->session().photos()[0].x(), 0.08 + 50 / width, 1e-9);

    // The note is stored when saved, so exactly one note is expected right after the tap.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-save")));
    ASSERT_EQ(profiles.notes().size(), 1);
    const Note note = profiles.notes()[0];
    EXPECT_EQ(note.content(), QStringLiteral("Psalm 23 red"));
    // "Psalm 23" is eight characters, so the span from 8 to 12 covers " red" including its leading
    // space, the text typed after the colour was chosen.
    EXPECT_EQ(note.spans(), QList<NoteSpan>{NoteSpan(8, 12, false, 0xFFB00020)});
    EXPECT_TRUE(note.hasHandwriting());
    ASSERT_EQ(note.photos().size(), 1);
    // The photo is kept as Base64 image data; decoded, it is 480 pixels wide where the picked file
    // was 1200.
    const QImage stored = QImage::fromData(QByteArray::fromBase64(note.photos()[0].dataBase64().toLatin1()));
    EXPECT_EQ(stored.width(), 480);  // reduced before it was kept

    // The list tile for the note appears asynchronously, so the test waits for it before tapping
    // it.
    ASSERT_TRUE(waitUntil([&] { return bool(test::findRow(window.get(), QStringLiteral("note-tile-") + note.id())); }));
    // Opening and leaving again stores nothing.
    const DateTime updated = note.updatedAt();
    ASSERT_TRUE(test::tapRow(window.get(), QStringLiteral("note-tile-") + note.id()));
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
    EXPECT_EQ(editor()->page()->body()->toPlainText(), QStringLiteral("Psalm 23 red"));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("app-bar-back")));
    EXPECT_EQ(profiles.notes()[0].updatedAt(), updated);
}

TEST_F(Notes, TextUndoAndStrokeUndoStayApart) {
    openList();
    // With no notes, the list's own create button is used rather than the empty-state one.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("notes-create")));
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
    QTextEdit* body = editor()->page()->body();
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-pen")));
    // One horizontal stroke, drawn before any text is typed.
    drag(findKey(window.get(), QStringLiteral("note-ink")), {40, 300}, {200, 300});
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-keyboard")));
    body->setFocus();
    QTest::keyClicks(body, QStringLiteral("abc"));
    // Ctrl+Z in the body must undo the whole of "abc" and leave the stroke untouched.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor()->session().body().text(), QString());
    EXPECT_EQ(editor()->session().ink()->strokes().size(), 1);
    QTest::keyClicks(body, QStringLiteral("xyz"));
    // The ink undo takes the only stroke away; with no strokes left, ink() is expected to be
    // empty, and the text typed after the text undo stays.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-undo-ink")));
    EXPECT_FALSE(editor()->session().ink());
    EXPECT_EQ(editor()->session().body().text(), QStringLiteral("xyz"));
}

TEST_F(Notes, ThePageGrowsWithWrappedTextAndWithPhotos) {
    // A narrow window, so the long paragraph wraps onto many lines.
    openList({420, 600});
    ASSERT_TRUE(tap(window.get(), QStringLiteral("notes-create")));
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
    NotePage* page = editor()->page();
    // One paragraph, no line breaks: only the real layout knows how tall it is.
    QString words;
    // 120 words make 1080 characters in one paragraph, far taller than a 600-pixel window once
    // wrapped.
    for (int n = 0; n < 120; ++n) words += QStringLiteral("shepherd ");
    page->body()->setFocus();
    QTest::keyClicks(page->body(), words);
    QApplication::processEvents();
    // The document's own layout height is the measure the canvas must reach.
    const double textHeight = page->body()->document()->size().height();
    EXPECT_GT(textHeight, page->viewport()->height());
    EXPECT_GE(page->canvas()->height(), textHeight);
    // After scrolling to the end, the caret, which sits at the end of the typed text, must lie
    // within the viewport.
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    const QRect caret = page->body()->cursorRect();
    const QPoint inViewport = page->body()->viewport()->mapTo(page->viewport(), caret.bottomLeft());
    EXPECT_LE(inViewport.y(), page->viewport()->height());  // the last line can be reached

    // The photo's position and size are in viewport widths: y = 12.0 plus a height of 0.5 means
    // the canvas must reach 12.5 widths, about 5000 pixels for a viewport 400 pixels wide.
    QList<NotePhoto> photos{NotePhoto(QStringLiteral("far"), 0.1, 12.0, 0.5, 0.5, QStringLiteral("@@"))};
    editor()->session().setPhotos(photos);
    EXPECT_GE(page->canvas()->height(), 12.5 * page->viewport()->width());
    QWidget* photo = findKey(window.get(), QStringLiteral("note-photo-far"));
    ASSERT_TRUE(photo);
    // Moved far to the left and above the page, it stays on it.
    drag(photo, {20, 20}, {-500, -20000});
    EXPECT_DOUBLE_EQ(editor()->session().photos()[0].x(), 0);
    EXPECT_DOUBLE_EQ(editor()->session().photos()[0].y(), 0);
}

TEST_F(Notes, ASwipeAsksBeforeTheNoteGoesAndTheCardCollapsesFirst) {
    // The note exists before the list is opened, so its card is there from the start.
    test::await(profiles.addNote(Note(QStringLiteral("Gone"), QStringLiteral("Gone"))));
    const QString id = profiles.notes()[0].id();
    openList();
    const QString key = QStringLiteral("note-tile-") + id;
    ASSERT_TRUE(waitUntil([&] { return bool(test::findRow(window.get(), key)); }));
    SwipeListView* list = findKey<SwipeListView>(window.get(), QStringLiteral("notes-list"));
    QWidget* viewport = list->viewport();
    const test::ViewRow card = test::findRow(window.get(), key);
    const int y = card.rect().center().y();
    // A swipe to the right leaves the card where it was.
    drag(viewport, {400, y}, {600, y});  // towards the end: nothing
    EXPECT_EQ(list->swipeOffset(card.index), 0);
    // A 400-pixel swipe to the left asks for confirmation instead of deleting.
    drag(viewport, {600, y}, {200, y});
    QDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = window->findChild<QDialog*>(QStringLiteral("note-delete-dialog"))); }));
    EXPECT_GT(list->swipeOffset(card.index), 0);  // held aside while the question is open
    // Declining brings the card back to offset 0 and keeps the note.
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return list->swipeOffset(card.index) == 0; }));
    EXPECT_EQ(profiles.notes().size(), 1);

    // Yes: the card slides out and collapses (300 ms) before the note is deleted.
    const test::WithAnimations animations;
    // Taken before the second swipe, as the full height the collapsing card must drop below.
    const int height = card.rect().height();
    drag(viewport, {600, y}, {200, y});
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = window->findChild<QDialog*>(QStringLiteral("note-delete-dialog"))) && dialog->isVisible();
    }));
    ASSERT_TRUE(tap(dialog, QStringLiteral("note-delete-confirm")));
    // Confirming starts the dismissal, but the note is still stored at this point.
    EXPECT_TRUE(list->isDismissing());
    EXPECT_EQ(profiles.notes().size(), 1);
    // Waits for a frame where the row is still present with a height between zero and its full
    // height, that is, mid-collapse.
    ASSERT_TRUE(waitUntil([&] {
        const test::ViewRow row = test::findRow(window.get(), key);
        return row && row.rect().height() > 0 && row.rect().height() < height;
    }));
    EXPECT_EQ(profiles.notes().size(), 1);
    // Only after the collapse is the note removed, and the list then falls back to its empty
    // state.
    ASSERT_TRUE(waitUntil([&] { return profiles.notes().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return findKey(window.get(), QStringLiteral("notes-empty-title")); }));
}

TEST_F(Notes, KeysOpenAndDeleteTheCurrentCard) {
    // Added in this order, "Newer" is expected at row 0, so the list shows the newest first.
    test::await(profiles.addNote(Note(QStringLiteral("Older"), QStringLiteral("Older"))));
    test::await(profiles.addNote(Note(QStringLiteral("Newer"), QStringLiteral("Newer"))));
    openList();
    SwipeListView* list = findKey<SwipeListView>(window.get(), QStringLiteral("notes-list"));
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Newer"));
    list->setFocus();
    // End marks the last card, "Older", and Delete asks about that card.
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Delete);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = window->findChild<QDialog*>(QStringLiteral("note-delete-dialog"))) && dialog->isVisible();
    }));
    ASSERT_TRUE(tap(dialog, QStringLiteral("note-delete-confirm")));
    ASSERT_TRUE(waitUntil([&] { return profiles.notes().size() == 1; }));
    EXPECT_EQ(profiles.notes()[0].title(), QStringLiteral("Newer"));
    list->setFocus();
    // Home marks the first card again and Return opens it in the editor.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
    EXPECT_EQ(editor()->page()->body()->toPlainText(), QStringLiteral("Newer"));
}

// The new-note button at the largest text size: its icon shows, its label is whole or cut at its
// end only, it stays inside the screen, and the last card can be scrolled clear of it.
TEST_F(Notes, TheNewNoteButtonKeepsItsIconAndLeavesTheLastCardFree) {
    // Six cards, so the list can be scrolled and the last card can end up under the button.
    for (int n = 0; n < 6; ++n) test::await(profiles.addNote(Note(QStringLiteral("Card %1").arg(n), QStringLiteral("Text"))));
    struct Case {
        UiLanguage language;
        int width;
    } cases[] = {{UiLanguage::mn, 480}, {UiLanguage::mn, 320}, {UiLanguage::en, 1280}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.language) << " " << c.width);
        window = std::make_unique<QWidget>();
        // The scope sets the copy language for everything under this window.
        new AppCopyScope(window.get(), AppCopy(c.language));
        auto* scale = new TextScaleService(window.get());
        window->resize(c.width, 800);
        auto* stack = new PageStack(window.get());
        stack->resize(c.width, 800);
        auto* screen = new NotesScreen(profiles);
        stack->setFirst(screen);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The largest text size chosen while the list is shown.
        scale->setScale(textScaleFor(28));
        // A second pass also runs events posted while the first was handled.
        QApplication::processEvents();
        QApplication::processEvents();
        auto* button = findKey<QPushButton>(window.get(), QStringLiteral("notes-create"));
        auto* icon = findKey<QLabel>(window.get(), QStringLiteral("notes-create-icon"));
        auto* label = findKey<QLabel>(window.get(), QStringLiteral("notes-create-label"));
        ASSERT_TRUE(button && icon && label);
        EXPECT_TRUE(icon->isVisible());
        EXPECT_GT(icon->width(), 0);
        const QString full = AppCopy(c.language).newNote();
        const QString shown = label->text();
        // A cut label ends with an ellipsis and the rest is a prefix of the full text: for a full
        // "New note", "New n…" passes after chopping the ellipsis.
        if (shown != full) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
            EXPECT_TRUE(full.startsWith(shown.chopped(1))) << qPrintable(shown);
        }
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width());
        // The button's rectangle in screen coordinates must lie wholly inside the screen.
        const QRect area(button->mapTo(screen, QPoint(0, 0)), button->size());
        EXPECT_TRUE(screen->rect().contains(area));
        // Scrolled to the end, the last card ends above the button.
        SwipeListView* list = screen->list();
        list->scrollToBottom();
        QApplication::processEvents();
        // The last row's card rectangle, taken from the delegate's own layout, must end above the
        // button's top edge.
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        auto* delegate = static_cast<NoteDelegate*>(list->itemDelegate());
        const QRect card = delegate->parts(list->visualRect(last), last).card;
        EXPECT_LT(list->viewport()->mapTo(screen, card.bottomLeft()).y(), area.top());
        // Each case builds its own window; deferred deletions are flushed before the next one.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Two preview lines and the chips fit inside the card at every text size.
TEST_F(Notes, ACardWithChipsShowsBothPreviewLines) {
    QString words;
    // 60 words are enough to fill more than two preview lines at any tested size.
    for (int n = 0; n < 60; ++n) words += QStringLiteral("shepherd ");
    const QList<VerseReference> five{
        {"jhn", 3, "16"}, {"jhn", 3, "17"}, {"gen", 1, "1"}, {"psa", 23, "1"}, {"rom", 8, "28"}};
    // Three notes: one without links, one with two linked verses, one with all five.
    test::await(profiles.addNote(Note(QStringLiteral("Plain"), words)));
    test::await(profiles.addNote(Note(QStringLiteral("Linked"), words, {.linkedVerses = five.mid(0, 2)})));
    test::await(profiles.addNote(Note(QStringLiteral("Many"), words, {.linkedVerses = five})));
    window = std::make_unique<QWidget>();
    auto* scale = new TextScaleService(window.get());
    window->resize(480, 800);
    auto* stack = new PageStack(window.get());
    stack->resize(480, 800);
    auto* screen = new NotesScreen(profiles);
    stack->setFirst(screen);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    SwipeListView* list = screen->list();
    auto* delegate = static_cast<NoteDelegate*>(list->itemDelegate());
    // The preview line height the test expects is 14 pixels scaled by size / 18 and rounded: 14 at
    // size 18, and 14 × 28 / 18 ≈ 21.8, so 22, at size 28.
    for (double size : {18.0, 28.0}) {
        scale->setScale(textScaleFor(size));
        QCoreApplication::processEvents();
        QFont font;
        font.setFamilies(appFontFamilies());
        font.setPixelSize(static_cast<int>(std::lround(14 * size / 18)));
        const int previewLine = QFontMetrics(font).lineSpacing();
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QRect rect = list->visualRect(index);
            const NoteDelegate::Parts parts = delegate->parts(rect, index);
            const QString what =
                index.data(Qt::DisplayRole).toString() + QStringLiteral(" at ") + QString::number(size);
            // The preview must hold two of those lines and stay inside the card, and the card
            // inside its row.
            EXPECT_GE(parts.preview.height(), 2 * previewLine) << what.toStdString();
            EXPECT_TRUE(parts.card.contains(parts.preview)) << what.toStdString();
            EXPECT_TRUE(rect.contains(parts.card)) << what.toStdString();
            // Chips, when present, sit below the preview and inside the card.
            if (!parts.chips.isEmpty()) {
                EXPECT_GT(parts.chips.top(), parts.preview.bottom()) << what.toStdString();
                EXPECT_TRUE(parts.card.contains(parts.chips)) << what.toStdString();
            }
            if (!parts.more.isEmpty()) {
                EXPECT_TRUE(parts.card.contains(parts.more)) << what.toStdString();
            }
        }
    }
    // Row 0 is the last note added, "Many", whose five linked verses give "2 more verses".
    EXPECT_EQ(list->model()->index(0, 0).data(NoteListModel::MoreRole).toString(), QStringLiteral("2 more verses"));
}

TEST_F(Notes, AHiddenListWaitsAndCatchesUpWhenShown) {
    test::await(profiles.addNote(Note(QStringLiteral("First"), QStringLiteral("First"))));
    PageStack* stack = openList();
    SwipeListView* list = findKey<SwipeListView>(window.get(), QStringLiteral("notes-list"));
    QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 1);
    // The editor on top hides the list: a new note waits until the list shows again.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("notes-create")));
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
    // The list is hidden while the editor is on top.
    ASSERT_FALSE(list->isVisible());
    // Counts insertions from the moment the list is hidden.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    test::await(profiles.addNote(Note(QStringLiteral("Second"), QStringLiteral("Second"))));
    // A note added while the list is hidden does not reach the model yet.
    EXPECT_EQ(model->rowCount(), 1);
    stack->popToFirst();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    // Once the list shows again, the new note arrives in a single row insertion at the top.
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Second"));
}

TEST(ReadingWorkspaceRules, ArrangementAndShares) {
    struct Case {
        int w, h;
        bool keyboard, side;
    } sides[] = {{599, 900, false, false}, {600, 212, false, true}, {600, 211, false, false}, {600, 180, true, true}};
    for (const Case& c : sides)
        EXPECT_EQ(ReadingWorkspace::useSideBySide(c.w, c.h, c.keyboard), c.side) << c.w << "x" << c.h;
    // The stacked heights expected: 240 for 560, 88 for 300, and 0 for 280 with the third argument
    // set, and 0 for 560 when the second argument is false.
    EXPECT_EQ(ReadingWorkspace::stackedBibleHeight(560, true, false), 240);
    EXPECT_EQ(ReadingWorkspace::stackedBibleHeight(300, true, true), 88);
    EXPECT_EQ(ReadingWorkspace::stackedBibleHeight(280, true, true), 0);
    EXPECT_TRUE(ReadingWorkspace::stackedBarShown(280, 0, true));
    EXPECT_FALSE(ReadingWorkspace::stackedBarShown(200, 0, true));
    EXPECT_EQ(ReadingWorkspace::stackedBibleHeight(560, false, false), 0);
}

class NoteInReader : public Notes {
protected:
    ReaderScreen* openReader(QSize size) {
        // The reader needs a translation before John 3 can load.
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* stack = new PageStack(window.get());
        stack->resize(size);
        auto* reader = new ReaderScreen(QStringLiteral("jhn"), 3, profiles);
        stack->setFirst(reader);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Returns only once the chapter has finished loading.
        EXPECT_TRUE(waitUntil([&] { return !reader->isLoading(); }));
        return reader;
    }
};

TEST_F(NoteInReader, VersesAddedFromTheReaderAreSavedBesideJohn3) {
    ReaderScreen* reader = openReader({1400, 900});
    ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
    auto* workspace = findKey<ReadingWorkspace>(window.get(), QStringLiteral("readingWorkspace"));
    ASSERT_TRUE(workspace);
    // At 1400 × 900 the workspace lays the note out beside the passage.
    EXPECT_TRUE(workspace->sideBySide());
    ASSERT_TRUE(tapVerse(window.get(), QStringLiteral("verse-16")));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("verse-add-note")));
    ASSERT_TRUE(
        waitUntil([&] { return reader->companion() && !reader->companion()->session().body().text().isEmpty(); }));
    // The verse is written into the note as a line starting with its number.
    EXPECT_TRUE(reader->companion()->session().body().text().startsWith(QStringLiteral("16 ")));
    // The note is stored by itself after the edit, so the test waits up to three seconds.
    ASSERT_TRUE(waitUntil([&] { return profiles.notes().size() == 1; }, 3000));  // a second after the change
    EXPECT_EQ(profiles.notes()[0].linkedVerses(), (QList<VerseReference>{{QStringLiteral("jhn"), 3, "16"}}));
    ASSERT_TRUE(findKey(window.get(), QStringLiteral("note-linked-0")));

    ASSERT_TRUE(tap(window.get(), QStringLiteral("readingNoteClose")));
    ASSERT_TRUE(waitUntil([&] { return !reader->noteOpen(); }));
    // Opening again finds the chapter's note.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
    ASSERT_TRUE(reader->companion());
    // Reopening in the same chapter finds the note saved before rather than starting a new one.
    EXPECT_EQ(reader->companion()->note()->id(), profiles.notes()[0].id());
    window->resize(500, 800);
    // The page stack is not laid out by the window, so it is resized by hand; the narrower size
    // must switch the workspace to stacked.
    window->findChild<PageStack*>()->resize(500, 800);
    ASSERT_TRUE(waitUntil([&] {
        auto* w = findKey<ReadingWorkspace>(window.get(), QStringLiteral("readingWorkspace"));
        return w && !w->sideBySide();
    }));
}

// A verse line is longer than a title: the note opens again with exactly the text it was saved
// with, beside the passage and in the full editor, and a second visit stores nothing more.
TEST_F(NoteInReader, ANoteWithAVerseFromTheReaderOpensAgainAsItWasWritten) {
    ReaderScreen* reader = openReader({1400, 900});
    ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
    ASSERT_TRUE(tapVerse(window.get(), QStringLiteral("verse-16")));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("verse-add-note")));
    ASSERT_TRUE(
        waitUntil([&] { return reader->companion() && !reader->companion()->session().body().text().isEmpty(); }));
    const QString written = reader->companion()->session().body().text();
    // The first line break has to come after character 80, so the first line is longer than a
    // title.
    ASSERT_GT(written.indexOf(QLatin1Char('\n')), 80) << "the verse line is longer than a title";
    ASSERT_TRUE(tap(window.get(), QStringLiteral("readingNoteClose")));
    ASSERT_TRUE(waitUntil([&] { return !reader->noteOpen(); }));
    ASSERT_EQ(profiles.notes().size(), 1);
    const Note saved = profiles.notes()[0];
    // Closing stores the text exactly as written.
    EXPECT_EQ(saved.content(), written);

    ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
    ASSERT_TRUE(reader->companion());
    EXPECT_EQ(reader->companion()->session().body().text(), written);
    // The text held by the session and the text read back from the page's document must both match
    // what was written.
    EXPECT_EQ(NoteTextController::documentText(*reader->companion()->page()->body()->document()), written);
    ASSERT_TRUE(tap(window.get(), QStringLiteral("readingNoteClose")));
    ASSERT_TRUE(waitUntil([&] { return !reader->noteOpen(); }));
    // The whole stored note, timestamps included, must equal the one saved on the first visit.
    EXPECT_EQ(profiles.notes()[0], saved) << "reopening and closing stores nothing";

    // Built straight from the saved note, without the reader, the full editor must show the same
    // text.
    NoteEditorScreen editor(profiles, saved);
    EXPECT_EQ(editor.session().body().text(), written);
}

}  // namespace
