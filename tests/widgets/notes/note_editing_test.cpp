// Writing notes as a user does, with real keys, clicks, touches and input-method events: nothing
// typed is lost (another editor of the same note, a crash, an oversized paste), the tools leave
// the keys with the text, fingers draw, large photos open, and the pane and bars keep their
// shape in narrow windows and both looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTextCursor>
#include <QDialog>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <variant>

#include "app_platform.h"
#include "l10n/app_copy.h"
#include "l10n/note_paste_copy.h"
#include "models/json_fields.h"
#include "models/note_rules.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/notes/note_editor_screen.h"
#include "screens/reader_screen.h"
#include "services/bible_service.h"
#include "services/clock.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "services/profile_service.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/app_bar.h"
#include "widgets/app_copy_scope.h"
#include "widgets/notes/note_companion.h"
#include "widgets/notes/note_dialogs.h"
#include "widgets/notes/note_format_bar.h"
#include "widgets/notes/note_icons.h"
#include "widgets/notes/note_page.h"
#include "widgets/notes/placed_note_photo.h"
#include "widgets/notes/reading_workspace.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::findKey;
using test::tap;
using test::VerseSpot;
using test::findVerse;
using test::tapVerse;
using test::waitUntil;

namespace {

// Holds one profile in an in-memory store, a manual clock for the save timers, and at most one
// test window at a time.
class NoteEditing : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry gets the test asset bundle before it is installed as the platform registry.
        registry.setAssetBundle(bundle);
        setPlatformRegistry(&registry);
        // Initializes profiles, then creates and selects one, so every note call has an active
        // profile.
        test::await(profiles.initialize());
        test::await([](ProfileService* p) -> QCoro::Task<> {
            const UserProfile profile = co_await p->createProfile(QStringLiteral("Anna"));
            co_await p->selectProfile(profile.id());
        }(&profiles));
        // With the manual clock installed, clock.advance() makes the one-second saves fall due
        // without waiting.
        Clock::setInstance(&clock);
    }
    void TearDown() override {
        // The window and its editors go first, while the clock and registry they may use are still
        // installed.
        window.reset();
        // Runs pending deleteLater() calls now, before the clock is unset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::setInstance(nullptr);
        // Some tests replace the image picker; it is restored from the copy taken when the fixture
        // was built.
        noteImagePicker() = previousPicker;
        setCurrentTheme(AppTheme::lightTheme());
        setPlatformRegistry(nullptr);
    }

    // Assigning `window` deletes any earlier window. The scope is parented to the new window, so
    // it goes with it.
    QWidget* makeWindow(QSize size, UiLanguage language = UiLanguage::en) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        // Every widget built under this window gets copy in `language`.
        new AppCopyScope(window.get(), AppCopy(language));
        return window.get();
    }
    void showWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The editor on a page stack filling `host` (the window when none).
    NoteEditorScreen* openEditor(std::optional<Note> note, QWidget* host = nullptr) {
        // When `host` is given, the caller sizes the stack (TwoEditors resizes it after the call).
        auto* stack = new PageStack(host ? host : window.get());
        if (!host) stack->resize(window->size());
        // A blank first page puts the editor above another page, so the stack can pop it.
        stack->setFirst(new QWidget());
        auto* editor = new NoteEditorScreen(profiles, std::move(note));
        stack->push(editor);
        return editor;
    }
    // Stores `note` as the profile's first and opens it in the full editor, shown.
    NoteEditorScreen* openStored(const Note& note) {
        // Relies on `note` becoming the profile's first note; callers reset or start from an empty
        // profile.
        test::await(profiles.addNote(note));
        makeWindow({900, 700});
        NoteEditorScreen* editor = openEditor(profiles.notes()[0]);
        showWindow();
        return editor;
    }
    // Searches by id; when nothing matches it records a failure and returns an empty note, so the
    // test goes on.
    Note storedNote(const QString& id) const {
        for (const Note& n : profiles.notes())
            if (n.id() == id) return n;
        ADD_FAILURE() << "no note " << qPrintable(id);
        return Note(QString(), QString());
    }
    // Keys go where the keyboard focus is, as a user's do.
    static void type(const QString& text) {
        // Sends the keys to whatever widget holds focus, so a test fails when focus has moved off
        // the text.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing holds the keyboard focus";
        QTest::keyClicks(focus, text);
    }
    static void clickInto(QTextEdit* body) {
        // Clicks 10 px in from the viewport's right edge, 20 px down, to give the text focus;
        // Ctrl+End then puts the caret at the end, wherever the click landed.
        QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, QPoint(body->viewport()->width() - 10, 20));
        ASSERT_TRUE(waitUntil([&] { return body->hasFocus(); }, 1000));
        QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    }
    // Lines of x that take `bytes` as stored (a line break is stored as two).
    static QString filler(qsizetype bytes) {
        // Each line is 59 x's and a break: 60 characters stored as 61 bytes. For 130 bytes: 130 /
        // 61 = 2 lines (122 bytes) plus 8 x's.
        const QString lines = QString(59, QLatin1Char('x')).append(QLatin1Char('\n')).repeated(bytes / 61);
        // The remainder, bytes - lines * 61, is added as single-byte x's with no break.
        return lines + QString(bytes - bytes / 61 * 61, QLatin1Char('x'));
    }
    // Selects [start, end) of the text, as a mouse or Shift and the arrows would.
    static void select(QTextEdit* body, int start, int end) {
        // The anchor stays at `start` and the position moves to `end`, as a drag or Shift+arrows
        // would leave them.
        QTextCursor selection(body->document());
        selection.setPosition(start);
        selection.setPosition(end, QTextCursor::KeepAnchor);
        body->setTextCursor(selection);
    }
    QString snackText() const {
        // With no snack bar showing, the text is empty, which tests check for "nothing said".
        SnackBar* bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }
    QString jpegFile(QSize size) {
        QImage image(size, QImage::Format_RGB32);
        // Every call writes the same path, so a second call replaces the first photo.
        image.fill(QColor(0x2E, 0x7D, 0x32));
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        image.save(path, "JPEG");
        return path;
    }

    // The order of declaration is the order of construction: `store` must come before `profiles`,
    // which is built from it.
    ManualClock clock;
    QTemporaryDir dir;
    std::shared_ptr<test::TestAssets> bundle = std::make_shared<test::TestAssets>();
    platform::PluginRegistry registry;
    platform::MemoryPreferenceStore store;
    ProfileService profiles{store};
    std::unique_ptr<QWidget> window;
    // Copied when the fixture is built, before any test replaces the picker; TearDown puts it
    // back.
    ImagePicker previousPicker = noteImagePicker();
};

// A stored note with a title line, a body line, and one linked verse.
Note ruth() {
    return Note(QStringLiteral("Ruth"), QStringLiteral("Ruth\nWhere you go"),
                {.linkedVerses = QList<VerseReference>{{QStringLiteral("rut"), 1, QStringLiteral("16")}}});
}

// ----- Nothing typed is lost -----

// The full editor and the note beside the passage on one note, side by side.
class TwoEditors : public NoteEditing {
protected:
    // Stores the note first, so the full editor and the pane both start from the same stored copy.
    void open() {
        test::await(profiles.addNote(ruth()));
        id = profiles.notes()[0].id();
        makeWindow({1400, 700});
        auto* row = new QHBoxLayout(window.get());
        auto* left = new QWidget();
        // Reserves the left half of the 1400 px window for the full editor.
        left->setMinimumSize(700, 700);
        row->addWidget(left);
        editor = openEditor(storedNote(id), left);
        // openEditor leaves a hosted stack unsized, so it is sized to the left widget here.
        left->findChild<PageStack*>()->resize(700, 700);
        // Built without a parent; adding it to the row makes the window its owner.
        pane = new NoteCompanion(profiles, QStringLiteral("rut"), 1, QStringLiteral("Ruth 1"), storedNote(id), {});
        row->addWidget(pane);
        showWindow();
    }
    QString id;
    NoteEditorScreen* editor = nullptr;
    NoteCompanion* pane = nullptr;
};

TEST_F(TwoEditors, ACleanEditorTakesTheNewerTextFromTheStore) {
    open();
    clickInto(pane->page()->body());
    type(QStringLiteral(" I will go"));
    // One second after the last key the pane's save falls due and writes to the store.
    clock.advance(1000ms);
    ASSERT_EQ(storedNote(id).content(), QStringLiteral("Ruth\nWhere you go I will go"));
    // The editor, untouched, shows what the pane saved, and its Save writes nothing older.
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("Ruth\nWhere you go I will go"));
    // The untouched editor's Save must not write back its older text: there is still one note,
    // with the pane's words.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-save")));
    EXPECT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(storedNote(id).content(), QStringLiteral("Ruth\nWhere you go I will go"));
}

TEST_F(TwoEditors, WhenBothChangedBothVersionsAreKeptAndTheUserIsTold) {
    open();
    clickInto(pane->page()->body());
    type(QStringLiteral(" (pane)"));
    // The pane's keys are now 200 ms old; the editor's are about to start.
    clock.advance(200ms);
    clickInto(editor->page()->body());
    type(QStringLiteral(" (editor)"));
    // The pane's keys are 1100 ms old and due; the editor's are 900 ms old and not due.
    clock.advance(900ms);  // the pane's save falls due; the editor's text is still unsaved
    ASSERT_EQ(storedNote(id).content(), QStringLiteral("Ruth\nWhere you go (pane)"));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-save")));

    // Saving the editor over the pane's newer text keeps both versions: the stored note gets the
    // editor's text, and a new note gets the pane's.
    ASSERT_EQ(profiles.notes().size(), 2);
    EXPECT_EQ(storedNote(id).content(), QStringLiteral("Ruth\nWhere you go (editor)"));
    // The order of notes in the list is not fixed, so the copy is picked by id.
    const Note other = profiles.notes()[0].id() == id ? profiles.notes()[1] : profiles.notes()[0];
    EXPECT_EQ(other.title(), QStringLiteral("Ruth (2)"));
    EXPECT_EQ(other.content(), QStringLiteral("Ruth\nWhere you go (pane)"));
    EXPECT_EQ(other.linkedVerses(), ruth().linkedVerses());
    EXPECT_EQ(snackText(), AppCopy(UiLanguage::en).noteKeptBoth());
    // The pane, clean after its save, now shows the editor's text: nothing older goes back.
    EXPECT_EQ(pane->session().body().text(), QStringLiteral("Ruth\nWhere you go (editor)"));
    // Two more seconds: the pane, now clean, writes nothing that would bring back its older text.
    clock.advance(2000ms);
    EXPECT_EQ(storedNote(id).content(), QStringLiteral("Ruth\nWhere you go (editor)"));
}

TEST_F(NoteEditing, TheFullEditorSavesQuietlyASecondAfterTypingStops) {
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(std::nullopt);
    showWindow();
    ASSERT_TRUE(waitUntil([&] { return editor->page()->body()->hasFocus(); }));
    type(QStringLiteral("Psalm"));
    // 900 ms after "Psalm" the save is not yet due.
    clock.advance(900ms);
    EXPECT_TRUE(profiles.notes().isEmpty());
    // A key resets the one-second wait, so 900 ms later there is still nothing stored.
    type(QStringLiteral("s"));
    clock.advance(900ms);
    EXPECT_TRUE(profiles.notes().isEmpty()) << "typing restarts the wait";
    // 100 ms more makes a full second since the last key, and the save runs.
    clock.advance(100ms);
    ASSERT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(profiles.notes()[0].content(), QStringLiteral("Psalms"));
    EXPECT_TRUE(snackText().isEmpty());
    // Later typing updates the same note.
    type(QStringLiteral(" 23"));
    // The second save updates the note made by the first; no new note appears.
    clock.advance(1000ms);
    ASSERT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(profiles.notes()[0].content(), QStringLiteral("Psalms 23"));
}

TEST_F(NoteEditing, APasteThatWouldOverfillTheNoteIsRefusedBeforeAnythingGoesIn) {
    // A note a little under the stored-size limit.
    QString text = QStringLiteral("Full\n");
    const QString line = QStringLiteral("A line of a long note, written over many evenings.\n");
    // Adds 50 lines at a time while the stored JSON of the note plus one more line is still more
    // than 2000 bytes under the limit.
    while (Note(QStringLiteral("Full"), text + line).toJson().dump().size() + 2000 <
           static_cast<size_t>(NoteEditorSession::kMaxNoteBytes))
        text += line.repeated(50);
    // The note is stored first, so the editor opens it as an existing note.
    test::await(profiles.addNote(Note(QStringLiteral("Full"), text)));
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(profiles.notes()[0]);
    showWindow();
    clickInto(editor->page()->body());

    // 20000 characters cannot fit the room left, so the paste is refused whole.
    QApplication::clipboard()->setText(QString(20000, QLatin1Char('x')));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    // The text is exactly what it was: nothing of the paste went in, not even a part that fit.
    EXPECT_TRUE(editor->session().body().text() == text) << "nothing of the paste went in";
    EXPECT_EQ(snackText(), AppCopy(UiLanguage::en).noteFull());

    // A paste that fits goes in.
    QApplication::clipboard()->setText(QStringLiteral("Amen."));
    // Five characters fit, so the same keystroke now pastes them at the caret.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(editor->session().body().text() == text + QStringLiteral("Amen."))
        << editor->session().body().text().size() - text.size() << " characters more";
}

// Keys, input-method commits, pastes and undo all stop at the limit: what does not fit is
// refused whole with a sentence, and the stored note stays within the limit.
TEST_F(NoteEditing, EveryWayTextComesInStopsAtTheSizeLimit) {
    // A note with room for 20 more bytes, measured the way the editor counts.
    const QString line = QStringLiteral("A line of a long note, written over many evenings.\n");
    // About 16000 lines of 52 characters: close to the limit, with room still to be tuned.
    QString text = QStringLiteral("Full\n") + line.repeated(16000);
    // The session measures the stored size as the editor counts it; that bound sets the padding.
    const qsizetype bound = NoteEditorSession(profiles, Note(QStringLiteral("Full"), text)).storedBytesBound();
    // Pads with single-byte x's so that exactly 20 bytes are left: kMaxNoteBytes - bound - 20 of
    // them.
    text += QString(NoteEditorSession::kMaxNoteBytes - bound - 20, QLatin1Char('x'));
    test::await(profiles.addNote(Note(QStringLiteral("Full"), text)));
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(profiles.notes()[0]);
    showWindow();
    clickInto(editor->page()->body());
    NoteEditorSession& session = editor->session();
    const AppCopy en(UiLanguage::en);
    // The starting length, so the count of letters that got in can be read from the difference.
    const qsizetype start = session.body().text().size();

    // Keys go in while they fit, then each is refused with the note-full sentence.
    for (int n = 0; n < 30; ++n) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
    // Of 30 Z's, the first 20 fill the room, one byte each; the last ten are refused.
    EXPECT_EQ(session.body().text().size() - start, 20);
    EXPECT_EQ(snackText(), en.noteFull());
    const QString full = session.body().text();
    // No room is left, so even a line break is refused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(session.body().text() == full);

    // An input-method commit is refused the same way, and what it composed goes with it.
    auto* body = editor->page()->body();
    // A preedit starts a composition; the commit then brings three characters that do not fit.
    QInputMethodEvent compose(QStringLiteral("가"), {});
    QApplication::sendEvent(body, &compose);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("가나다"));
    // The commit is refused: the text stays as it was, and the preedit is cleared with it.
    QApplication::sendEvent(body, &commit);
    EXPECT_TRUE(session.body().text() == full);
    EXPECT_TRUE(body->preedit().isEmpty());

    // A paste too long for any note says so; one that would fit an emptier note says it is full.
    QApplication::clipboard()->setText(QString(1000 * 1000, QLatin1Char('p')));
    // A million characters is more than any note may hold: the "too long" sentence.
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(snackText(), NotePasteCopy(UiLanguage::en).tooLong());
    // 400 characters would fit an emptier note, so the sentence is "note full" instead.
    QApplication::clipboard()->setText(QString(400, QLatin1Char('p')));
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(snackText(), en.noteFull());
    EXPECT_TRUE(session.body().text() == full);

    // Text taken out, the room filled by a drawing: undoing the cut would overfill the note.
    QTextCursor cursor = body->textCursor();
    // Selects the last 300 characters, padding and Z's, from the end backwards.
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 300);
    body->setTextCursor(cursor);
    // Deleting them frees 300 bytes, which the ink stroke below takes up again.
    QTest::keyClick(body, Qt::Key_Backspace);
    ASSERT_EQ(session.body().text().size(), full.size() - 300);
    // Points in the stroke are normalised coordinates with pressure; the ASSERT after it checks
    // the note still fits.
    session.setInk(Handwriting({InkStroke(
        {{0.1, 0.2, 0.5}, {0.2, 0.2, 0.5}, {0.3, 0.2, 0.5}, {0.4, 0.2, 0.5}, {0.5, 0.2, 0.5}, {0.6, 0.25, 0.5}})}));
    ASSERT_LE(session.storedBytesBound(), NoteEditorSession::kMaxNoteBytes);
    // Undoing the deletion would bring back 300 bytes that no longer fit, so undo is refused with
    // "note full".
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session.body().text().size(), full.size() - 300);
    EXPECT_EQ(snackText(), en.noteFull());

    // The save goes through, and the stored JSON stays within the limit.
    ASSERT_EQ(session.save(), SaveOutcome::saved);
    EXPECT_LE(profiles.notes()[0].toJson().dump().size(), static_cast<size_t>(NoteEditorSession::kMaxNoteBytes));
}

// A word dragged within a full note moves whole or not at all: dropped where it would split a
// coloured word (which could make the note larger) it stays where it was, and the note with it;
// dropped into plain text it moves, and one undo takes the move back.
TEST_F(NoteEditing, AWordDraggedWithinAFullNoteMovesWholeOrStaysWhereItWas) {
    const QString line = QStringLiteral("A line of a long note, written over many evenings.\n");
    QString text = QStringLiteral("Full\n") + line.repeated(16000);
    // "Full\n" takes positions 0 to 4, and "A " 5 and 6, so 7 to 11 is "line" in the first copy of
    // the line, coloured.
    const QList<NoteSpan> spans{NoteSpan(7, 11, false, 0xFFB00020)};  // "line" of the second line
    const qsizetype bound =
        NoteEditorSession(profiles, Note(QStringLiteral("Full"), text, {.spans = spans})).storedBytesBound();
    // Leaves 10 bytes of room.
    text += QString(NoteEditorSession::kMaxNoteBytes - bound - 10, QLatin1Char('x'));
    NoteEditorScreen* editor = openStored(Note(QStringLiteral("Full"), text, {.spans = spans}));
    const QString id = profiles.notes()[0].id();
    NoteEditorSession& session = editor->session();
    auto* body = editor->page()->body();
    clickInto(body);
    // The offscreen platform runs no drag of its own: the drop's move is made as a drop makes it.
    const int word = static_cast<int>(5 + line.size() + line.indexOf(QStringLiteral("evenings")));
    // Selects the eight letters and moves them as a drop would; moveSelection reports whether the
    // move happened.
    const auto drag = [&](int position) {
        select(body, word, word + 8);
        return body->moveSelection(position);
    };

    // Position 9 falls inside the coloured "line" (7 to 11); splitting it could make the note
    // larger, so the move is refused.
    EXPECT_FALSE(drag(9));
    EXPECT_TRUE(session.body().text() == text);
    EXPECT_EQ(snackText(), AppCopy(UiLanguage::en).noteFull());
    // Nothing changed, so the save has nothing to write, and the store still holds the text as it
    // was.
    EXPECT_EQ(session.save(), SaveOutcome::unchanged);
    EXPECT_TRUE(storedNote(id).content() == text);

    // Position 5 is plain text at the start of the first copy of the line, so the word moves
    // there.
    ASSERT_TRUE(drag(5));
    EXPECT_TRUE(session.body().text().startsWith(QStringLiteral("Full\neveningsA line")));
    EXPECT_EQ(session.body().text().size(), text.size());
    // Still 16000 "evenings": the word moved, it was not copied.
    EXPECT_EQ(session.body().text().count(QStringLiteral("evenings")), 16000);
    ASSERT_EQ(session.save(), SaveOutcome::saved);
    EXPECT_TRUE(storedNote(id).content() == session.body().text());
    // One undo restores the whole text from before the move.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(session.body().text() == text);
}

// Text that a deletion or a cut took out comes back with Ctrl+Z in the style it had, whatever
// the typing style is by then, and Ctrl+Shift+Z takes it out again; the saves store just that.
TEST_F(NoteEditing, UndoAndRedoGiveTextBackItsOwnStyles) {
    // Names for the colours used in the spans below.
    constexpr ColorValue red = 0xFFB00020;
    constexpr ColorValue blue = 0xFF1565C0;
    // "Words\n" fills 0 to 5; then k01 starts at 6, each word is three letters and one space: k03
    // is 14 to 17, k05 22 to 25.
    const QString text = QStringLiteral("Words\nk01 k02 k03 k04 k05 k06 k07 k08");
    // k03 red, k05 blue, and four underlines from k06 on.
    const QList<NoteSpan> spans{NoteSpan(14, 17, false, red), NoteSpan(22, 25, false, blue), NoteSpan(26, 27, true),
                                NoteSpan(28, 29, true),       NoteSpan(30, 32, true),        NoteSpan(34, 37, true)};
    // A range to take out, the key or sequence that takes it out, and the spans expected after
    // that.
    struct Case {
        const char* name;
        int start, end;
        QKeySequence out;
        QList<NoteSpan> after;
    };
    // Deleting 10 to 22 removes 12 characters, so blue k05 moves from 22 to 10, and the underline
    // at 26 moves to 14.
    const Case cases[] = {
        {"k02 k03 k04 deleted", 10, 22, QKeySequence(Qt::Key_Backspace),
         {NoteSpan(10, 13, false, blue), NoteSpan(14, 15, true), NoteSpan(16, 17, true), NoteSpan(18, 20, true),
          NoteSpan(22, 25, true)}},
        {"plain k04 deleted", 18, 21, QKeySequence(Qt::Key_Delete),
         {NoteSpan(14, 17, false, red), NoteSpan(19, 22, false, blue), NoteSpan(23, 24, true), NoteSpan(25, 26, true),
          NoteSpan(27, 29, true), NoteSpan(31, 34, true)}},
        {"the underlined words cut", 26, 37, QKeySequence::Cut, {NoteSpan(14, 17, false, red), NoteSpan(22, 25, false, blue)}},
    };
    // Each case opens a fresh note and window, so no undo history carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the profile's data, so the note stored next is the only one and notes()[0] is
        // that note.
        test::await(profiles.applyMergedData(ProfileData()));
        NoteEditorScreen* editor = openStored(Note(QStringLiteral("Words"), text, {.spans = spans}));
        const QString id = profiles.notes()[0].id();
        NoteEditorSession& session = editor->session();
        QTextEdit* body = editor->page()->body();
        clickInto(body);
        // Takes the range out with the case's key: Backspace, Delete or Cut.
        select(body, c.start, c.end);
        QTest::keySequence(body, c.out);
        // The text expected after the removal: everything before start joined to everything from
        // end.
        const QString after = text.left(c.start) + text.mid(c.end);
        ASSERT_EQ(session.body().text(), after);
        EXPECT_EQ(session.body().spans(), c.after);
        // Blue and underlined is what would be typed now.
        session.underlineAction();
        // The typing style is now blue and underlined, so text restored in its own styles shows
        // undo ignores the current style.
        session.colorAction(blue);

        // The spans come back exactly as they were, not in the typing style.
        QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(session.body().text(), text);
        EXPECT_EQ(session.body().spans(), spans);
        // The autosave one second later stores the restored spans.
        clock.advance(1000ms);
        EXPECT_EQ(storedNote(id).spans(), spans);
        // Ctrl+Shift+Z redoes the removal, and the spans shift again as in the case.
        QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(session.body().text(), after);
        EXPECT_EQ(session.body().spans(), c.after);
        clock.advance(1000ms);
        EXPECT_EQ(storedNote(id).content(), after);
        EXPECT_EQ(storedNote(id).spans(), c.after);
        // Closes this case's window, and runs its pending deletions, before the next case opens
        // one.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ----- Dragging text with the mouse -----

// The offscreen platform runs no drag at all; the minimal one runs Qt's own, so these run there
// (ctest does so): the press, the move that starts QTextEdit's drag, and the drop while it runs
// are all Qt's, with the source Qt sets.
class NoteDragging : public NoteEditing {
protected:
    // Skips before the base SetUp, so a skipped run builds no profile.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("minimal"))
            GTEST_SKIP() << "needs a platform that runs drags (QT_QPA_PLATFORM=minimal)";
        NoteEditing::SetUp();
    }

    // The text of the note in the full editor or beside the passage, in a window of its own.
    QTextEdit* open(bool pane, const Note& note) {
        // Reset at the start, so close() does not persist a pane from an earlier case.
        companion = nullptr;
        test::await(profiles.addNote(note));
        id = profiles.notes()[0].id();
        makeWindow({900, 800});
        // The pane is parented to the window and sized to fill it; the full editor goes on a page
        // stack.
        if (pane) {
            companion = new NoteCompanion(profiles, QStringLiteral("gen"), 1, QStringLiteral("Genesis 1"),
                                          storedNote(id), {}, window.get());
            companion->resize(window->size());
            draft = &companion->session();
            page = companion->page();
        } else {
            NoteEditorScreen* editor = openEditor(storedNote(id));
            draft = &editor->session();
            page = editor->page();
        }
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTextEdit* body = page->body();
        // Waits until the text is shown and laid out, so cursorRect() gives real positions for the
        // drag.
        EXPECT_TRUE(waitUntil([&] { return body->isVisible() && body->document()->size().height() > 0; }));
        return body;
    }
    // Room left in a note of `text` opened that way, measured as the editor counts.
    qsizetype roomIn(bool pane, const QString& text, const QList<NoteSpan>& spans) {
        // Must build the note as open() does, with the same title and, for the pane, the same
        // passage; otherwise the measured room differs.
        const Note note(firstLineTitle(text), text, {.spans = spans});
        const qsizetype bound =
            pane ? NoteCompanionSession(profiles, QStringLiteral("gen"), 1, QStringLiteral("Genesis 1"), note)
                       .storedBytesBound()
                 : NoteEditorSession(profiles, note).storedBytesBound();
        // Bytes still free: the limit minus the stored size the editor counts.
        return NoteEditorSession::kMaxNoteBytes - bound;
    }

    // Selects [start, end) and drags it with the mouse to the text position `to`.
    void drag(QTextEdit* body, int start, int end, int to) {
        select(body, start, end);
        // Scrolls the page to the top, so the start of the selection is on screen.
        page->ensureVisible(0, 0);
        QTextCursor inside(body->document());
        // Presses one character past the start, 2 px to the right, inside the selection, so
        // QTextEdit starts a drag and does not begin a new selection.
        inside.setPosition(start + 1);
        dragOnto(body->viewport(), body->cursorRect(inside).center() + QPoint(2, 0), body, to);
    }
    // Presses on `source` at `from`, moves the mouse until Qt starts its drag, and lets go over
    // the text position `to` while the drag runs.
    void dragOnto(QWidget* source, QPoint from, QTextEdit* body, int to) {
        // The drop target is the caret rectangle at `to`, mapped into window coordinates.
        QTextCursor target(body->document());
        target.setPosition(to);
        // Converted to window coordinates, because the drop is sent to the window handle while the
        // drag runs.
        const QPoint over = body->viewport()->mapTo(window.get(), body->cursorRect(target).center());
        ASSERT_TRUE(window->rect().contains(over)) << "the drop point is on screen: " << over.x() << "," << over.y();
        QWindow* handle = window->windowHandle();
        // Queued before the press: once the move starts Qt's drag, the drag runs its own event
        // loop, and this timer fires inside it to move and release over the target.
        bool released = false;
        // Runs inside the drag's own event loop.
        QTimer::singleShot(0, window.get(), [&] {
            QTest::mouseMove(handle, over);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, over);
            released = true;
        });
        QTest::mousePress(source, Qt::LeftButton, {}, from);
        // Moves 8 px beyond the start-drag distance, so QTextEdit begins its drag.
        QTest::mouseMove(source, from + QPoint(QApplication::startDragDistance() + 8, 4));
        // Waits up to three seconds for the timer's release to have run.
        ASSERT_TRUE(waitUntil([&] { return released; }, 3000)) << "Qt started no drag";
    }

    // As the reader does before the pane goes.
    void close() {
        // Persists the pane's text before the window and the pane go.
        if (companion) companion->persist();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString id;
    NoteDraft* draft = nullptr;
    NotePage* page = nullptr;
    NoteCompanion* companion = nullptr;
};

// A drag inside the note moves its text whole, spans and all, in the full editor and beside the
// passage: in a note with no room left, and with lines longer than the room there is. The
// autosave stores exactly the moved text, and one undo takes the move back.
TEST_F(NoteDragging, TextDraggedWithinTheNoteMovesWholeWithItsStyles) {
    constexpr ColorValue red = 0xFFB00020;
    constexpr ColorValue blue = 0xFF1565C0;
    QString lines = QStringLiteral("Full\n");
    for (int n = 2; n <= 12; ++n)
        lines += QStringLiteral("Line %1 of a note, written slowly.\n").arg(n, 2, 10, QLatin1Char('0'));
    // Offset of the line with number n, found by its padded label.
    const auto lineStart = [&](int n) { return static_cast<int>(lines.indexOf(QStringLiteral("Line %1").arg(n, 2, 10, QLatin1Char('0')))); };
    const QString words = QStringLiteral("Words\nk01 k02 k03 k04\nk05 k06 k07 k08\n");
    const QList<NoteSpan> styled{NoteSpan(14, 17, false, red), NoteSpan(22, 25, false, blue)};  // k03, k05
    struct Case {
        const char* name;
        QString text;
        QList<NoteSpan> spans;
        qsizetype room;  // bytes left free; -1: no filler
        int start, end, to;
        QString moved;
        QList<NoteSpan> movedSpans;
    };
    const int lines2to9 = lineStart(2);
    const int lines10 = lineStart(10);
    QString linesMoved = lines;
    // Removing the block first shifts every later offset back by its length.
    linesMoved.remove(lines2to9, lines10 - lines2to9);
    linesMoved.insert(lineStart(12) - (lines10 - lines2to9), lines.mid(lines2to9, lines10 - lines2to9));
    // Case one: k07 (30 to 33) goes to 6, the start of the second line; k06 is left followed by
    // two spaces. Case four: k02 (10 to 13) lands at 24, between "k0" and "5" of blue k05,
    // splitting it into 19 to 21 and 24 to 25, while red k03 moves from 14 to 11.
    const Case cases[] = {
        {"a word to another line of a full note", words, {}, 0, 30, 33, 6,
         QStringLiteral("Words\nk07k01 k02 k03 k04\nk05 k06  k08\n"), {}},
        {"eight lines lower in a note with less room than they take", lines, {}, 100, lines2to9, lines10,
         lineStart(12), linesMoved, {}},
        {"a red word after the last", words, styled, -1, 14, 17, 37,
         QStringLiteral("Words\nk01 k02  k04\nk05 k06 k07 k08k03\n"),
         {NoteSpan(19, 22, false, blue), NoteSpan(34, 37, false, red)}},
        {"a plain word into a blue one", words, styled, -1, 10, 13, 24,
         QStringLiteral("Words\nk01  k03 k04\nk0k025 k06 k07 k08\n"),
         {NoteSpan(11, 14, false, red), NoteSpan(19, 21, false, blue), NoteSpan(24, 25, false, blue)}},
    };
    // Every case runs in the full editor and then beside the passage.
    for (const bool pane : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pane ? "pane, " : "full editor, ") + c.name);
            // Resets the profile's data, so each round stores and reads back only its own note.
            test::await(profiles.applyMergedData(ProfileData()));
            QString text = c.text;
            // A room of -1 means no padding: the note is short and size plays no part.
            if (c.room >= 0) {
                // Pads with filler so that exactly `room` bytes are left free, then checks that
                // the measured room agrees.
                text += filler(roomIn(pane, text, c.spans) - c.room);
                ASSERT_EQ(roomIn(pane, text, c.spans), c.room);
            }
            // The title comes from the first line, as roomIn measured it.
            QTextEdit* body = open(pane, Note(firstLineTitle(text), text, {.spans = c.spans}));
            // Whatever the typing style, moved text keeps its own.
            draft->body().setSelection(0, 0);
            // The typing style is underlined blue; moved text must keep its own styles all the
            // same.
            draft->underlineAction();
            draft->colorAction(blue);
            drag(body, c.start, c.end, c.to);
            // The padding sits after the original text and is not moved, so it follows the moved
            // part unchanged.
            const QString moved = c.room >= 0 ? c.moved + text.mid(c.text.size()) : c.moved;
            EXPECT_TRUE(draft->body().text() == moved) << qPrintable(draft->body().text().left(200));
            EXPECT_EQ(draft->body().spans(), c.movedSpans);
            // The autosave stores exactly the moved text and spans.
            clock.advance(1000ms);
            EXPECT_TRUE(storedNote(id).content() == moved);
            EXPECT_EQ(storedNote(id).spans(), c.movedSpans);
            // One undo takes the whole move back, spans included.
            QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_TRUE(draft->body().text() == text);
            EXPECT_EQ(draft->body().spans(), c.spans);
            close();
        }
    }
}

// A drag from outside the note is a paste: it comes in whole or, when the note has no room,
// not at all.
TEST_F(NoteDragging, TextDroppedFromOutsideIsCheckedLikeAPaste) {
    for (const bool pane : {false, true}) {
        SCOPED_TRACE(pane ? "pane" : "full editor");
        test::await(profiles.applyMergedData(ProfileData()));
        // Two short words, then padding so that only 10 bytes stay free.
        QString text = QStringLiteral("Full\nk01 k02\n");
        text += filler(roomIn(pane, text, {}) - 10);
        QTextEdit* body = open(pane, Note(QStringLiteral("Full"), text));
        // A line edit under the same window serves as the drag source; the window owns it.
        auto* outside = new QLineEdit(QStringLiteral("a word from elsewhere"), window.get());
        // Without drag enabled, a QLineEdit starts no drag.
        outside->setDragEnabled(true);
        outside->setGeometry(600, 700, 250, 30);
        outside->show();
        outside->selectAll();
        // The 21-character text cannot fit in 10 bytes, so the drop is refused whole.
        dragOnto(outside, QPoint(20, 15), body, 9);
        EXPECT_TRUE(draft->body().text() == text);
        EXPECT_EQ(snackText(), AppCopy(UiLanguage::en).noteFull());
        // The refused drop takes nothing out of the source field.
        EXPECT_EQ(outside->text(), QStringLiteral("a word from elsewhere"));
        close();
    }
}

// The clipboard may hold only HTML (copied from a web page) or nothing that is text at all.
TEST_F(NoteEditing, AClipboardOfHtmlPastesItsTextAndOneWithNothingUsableSaysSo) {
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(std::nullopt);
    showWindow();
    clickInto(editor->page()->body());
    type(QStringLiteral("Read: "));

    // A clipboard with only HTML; the paste brings its plain text, bold dropped.
    auto* html = new QMimeData();
    html->setHtml(QStringLiteral("<p>Grace <b>upon</b> grace</p>"));
    QApplication::clipboard()->setMimeData(html);
    // Ctrl+V goes to the focused text, as a user's would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("Read: Grace upon grace"));

    // A clipboard with only an image: nothing that is text.
    auto* image = new QMimeData();
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QApplication::clipboard()->setMimeData(image);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    // The text is unchanged, the "nothing to paste" sentence shows, and focus stays in the text.
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("Read: Grace upon grace"));
    EXPECT_EQ(snackText(), NotePasteCopy(UiLanguage::en).nothingToPaste());
    EXPECT_EQ(QApplication::focusWidget(), editor->page()->body());
}

// A dialog over the editor, or another window, takes the keys for a while; they come back to
// the text, at the caret, without a click.
TEST_F(NoteEditing, KeysComeBackToTheTextWhenADialogClosesOrTheWindowReturns) {
    test::await(profiles.addNote(ruth()));
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(profiles.notes()[0]);
    showWindow();
    clickInto(editor->page()->body());
    QTextEdit* body = editor->page()->body();

    // Opens the delete dialog over the editor.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-delete")));
    auto* dialog = findKey<QDialog>(window.get(), QStringLiteral("note-delete-dialog"));
    ASSERT_TRUE(dialog);
    // As a window manager does: the dialog takes the keys, and gives them back when it goes.
    dialog->activateWindow();
    // The dialog now holds activation and keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_TRUE(tap(dialog, QStringLiteral("note-delete-dialog-cancel")));
    // Activates the window if closing the dialog did not.
    if (!window->isActiveWindow()) window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return body->hasFocus(); }, 2000));
    type(QStringLiteral(" I go"));

    // A second top-level window takes activation away from the editor's.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Returning to the editor's window must hand the keys back to the text without a click.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return body->hasFocus(); }, 2000));
    type(QStringLiteral("!"));
    // Both pieces of typing landed at the caret, in order.
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("Ruth\nWhere you go I go!"));
}

// ----- Keys and pointers -----

class NoteInReaderPane : public NoteEditing {
protected:
    ReaderScreen* openReader(QSize size, const QString& bookId = QStringLiteral("jhn"), int chapter = 3) {
        // The reader loads this translation before the window is built.
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        makeWindow(size);
        auto* stack = new PageStack(window.get());
        stack->resize(size);
        auto* reader = new ReaderScreen(bookId, chapter, profiles);
        // The reader is the stack's first page, with no page under it.
        stack->setFirst(reader);
        showWindow();
        // The waits on chapter content need loading to have finished.
        EXPECT_TRUE(waitUntil([&] { return !reader->isLoading(); }));
        return reader;
    }
};

// The disk fills up while a note is written; the store writes on its own thread, as the real one
// does, so each failure comes after the save. The text stays in the editor with the sentence,
// closing waits for the disk and stays open while it refuses, and every key typed before, during
// and after is stored in the end.
TEST_F(NoteInReaderPane, AFullDiskNeverTakesTypedTextOutOfEitherEditor) {
    // Writes now finish on the store's writer thread, so a failure is reported after the save has
    // started.
    store.useWriterThread();
    // The sentence the editor shows when a save fails.
    const QString failed = AppCopy(UiLanguage::en).noteSaveFailed();
    for (const bool inPane : {true, false}) {
        SCOPED_TRACE(inPane ? "note beside the passage" : "full editor");
        test::await(profiles.applyMergedData(ProfileData()));
        store.flushLater();
        ReaderScreen* reader = nullptr;
        // QPointer turns null if the editor is deleted, so later checks do not use a freed object.
        QPointer<NoteEditorScreen> editor;
        if (inPane) {
            reader = openReader({1400, 900});
            ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
        } else {
            makeWindow({900, 700});
            editor = openEditor(std::nullopt);
            showWindow();
        }
        // The pane's session and the full editor's session both share the NoteDraft interface the
        // rest of the test uses.
        QPointer<NoteDraft> draft = inPane ? static_cast<NoteDraft*>(&reader->companion()->session())
                                           : static_cast<NoteDraft*>(&editor->session());
        QTextEdit* body = inPane ? reader->companion()->page()->body() : editor->page()->body();
        // Only the full editor sits on a stack, so only it has one here.
        PageStack* stack = inPane ? nullptr : PageStack::of(editor);
        int failures = 0;
        // Counts every save the draft reports as failed.
        QObject::connect(draft.data(), &NoteDraft::saveEnded, [&](SaveOutcome outcome) {
            if (outcome == SaveOutcome::failed) ++failures;
        });
        // The pane closes with the same button that opened it; the full editor is popped off its
        // stack.
        const auto close = [&] {
            if (inPane) {
                ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
            } else {
                stack->maybePop();
            }
        };
        // Waits up to 20 s until no write is pending, or until the draft is gone.
        const auto settled = [&] { return waitUntil([&] { return !draft || !draft->writePending(); }, 20'000); };
        clickInto(body);
        type(QStringLiteral("Psalm"));
        // The first save, of "Psalm", goes through.
        clock.advance(1000ms);
        ASSERT_TRUE(settled());

        // From now on the store refuses every write.
        store.setFailWrites(true);
        type(QStringLiteral(" 23"));
        clock.advance(1000ms);
        // The save of " 23" fails and the sentence shows, but the text stays in the editor.
        ASSERT_TRUE(waitUntil([&] { return failures == 1; }, 20'000));
        EXPECT_EQ(snackText(), failed);
        // Lets events run briefly before checking that the failed save left the text in place.
        QTest::qWait(20);
        EXPECT_EQ(draft->body().text(), QStringLiteral("Psalm 23"));
        type(QStringLiteral(" The"));
        // Closing with unsaved text saves first; that save fails too, so the editor stays open
        // with everything typed.
        close();
        ASSERT_TRUE(waitUntil([&] { return failures == 2; }, 20'000));
        ASSERT_TRUE(draft) << "the editor stays open while the disk refuses";
        EXPECT_TRUE(inPane ? reader->noteOpen() : stack->top() == editor);
        EXPECT_EQ(body->toPlainText(), QStringLiteral("Psalm 23 The"));

        // The disk takes writes again, so the next close saves and succeeds.
        store.setFailWrites(false);
        clickInto(body);
        type(QStringLiteral(" Lord"));
        close();
        // The editor really goes this time, and the single stored note holds every word.
        ASSERT_TRUE(waitUntil([&] { return inPane ? !reader->noteOpen() : stack->top() != editor; }, 20'000));
        ASSERT_EQ(profiles.notes().size(), 1);
        EXPECT_EQ(profiles.notes()[0].content(), QStringLiteral("Psalm 23 The Lord"));
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every Return typed is kept, also the first one into an empty note or onto an empty line.
TEST_F(NoteInReaderPane, EveryReturnTypedIntoAnEmptyNoteIsKept) {
    struct Typing {
        const char* name;
        // Each item is either a key to click or text to type.
        QList<std::variant<Qt::Key, QString>> keys;
        QString stored;
    };
    // Each case checks that a leading or repeated Return is kept in the stored text.
    const Typing cases[] = {
        {"returnThenText", {Qt::Key_Return, QStringLiteral("QQ3")}, QStringLiteral("\nQQ3")},
        {"threeReturnsThenText", {Qt::Key_Return, Qt::Key_Return, Qt::Key_Return, QStringLiteral("x")},
         QStringLiteral("\n\n\nx")},
        {"enterThenText", {Qt::Key_Enter, QStringLiteral("a")}, QStringLiteral("\na")},
        {"blankLineBetween", {QStringLiteral("a"), Qt::Key_Return, Qt::Key_Return, QStringLiteral("b")},
         QStringLiteral("a\n\nb")},
    };
    for (const bool inPane : {true, false}) {
        for (const Typing& typing : cases) {
            SCOPED_TRACE(std::string(inPane ? "pane, " : "full editor, ") + typing.name);
            test::await(profiles.applyMergedData(ProfileData()));
            ReaderScreen* reader = nullptr;
            NoteEditorScreen* editor = nullptr;
            if (inPane) {
                reader = openReader({1400, 900});
                ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
            } else {
                makeWindow({900, 700});
                editor = openEditor(std::nullopt);
                showWindow();
            }
            QTextEdit* body = inPane ? reader->companion()->page()->body() : editor->page()->body();
            clickInto(body);
            // Keys go to the focused widget; text goes through type(), which fails if nothing has
            // focus.
            for (const auto& key : typing.keys) {
                if (const auto* k = std::get_if<Qt::Key>(&key))
                    QTest::keyClick(QApplication::focusWidget(), *k);
                else
                    type(std::get<QString>(key));
            }
            // The pane stores its text when persisted; the full editor stores it through its Save
            // button.
            if (inPane)
                reader->companion()->persist();
            else
                ASSERT_TRUE(tap(window.get(), QStringLiteral("note-save")));
            // One note, whose stored text keeps every line break.
            ASSERT_EQ(profiles.notes().size(), 1);
            EXPECT_EQ(profiles.notes()[0].content(), typing.stored);
            window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Page Down and Page Up move the caret one screen of the page (the text is as tall as the note
// and scrolls inside it), the page follows, and what is typed next goes there.
TEST_F(NoteEditing, PageKeysMoveOneScreenInBothEditors) {
    QString text = QStringLiteral("Title");
    // 200 short lines: much taller than one screen.
    for (int n = 1; n <= 200; ++n) text += QStringLiteral("\nline %1").arg(n);
    for (const bool pane : {false, true}) {
        SCOPED_TRACE(pane ? "pane" : "full editor");
        test::await(profiles.applyMergedData(ProfileData()));
        test::await(profiles.addNote(Note(QStringLiteral("Title"), text)));
        makeWindow({900, 700});
        NotePage* page = nullptr;
        NoteDraft* draft = nullptr;
        NoteCompanion* companion = nullptr;
        // The pane version fills the window; the full editor goes on a stack.
        if (pane) {
            companion = new NoteCompanion(profiles, QStringLiteral("gen"), 1, QStringLiteral("Genesis 1"),
                                          profiles.notes()[0], {}, window.get());
            companion->resize(window->size());
            page = companion->page();
            draft = &companion->session();
        } else {
            NoteEditorScreen* editor = openEditor(profiles.notes()[0]);
            page = editor->page();
            draft = &editor->session();
        }
        showWindow();
        QTextEdit* body = page->body();
        clickInto(body);
        // Ctrl+Home puts the caret at 0 before measuring.
        QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
        ASSERT_EQ(body->textCursor().position(), 0);
        // One screen is the height of the page's viewport; the text is as tall as the note and the
        // page scrolls it.
        const int screen = page->viewport()->height();
        // The caret's centre in the text's own coordinates.
        const auto caretY = [&] { return body->cursorRect().center().y(); };
        // Whether the caret's whole rectangle lies inside the page's viewport.
        const auto caretShown = [&] {
            const QRect caret(body->viewport()->mapTo(page->viewport(), body->cursorRect().topLeft()),
                              body->cursorRect().size());
            return page->viewport()->rect().contains(caret);
        };
        // The caret must never reach the last block, which would mean the key jumped to the end.
        const QTextBlock last = body->document()->lastBlock();

        const int top = caretY();
        QTest::keyClick(body, Qt::Key_PageDown);
        // Page Down moves the caret about one screen (within 40 px), and the page scrolls about as
        // far.
        EXPECT_NEAR(caretY() - top, screen, 40);
        EXPECT_NEAR(page->verticalScrollBar()->value(), screen, 40);
        EXPECT_TRUE(caretShown());
        EXPECT_LT(body->textCursor().position(), last.position());
        // Shift+Page Down moves a second screen and selects what it passes.
        QTest::keyClick(body, Qt::Key_PageDown, Qt::ShiftModifier);
        EXPECT_NEAR(caretY() - top, 2 * screen, 60);
        EXPECT_TRUE(body->textCursor().hasSelection());
        EXPECT_TRUE(caretShown());
        // Page Up comes back to about one screen below the top.
        QTest::keyClick(body, Qt::Key_PageUp);
        EXPECT_NEAR(caretY() - top, screen, 60);
        EXPECT_TRUE(caretShown());

        // The caret's position, where the next key must land.
        const int at = body->textCursor().position();
        type(QStringLiteral("Q"));
        EXPECT_EQ(draft->body().text(), text.left(at) + QLatin1Char('Q') + text.mid(at));
        // The Q went in below the first lines, not at the top.
        EXPECT_TRUE(draft->body().text().startsWith(QStringLiteral("Title\nline 1\n")));
        // Two Page Ups bring the caret back to the first lines and the page to the top.
        QTest::keyClick(body, Qt::Key_PageUp);
        QTest::keyClick(body, Qt::Key_PageUp);
        EXPECT_LE(body->textCursor().position(), QStringLiteral("Title\n").size());
        EXPECT_EQ(page->verticalScrollBar()->value(), 0);
        // As the reader does before the pane goes.
        if (companion) companion->persist();
        // Each round ends its window, so the next builds a new one.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// "Add to note" takes the selected verses out of the selection only when they went in: a note
// with no room says so and the verses stay selected.
TEST_F(NoteInReaderPane, AddToNoteLeavesTheSelectionWhenTheNoteIsFull) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full note" : "note with room");
        test::await(profiles.applyMergedData(ProfileData()));
        QString text = QStringLiteral("John 3\nk01");
        // The note is linked to John 3:1, so the reader opens it beside John 3.
        const Note::Options linked{.linkedVerses = QList<VerseReference>{{QStringLiteral("jhn"), 3, "1"}}};
        // The full note keeps 20 bytes of room, fewer than verse 16 takes.
        if (full) {
            const qsizetype bound = NoteCompanionSession(profiles, QStringLiteral("jhn"), 3, QStringLiteral("John 3"),
                                                         Note(QStringLiteral("John 3"), text, linked))
                                        .storedBytesBound();
            // Measured with the pane's session for John 3, as the reader opens the note.
            text += filler(NoteEditorSession::kMaxNoteBytes - bound - 20);
        }
        test::await(profiles.addNote(Note(QStringLiteral("John 3"), text, linked)));
        ReaderScreen* reader = openReader({1400, 900});
        // Selects verse 16 by tapping it.
        ASSERT_TRUE(tapVerse(window.get(), QStringLiteral("verse-16")));
        ASSERT_EQ(reader->selected(), QStringList{QStringLiteral("16")});
        // "Add to note" answers with a sentence either way; the test waits for it.
        ASSERT_TRUE(tap(window.get(), QStringLiteral("verse-add-note")));
        const AppCopy en(UiLanguage::en);
        ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
        ASSERT_TRUE(reader->companion());
        // When the verse does not fit, the note is unchanged and verse 16 stays selected.
        if (full) {
            EXPECT_EQ(snackText(), en.noteFull());
            EXPECT_TRUE(reader->companion()->session().body().text() == text);
            EXPECT_EQ(reader->selected(), QStringList{QStringLiteral("16")});
        } else {
            EXPECT_EQ(snackText(), en.versesInserted());
            // When it fits, the verse number and a space appear in the note, and the selection
            // empties.
            EXPECT_TRUE(reader->companion()->session().body().text().contains(QStringLiteral("16 ")));
            EXPECT_TRUE(reader->selected().isEmpty());
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(NoteInReaderPane, FormatToolsLeaveTheKeysWithTheTextInBothEditors) {
    for (const bool inPane : {false, true}) {
        SCOPED_TRACE(inPane ? "note beside the passage" : "full editor");
        QTextEdit* body = nullptr;
        if (inPane) {
            ReaderScreen* reader = openReader({1400, 900});
            ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
            ASSERT_TRUE(reader->companion());
            body = reader->companion()->page()->body();
        } else {
            makeWindow({900, 700});
            body = openEditor(std::nullopt)->page()->body();
            showWindow();
        }
        clickInto(body);
        // Text typed before the first tool.
        type(QStringLiteral("ab"));
        // The underline tool is tapped; the test expects the keys to stay with the text.
        ASSERT_TRUE(tap(window.get(), QStringLiteral("note-underline")));
        QApplication::processEvents();
        type(QStringLiteral("cd"));
        ASSERT_TRUE(tap(window.get(), QStringLiteral("note-style")));
        // The colour sheet appears after the tap, so the test waits for its swatch.
        ASSERT_TRUE(waitUntil([&] { return findKey(window.get(), QStringLiteral("note-color-ffb00020")); }));
        ASSERT_TRUE(tap(window.get(), QStringLiteral("note-color-ffb00020")));
        // After a swatch is chosen, focus comes back to the text within a second.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == body; }, 1000));
        type(QStringLiteral("ef"));
        // The pane's one-second save must not take the keys away.
        clock.advance(1000ms);  // the pane saves; the keys stay
        type(QStringLiteral("g"));
        // The plain text ignores styles: every letter typed arrived, in order.
        EXPECT_EQ(NoteTextController::documentText(*body->document()), QStringLiteral("abcdefg"));
        EXPECT_EQ(QApplication::focusWidget(), body);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The page goes while its text holds the keys (the stack removes it while it is shown).
TEST_F(NoteEditing, AnEditorRemovedWhileItsTextHasTheKeysGoesQuietly) {
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(std::nullopt);
    showWindow();
    clickInto(editor->page()->body());
    type(QStringLiteral("kept"));
    // The tool tap leaves the keys in the text, which the next line checks.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-underline")));
    ASSERT_EQ(QApplication::focusWidget(), editor->page()->body());
    // The editor is deleted while its text has focus; its text must still reach the store.
    delete editor;
    // No clock advance: the text was stored as the editor went, not by the timed save.
    ASSERT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(profiles.notes()[0].content(), QStringLiteral("kept"));
}

// An editor taken down with unsaved text (by itself, with the reader page that holds it, or with
// its window) before its own save falls due hands the text to the store as it goes, and touches
// nothing that goes with it. When the disk refuses that write, or the save just before it that
// answers only after the editor went, the profile keeps the text until the disk takes it (as when
// the window closes).
TEST_F(NoteInReaderPane, AnEditorTakenDownWithUnsavedTextHandsItToTheStore) {
    // Writes go to a writer thread, so a refusal is reported after the save began.
    store.useWriterThread();
    // Three kinds of editor, two ways to take it down, stored or new note, three refusal cases: 36
    // rounds.
    enum class Editor { pane, paneInReader, fullEditor };
    enum class Refused { none, lastSave, saveBefore };
    const Note john(QStringLiteral("Nicodemus"), QStringLiteral("Nicodemus\nBorn again"),
                    {.linkedVerses = QList<VerseReference>{{QStringLiteral("jhn"), 3, QStringLiteral("3")}}});
    // Reads the notes' texts as the store holds them, after flushing anything pending.
    const auto onDisk = [&] {
        store.flushLater();
        const auto text = store.getString(ProfileService::dataKey(profiles.activeProfile()->id()));
        QStringList notes;
        // Nothing stored for the profile yet: no notes on disk.
        if (!text) return notes;
        const ProfileData data = ProfileData::fromJson(json::parse(*text));
        for (const Note& note : data.notes()) notes << note.content();
        return notes;
    };
    // Every combination runs in order, each from reset data.
    for (const Editor kind : {Editor::pane, Editor::paneInReader, Editor::fullEditor})
        for (const bool withWindow : {false, true})
            for (const bool stored : {false, true})
                for (const Refused refused : {Refused::none, Refused::lastSave, Refused::saveBefore}) {
                    SCOPED_TRACE(testing::Message() << "editor " << static_cast<int>(kind)
                                                    << (withWindow ? ", window" : ", itself")
                                                    << (stored ? ", stored note" : ", new note") << ", refused "
                                                    << static_cast<int>(refused));
                    test::await(profiles.applyMergedData(ProfileData()));
                    std::optional<Note> note;
                    if (stored) {
                        test::await(profiles.addNote(john));
                        note = profiles.notes()[0];
                    }
                    // Nothing from the previous round may still be pending.
                    ASSERT_TRUE(profiles.settleWrites());
                    QWidget* going = nullptr;
                    QTextEdit* body = nullptr;
                    if (kind == Editor::paneInReader) {
                        ReaderScreen* reader = openReader({1400, 900});
                        ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
                        going = reader;
                        body = reader->companion()->page()->body();
                    } else if (kind == Editor::pane) {
                        makeWindow({700, 700});
                        auto* pane =
                            new NoteCompanion(profiles, QStringLiteral("jhn"), 3, QStringLiteral("John 3"), note, {});
                        (new QVBoxLayout(window.get()))->addWidget(pane);
                        going = pane;
                        body = pane->page()->body();
                        showWindow();
                    } else {
                        makeWindow({700, 700});
                        NoteEditorScreen* editor = openEditor(note);
                        going = editor;
                        body = editor->page()->body();
                        showWindow();
                    }
                    clickInto(body);
                    // The typed text is not yet saved when the editor goes.
                    type(QStringLiteral(" kept"));
                    // Refusal starts after typing, so only the last save or the one before is
                    // refused.
                    store.setFailWrites(refused != Refused::none);
                    // The answer to that save comes after the editor went.
                    if (refused == Refused::saveBefore) clock.advance(1000ms);
                    // The editor goes with its window, or alone.
                    if (withWindow)
                        window.reset();
                    else
                        delete going;

                    // A stored note gains " kept"; a new note holds only " kept".
                    const QString text = (stored ? john.content() : QString()) + QStringLiteral(" kept");
                    // Settling reports failure when the disk refused a write.
                    EXPECT_EQ(profiles.settleWrites(), refused == Refused::none);
                    ASSERT_EQ(profiles.notes().size(), 1);
                    // Refused or not, the profile still holds the text in memory.
                    EXPECT_EQ(profiles.notes()[0].content(), text);
                    store.setFailWrites(false);
                    // With writes allowed again, the store's open work goes through and the text
                    // reaches the disk.
                    EXPECT_TRUE(profiles.storeOpenWork());
                    EXPECT_EQ(onDisk(), QStringList{text});
                    window.reset();
                }
}

TEST_F(NoteInReaderPane, OpeningANoteLeavesNothingToUndo) {
    test::await(profiles.addNote(Note(QStringLiteral("Grace"), QStringLiteral("Grace\nupon grace"),
                                      {.linkedVerses = QList<VerseReference>{{QStringLiteral("jhn"), 3, "16"}}})));
    for (const bool inPane : {false, true}) {
        SCOPED_TRACE(inPane ? "note beside the passage" : "full editor");
        QTextEdit* body = nullptr;
        if (inPane) {
            ReaderScreen* reader = openReader({1400, 900});
            ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
            body = reader->companion()->page()->body();
        } else {
            makeWindow({900, 700});
            body = openEditor(profiles.notes()[0])->page()->body();
            showWindow();
        }
        clickInto(body);
        // Caret position just after opening, to compare after Ctrl+Z.
        const QPoint before = body->cursorRect().topLeft();
        // Ctrl+Z right after opening finds nothing to undo: margin, caret and text all stay.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(body->document()->documentMargin(), 16);
        EXPECT_EQ(body->cursorRect().topLeft(), before);
        EXPECT_EQ(NoteTextController::documentText(*body->document()), QStringLiteral("Grace\nupon grace"));
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Whether the verse's top lies inside the reader's visible text.
bool verseInView(QWidget* root, const QString& number) {
    // Returns false when the verse is not found at all.
    const VerseSpot verse = findVerse(root, QStringLiteral("verse-") + number);
    if (!verse) return false;
    // Climbs to the widget whose parent is a QScrollArea: the area's viewport.
    QWidget* viewport = verse.view->parentWidget();
    while (viewport && !qobject_cast<QScrollArea*>(viewport->parentWidget())) viewport = viewport->parentWidget();
    if (!viewport) return false;
    // The verse's top in viewport coordinates, inside the visible height.
    const int top = verse.rectIn(viewport).top();
    return top >= 0 && top < viewport->height();
}

QScrollBar* readerScroll(QWidget* root, const QString& verseNumber) {
    // From the verse up to the scroll area that holds it; null when there is none.
    const VerseSpot verse = findVerse(root, QStringLiteral("verse-") + verseNumber);
    QWidget* w = verse.view;
    while (w && !qobject_cast<QScrollArea*>(w)) w = w->parentWidget();
    return w ? static_cast<QScrollArea*>(w)->verticalScrollBar() : nullptr;
}

TEST_F(NoteInReaderPane, ALinkedVerseChipBringsItsVerseIntoViewEveryTime) {
    // Two linked verses: chip 0 is Genesis 2:1 and chip 1 is Genesis 1:10.
    test::await(profiles.addNote(Note(
        QStringLiteral("Days"), QStringLiteral("Days"),
        {.linkedVerses = QList<VerseReference>{{QStringLiteral("gen"), 2, "1"}, {QStringLiteral("gen"), 1, "10"}}})));
    // A short window, so that verse 10 of Genesis 1 lies below the visible text.
    ReaderScreen* reader = openReader({1000, 330}, QStringLiteral("gen"), 2);
    // The note opens beside Genesis 2.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
    ASSERT_TRUE(reader->companion());
    // Another chapter: it opens at the chip's verse, not at its top.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-linked-1")));
    // Tapping chip 1 switches to chapter 1; the test then waits for loading to end.
    ASSERT_TRUE(waitUntil([&] { return reader->chapterNumber() == 1 && !reader->isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return verseInView(window.get(), QStringLiteral("10")); }, 2000));
    QScrollBar* scroll = readerScroll(window.get(), QStringLiteral("10"));
    ASSERT_TRUE(scroll);
    // The chapter scrolls, and it opened scrolled down to verse 10, not at its top.
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_GT(scroll->value(), 0);
    // The chapter already shown, scrolled away: the chip brings the verse back, every time.
    for (int round = 0; round < 2; ++round) {
        // Scrolls back to the top, puts verse 10 out of view, and taps the chip again, twice over.
        scroll->setValue(0);
        ASSERT_FALSE(verseInView(window.get(), QStringLiteral("10")));
        ASSERT_TRUE(tap(window.get(), QStringLiteral("note-linked-1")));
        EXPECT_TRUE(waitUntil([&] { return verseInView(window.get(), QStringLiteral("10")); }, 2000)) << round;
    }
}

TEST_F(NoteEditing, FingersDrawEachTheirOwnStrokePlaceTheCaretWithTextAndRestWhileAStylusWrites) {
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(std::nullopt);
    showWindow();
    // A touch screen, released at the end of the test.
    const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen));
    QWidget* ink = findKey(window.get(), QStringLiteral("note-ink"));
    ASSERT_TRUE(ink);

    // Two fingers at once, with the pen: two strokes.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-pen")));
    // Fingers 0 and 1 come down 120 px apart with the pen tool active.
    QTest::touchEvent(window.get(), screen.get())
        .press(0, ink->mapTo(window.get(), QPoint(40, 200)), window.get())
        .press(1, ink->mapTo(window.get(), QPoint(40, 320)), window.get());
    // Four moves right of 40 px each, then the release: at least five points per stroke.
    for (int step = 1; step <= 4; ++step)
        QTest::touchEvent(window.get(), screen.get())
            .move(0, ink->mapTo(window.get(), QPoint(40 + 40 * step, 200)), window.get())
            .move(1, ink->mapTo(window.get(), QPoint(40 + 40 * step, 330)), window.get());
    QTest::touchEvent(window.get(), screen.get())
        .release(0, ink->mapTo(window.get(), QPoint(200, 200)), window.get())
        .release(1, ink->mapTo(window.get(), QPoint(200, 330)), window.get());
    // Each finger drew its own stroke, tagged as a finger stroke.
    ASSERT_TRUE(editor->session().ink());
    const QList<InkStroke> strokes = editor->session().ink()->strokes();
    ASSERT_EQ(strokes.size(), 2);
    for (const InkStroke& stroke : strokes) {
        EXPECT_EQ(stroke.pointer(), QStringLiteral("finger"));
        EXPECT_GE(stroke.points().size(), 5);
    }
    // Points are stored divided by the ink's width, so y times the width gives back about 200 px.
    EXPECT_NEAR(strokes[0].points()[0].y * ink->width(), 200, 1);

    // A resting palm draws nothing while a stylus is down.
    const QPointingDevice stylus(QStringLiteral("pen"), 77, QInputDevice::DeviceType::Stylus,
                                 QPointingDevice::PointerType::Pen,
                                 QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    // The stylus presses here and stays down while the palm moves.
    const QPointF penAt(300, 100);
    // A tablet press at penAt, pressure 0.5, sent straight to the ink.
    QTabletEvent press(QEvent::TabletPress, &stylus, penAt, ink->mapToGlobal(penAt), 0.5, 0, 0, 0, 0, 0, {},
                       Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(ink, &press);
    // Finger 2 presses, moves and lifts while the stylus is down.
    QTest::touchEvent(window.get(), screen.get()).press(2, ink->mapTo(window.get(), QPoint(60, 450)), window.get());
    QTest::touchEvent(window.get(), screen.get()).move(2, ink->mapTo(window.get(), QPoint(160, 450)), window.get());
    QTest::touchEvent(window.get(), screen.get()).release(2, ink->mapTo(window.get(), QPoint(200, 450)), window.get());
    // The stylus lifts at the same spot, pressure 0.
    QTabletEvent release(QEvent::TabletRelease, &stylus, penAt, ink->mapToGlobal(penAt), 0, 0, 0, 0, 0, 0, {},
                         Qt::LeftButton, Qt::NoButton);
    QApplication::sendEvent(ink, &release);
    // Still two strokes: nothing was added while the stylus was down.
    EXPECT_EQ(editor->session().ink()->strokes().size(), 2);

    // With the text tool a finger places the caret and draws nothing.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-keyboard")));
    // With the text tool, the text takes the keys.
    QTextEdit* body = editor->page()->body();
    body->setFocus();
    QTest::keyClicks(body, QStringLiteral("first line"));
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClicks(body, QStringLiteral("second line"));
    // The caret rectangle of the first block, in the text's viewport.
    const QRect firstLine = body->cursorRect(QTextCursor(body->document()->firstBlock()));
    const QPoint onFirst = body->viewport()->mapTo(window.get(), firstLine.center() + QPoint(30, 0));
    // A finger tap 30 px right of its centre places the caret on the first line and draws nothing.
    QTest::touchEvent(window.get(), screen.get()).press(3, onFirst, window.get());
    QTest::touchEvent(window.get(), screen.get()).release(3, onFirst, window.get());
    EXPECT_TRUE(waitUntil([&] { return body->textCursor().blockNumber() == 0; }, 1000));
    EXPECT_EQ(editor->session().ink()->strokes().size(), 2);
}

TEST_F(NoteEditing, AStyleAppliedWhileComposingEndsTheCompositionFirst) {
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(std::nullopt);
    showWindow();
    QTextEdit* body = editor->page()->body();
    clickInto(body);
    // The key code plays no part here: the event's text carries each Cyrillic letter.
    for (const QChar c : QStringLiteral("Сайн "))
        QTest::sendKeyEvent(QTest::Click, body, Qt::Key_A, QString(c), Qt::NoModifier);
    // A preedit of three letters sits after the five typed characters.
    QInputMethodEvent composing(QStringLiteral("бай"), {});
    QApplication::sendEvent(body, &composing);
    ASSERT_EQ(body->textCursor().block().layout()->preeditAreaText(), QStringLiteral("бай"));
    // Tapping underline commits the composition first.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-underline")));
    // The preedit is gone, and its letters are in the text.
    EXPECT_TRUE(body->textCursor().block().layout()->preeditAreaText().isEmpty());
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("Сайн бай"));
    // What is typed next is underlined; the composed word kept the style it was written in.
    for (const QChar c : QStringLiteral("на"))
        QTest::sendKeyEvent(QTest::Click, body, Qt::Key_A, QString(c), Qt::NoModifier);
    // The underline covers only what was typed after: 5 typed plus 3 composed makes 8, so "на" is
    // 8 to 10.
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("Сайн байна"));
    EXPECT_EQ(editor->session().body().spans(), QList<NoteSpan>{NoteSpan(8, 10, true)});
}

// A stored note, long or short, is laid out in the page's own font once the page shows it.
TEST_F(NoteEditing, AnOpenedNoteIsWrittenInThePagesFont) {
    for (const int length : {40, 30000}) {
        SCOPED_TRACE(length);
        makeWindow({900, 700});
        NoteEditorScreen* editor = openEditor(Note(QStringLiteral("Ruth"), QStringLiteral("Ruth\n") + QString(length, QLatin1Char('w'))));
        showWindow();
        QTextEdit* body = editor->page()->body();
        // The page shows the session's own document, not a copy.
        EXPECT_EQ(body->document(), editor->session().body().document());
        // The document's default font matches the page's in size and family, for short and long
        // notes alike.
        EXPECT_EQ(body->document()->defaultFont().pixelSize(), body->font().pixelSize());
        EXPECT_EQ(body->document()->defaultFont().families(), body->font().families());
        // Text wraps at the page's viewport width.
        EXPECT_EQ(body->document()->textWidth(), editor->page()->viewport()->width());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A stylus writes with the text tool active: its events reach the text field first and go on to
// the ink, press, every move and release, while the text, the caret and the selection stay.
TEST_F(NoteEditing, AStylusDrawsThroughTheTextWithTheTextToolActive) {
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(std::nullopt);
    showWindow();
    QTextEdit* body = editor->page()->body();
    clickInto(body);
    type(QStringLiteral("In the beginning"));
    // The text tool is active before the stylus writes.
    ASSERT_EQ(editor->session().tool(), NoteTool::text);
    // The caret position, which the stylus must leave untouched.
    const int caret = body->textCursor().position();
    const QPointingDevice stylus(QStringLiteral("pen"), 78, QInputDevice::DeviceType::Stylus,
                                 QPointingDevice::PointerType::Pen,
                                 QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    QWidget* target = body->viewport();
    // Sends one tablet event to the text's viewport and reports whether it was accepted.
    const auto send = [&](QEvent::Type type, QPointF at, double pressure, Qt::MouseButtons buttons) {
        QTabletEvent event(type, &stylus, at, target->mapToGlobal(at), pressure, 0, 0, 0, 0, 0, {}, Qt::LeftButton,
                           buttons);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    // Over the typed line and below it.
    EXPECT_TRUE(send(QEvent::TabletPress, {30, 24}, 0.5, Qt::LeftButton));
    // Press at (30, 24), then six moves of 40 px right and 30 px down each, then a release.
    constexpr int kMoves = 6;
    for (int n = 1; n <= kMoves; ++n) send(QEvent::TabletMove, {30.0 + 40 * n, 24.0 + 30 * n}, 0.8, Qt::LeftButton);
    // The release at the last move's point adds no point: 1 + 6 = 7 points.
    send(QEvent::TabletRelease, {30.0 + 40 * kMoves, 24.0 + 30 * kMoves}, 0, Qt::NoButton);

    ASSERT_TRUE(editor->session().ink());
    const QList<InkStroke> strokes = editor->session().ink()->strokes();
    // A single stroke, tagged as a stylus stroke.
    ASSERT_EQ(strokes.size(), 1);
    EXPECT_EQ(strokes[0].pointer(), QStringLiteral("stylus"));
    ASSERT_EQ(strokes[0].points().size(), 1 + kMoves) << "every move of the pen is a point";
    // Points are stored divided by the canvas width, for x and y alike.
    const double w = editor->page()->canvas()->width();
    // The last point mapped from the text's viewport into canvas coordinates.
    const QPointF end = target->mapTo(editor->page()->canvas(), QPointF(30.0 + 40 * kMoves, 24.0 + 30 * kMoves));
    EXPECT_NEAR(strokes[0].points().last().x * w, end.x(), 1);
    EXPECT_NEAR(strokes[0].points().last().y * w, end.y(), 1);
    // Text, caret and selection are as they were before the pen.
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("In the beginning"));
    EXPECT_EQ(body->textCursor().position(), caret);
    EXPECT_FALSE(body->textCursor().hasSelection());
}

// An input method may hold a composition while a range is selected (it reselects text, as for a
// reconversion). A swatch then ends the composition where it is, colours exactly the selected
// range and loses no letter of it.
TEST_F(NoteEditing, ASwatchChosenForASelectedRangeWhileComposingColoursThatRange) {
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(std::nullopt);
    showWindow();
    QTextEdit* body = editor->page()->body();
    clickInto(body);
    // "Сайн байна " is 11 characters; "байна" is 5 to 10.
    for (const QChar c : QStringLiteral("Сайн байна "))
        QTest::sendKeyEvent(QTest::Click, body, Qt::Key_A, QString(c), Qt::NoModifier);
    // A composition of two letters after the space.
    QInputMethodEvent composing(QStringLiteral("уу"), {});
    QApplication::sendEvent(body, &composing);
    // The same composition, with "байна" selected by the input method.
    QInputMethodEvent selecting(QStringLiteral("уу"), {{QInputMethodEvent::Selection, 5, 5, {}}});
    // The same preedit, with an attribute selecting 5 characters from 5: "байна".
    QApplication::sendEvent(body, &selecting);
    ASSERT_EQ(body->textCursor().block().layout()->preeditAreaText(), QStringLiteral("уу"));
    ASSERT_EQ(body->textCursor().selectedText(), QStringLiteral("байна"));

    // Opens the colour sheet while the composition is still open.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-style")));
    // Swatch keys are the colour as eight lowercase hex digits.
    const QString swatch = QStringLiteral("note-color-%1").arg(0xFF1565C0u, 8, 16, QLatin1Char('0'));
    ASSERT_TRUE(waitUntil([&] { return test::findKey(window.get(), swatch) != nullptr; }));
    // Waits briefly after the sheet appears before tapping the swatch.
    QTest::qWait(20);
    ASSERT_TRUE(tap(window.get(), swatch));

    // The swatch commits the composition where it was: the text ends "уу".
    EXPECT_TRUE(body->textCursor().block().layout()->preeditAreaText().isEmpty());
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("Сайн байна уу"));
    // Only the selected 5 to 10 takes the colour; the committed "уу" (11 to 13) does not.
    EXPECT_EQ(editor->session().body().spans(), QList<NoteSpan>{NoteSpan(5, 10, false, 0xFF1565C0)});
    // What is typed next takes the colour too.
    ASSERT_TRUE(waitUntil([&] { return body->hasFocus(); }));
    // The caret moves to the end, after "уу".
    QTest::keyClick(body, Qt::Key_End);
    // The typing colour is now blue, so "!" at 13 to 14 gets its own blue span.
    QTest::sendKeyEvent(QTest::Click, body, Qt::Key_A, QStringLiteral("!"), Qt::NoModifier);
    EXPECT_EQ(editor->session().body().text(), QStringLiteral("Сайн байна уу!"));
    EXPECT_EQ(editor->session().body().spans(),
              (QList<NoteSpan>{NoteSpan(5, 10, false, 0xFF1565C0), NoteSpan(13, 14, false, 0xFF1565C0)}));
}

// ----- Photos -----

TEST_F(NoteInReaderPane, ThePanesPhotoButtonPlacesAPhotoAsTheEditorDoes) {
    ReaderScreen* reader = openReader({1400, 900});
    ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
    NoteCompanion* pane = reader->companion();
    ASSERT_TRUE(pane);
    // The picker returns a 1600 x 1200 JPEG; TearDown restores the real one.
    noteImagePicker() = [path = jpegFile({1600, 1200})](QWidget*) { return path; };
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-photo")));
    // The photo is in the session before the test waits for its widget.
    ASSERT_TRUE(waitUntil([&] { return pane->session().photos().size() == 1; }));
    const QString id = pane->session().photos()[0].id();
    EXPECT_TRUE(waitUntil([&] {
        auto* photo = findKey(window.get(), QStringLiteral("note-photo-") + id);
        return photo && photo->isVisible();
    }));
    // A second later the autosave stores the note with the photo.
    clock.advance(1000ms);
    ASSERT_EQ(profiles.notes().size(), 1);
    ASSERT_EQ(profiles.notes()[0].photos().size(), 1);
    // The photo is stored as base64 image data.
    const QImage stored =
        QImage::fromData(QByteArray::fromBase64(profiles.notes()[0].photos()[0].dataBase64().toLatin1()));
    // Stored 480 px wide, down from 1600.
    EXPECT_EQ(stored.width(), 480);
    // Its stored vertical place is 0.25.
    EXPECT_DOUBLE_EQ(profiles.notes()[0].photos()[0].y(), 0.25);
}

// A picture far thinner than the page (1 x 30000) still shows on it, not as an empty box.
TEST_F(NoteEditing, AVeryThinPictureIsPlacedVisibly) {
    makeWindow({900, 700});
    NoteEditorScreen* editor = openEditor(std::nullopt);
    showWindow();
    // One pixel wide, 30000 tall, filled blue.
    QImage thin(1, 30000, QImage::Format_RGB32);
    thin.fill(QColor(0x15, 0x65, 0xC0));
    const QString path = dir.filePath(QStringLiteral("thin.png"));
    ASSERT_TRUE(thin.save(path, "PNG"));
    // The picker offers that file.
    noteImagePicker() = [path](QWidget*) { return path; };
    ASSERT_TRUE(tap(window.get(), QStringLiteral("note-photo")));
    ASSERT_TRUE(waitUntil([&] { return editor->session().photos().size() == 1; }));
    QWidget* photo = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (photo = findKey(window.get(), QStringLiteral("note-photo-") + editor->session().photos()[0].id())) &&
               photo->isVisible();
    }));
    // Grabs the placed photo widget as drawn.
    const QImage shot = photo->grab().toImage();
    // Counts pixels that look blue: blue over 150 and red under 80.
    int blue = 0;
    // Expects at least half the least drawn breadth on every row of the photo's height, less the
    // handle's reach.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QColor c = shot.pixelColor(x, y); c.blue() > 150 && c.red() < 80) ++blue;
    // At least the least drawn breadth, down the photo's height.
    EXPECT_GE(blue, PlacedNotePhoto::kMinDrawn * (photo->height() - PlacedNotePhoto::kHandleReach) / 2);
}

// ----- Looks -----

TEST_F(NoteEditing, TheEditorsTitleEndsBeforeTheActionsAtEveryWidthAndLanguage) {
    const Note note = ruth();
    // Two languages, two widths, new and existing note: eight layouts.
    for (const UiLanguage language : {UiLanguage::en, UiLanguage::mn}) {
        for (const int width : {480, 1280}) {
            for (const bool isNew : {false, true}) {
                SCOPED_TRACE(testing::Message() << int(language) << " " << width << (isNew ? " new" : " edit"));
                // The window's copy scope sets the bar's language.
                makeWindow({width, 800}, language);
                openEditor(isNew ? std::nullopt : std::optional<Note>(note));
                showWindow();
                auto* bar = findKey<AppBar>(window.get(), QStringLiteral("app-bar"));
                ASSERT_TRUE(bar);
                QLabel* title = bar->titleLabel();
                // The title the bar should hold: new or edit.
                const QString full = isNew ? AppCopy(language).newNote() : AppCopy(language).editNote();
                EXPECT_EQ(bar->title(), full);
                // The width the title's text takes in its font.
                const int textWidth = title->fontMetrics().horizontalAdvance(title->text());
                // The drawn text, centred in its label, stays clear of every button of the bar.
                const QRect label = title->geometry();
                // Where the text is drawn: centred in the label, as wide as the text.
                const QRect drawn(label.center().x() - textWidth / 2, label.top(), textWidth, label.height());
                // The text fits inside its label.
                EXPECT_LE(textWidth, label.width());
                // No visible button of the bar overlaps the drawn text.
                for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
                    if (!button->isVisible()) continue;
                    const QRect area(button->mapTo(bar, QPoint(0, 0)), button->size());
                    EXPECT_FALSE(area.intersects(drawn)) << qPrintable(button->objectName());
                }
                // At 1280 px there is room for the whole title, so it is shown unabridged.
                if (width == 1280) {
                    EXPECT_EQ(title->text(), full);
                }
                window.reset();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

TEST_F(NoteInReaderPane, TheFirstSaveShowsTheChipRowWithoutMovingTheLineBeingWritten) {
    ReaderScreen* reader = openReader({1400, 900});
    ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
    QTextEdit* body = reader->companion()->page()->body();
    clickInto(body);
    type(QStringLiteral("a"));
    // The caret's place in window coordinates before the first save.
    const QPoint caretBefore = body->viewport()->mapTo(window.get(), body->cursorRect().topLeft());
    // The first save makes the note and adds the linked-verse chip.
    clock.advance(1000ms);
    ASSERT_EQ(profiles.notes().size(), 1);
    QApplication::processEvents();
    auto* chip = findKey(window.get(), QStringLiteral("note-linked-0"));
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isVisible()) << "the chip comes with the save";
    // The caret did not move when the chip row appeared.
    EXPECT_EQ(body->viewport()->mapTo(window.get(), body->cursorRect().topLeft()), caretBefore);
    type(QStringLiteral("b"));
    QApplication::processEvents();
    // After more typing, the line is still at the same height.
    EXPECT_EQ(body->viewport()->mapTo(window.get(), body->cursorRect().topLeft()).y(), caretBefore.y());
}

TEST_F(NoteInReaderPane, TheFormatBarFitsANarrowSideBySidePane) {
    // Even at 600 px the reader and the note stay side by side.
    for (const int width : {600, 700, 1280}) {
        SCOPED_TRACE(width);
        ReaderScreen* reader = openReader({width, 800});
        ASSERT_TRUE(tap(window.get(), QStringLiteral("reader-open-note")));
        auto* workspace = findKey<ReadingWorkspace>(window.get(), QStringLiteral("readingWorkspace"));
        ASSERT_TRUE(workspace && workspace->sideBySide());
        auto* bar = findKey<NoteFormatBar>(reader->companion(), QStringLiteral("note-toolbar"));
        ASSERT_TRUE(bar);
        // The bar's rectangle in window coordinates.
        const QRect barArea(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
        for (const char* key : {"note-keyboard", "note-pen", "note-highlighter", "note-eraser", "note-style",
                                "note-underline", "note-photo", "note-undo-ink"}) {
            // Each tool must exist, be reachable, and lie inside the bar, not cut off.
            auto* button = findKey<QAbstractButton>(bar, QString::fromLatin1(key));
            ASSERT_TRUE(button) << key;
            EXPECT_TRUE(test::reachable(button, QString::fromLatin1(key)));
            const QRect area(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(barArea.contains(area)) << key << " is cut off";
        }
        // Everything fits without the bar scrolling.
        for (QScrollBar* scroll : bar->findChildren<QScrollBar*>()) EXPECT_FALSE(scroll->isVisible());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(NoteEditing, EverySwatchShowsOnTheColourSheetInBothLooks) {
    // Runs the same checks in the light look and the dark look.
    for (const ThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        SCOPED_TRACE(theme.brightness == Brightness::dark ? "dark" : "light");
        setCurrentTheme(theme);
        makeWindow({900, 700});
        // Palette and style sheet are set on the window, so the sheet is drawn in that look.
        window->setPalette(AppTheme::palette(theme));
        window->setStyleSheet(AppTheme::styleSheet(theme));
        openEditor(std::nullopt);
        showWindow();
        ASSERT_TRUE(tap(window.get(), QStringLiteral("note-style")));
        QWidget* sheet = nullptr;
        // Waits until the colour sheet exists.
        ASSERT_TRUE(waitUntil([&] { return (sheet = findKey(window.get(), QStringLiteral("note-color-sheet"))); }));
        // A short wait before the grab.
        QTest::qWait(50);
        // The clear button leads with the colour-reset icon.
        auto* clearIcon = findKey<QLabel>(window.get(), QStringLiteral("note-color-clear-icon"));
        // The clear button holds a label with the colour-reset icon.
        ASSERT_TRUE(clearIcon && clearIcon->isVisible());
        EXPECT_EQ(clearIcon->text(), iconText(note_icon::colorReset));
        auto* clear = findKey<QAbstractButton>(window.get(), QStringLiteral("note-color-clear"));
        ASSERT_TRUE(clear && clear->isAncestorOf(clearIcon));
        EXPECT_TRUE(test::reachable(clear, QStringLiteral("note-color-clear")));
        // One grab of the whole window, sampled for every swatch.
        const QImage shot = window->grab().toImage();
        for (const qint64 color : NoteFormatBar::swatches()) {
            auto* dot =
                findKey(window.get(),
                        QStringLiteral("note-color-%1").arg(static_cast<quint32>(color), 8, 16, QLatin1Char('0')));
            ASSERT_TRUE(dot);
            // The swatch's centre in window coordinates.
            const QPoint centre = dot->mapTo(window.get(), dot->rect().center());
            // 21 px right of the centre is the sheet's background, outside the dot.
            const QColor background = shot.pixelColor(centre + QPoint(21, 0));  // outside the dot
            // The edge of the dot stands out from the sheet around it.
            int best = 0;
            // The dot's edge lies 14 to 17 px from the centre; the largest lightness gap there
            // counts.
            for (int dx = 14; dx <= 17; ++dx) {
                const QColor edge = shot.pixelColor(centre + QPoint(dx, 0));
                best = std::max(best, std::abs(edge.lightness() - background.lightness()));
            }
            // That gap must be at least 60, so every swatch stands out from the sheet.
            EXPECT_GE(best, 60) << std::hex << color;
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
