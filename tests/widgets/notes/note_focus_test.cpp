// The keys follow the writing across the shell: a note open in the full editor on the Notes tab
// and another beside the passage on the Bible tab each get the keys back, caret and all, when
// their tab is shown again, without a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/home_screen.h"
#include "screens/notes/note_editor_screen.h"
#include "screens/reader_screen.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "services/verse_prefs.h"
#include "support/large_profile.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/returning_user_app.h"
#include "support/widget_support.h"
#include "velorin_app.h"
#include "widgets/notes/note_companion.h"
#include "widgets/notes/note_page.h"
#include "widgets/page_stack.h"

using namespace velorin;
using Kind = VelorinApp::ScreenKind;

namespace {

// Each test builds its own VelorinApp into the fixture's app pointer, using the fixture's prefs
// store.
class KeysAcrossTabs : public test::ReturningUserApp {
protected:
    // Keys go to whatever widget holds focus, so a keystroke lands where focus really went. A
    // failed assert here only leaves the helper; the test goes on and fails later on the text.
    static void type(const QString& text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing holds the keyboard focus";
        QTest::keyClicks(focus, text);
    }
    static QString textOf(QTextEdit* body) { return NoteTextController::documentText(*body->document()); }

};

TEST_F(KeysAcrossTabs, EachEditorGetsTheKeysBackWhenItsTabIsShownAgain) {
    // The profile is written before the app is built, so the app starts on a returning user's
    // data.
    test::writeLargeProfile(*prefs, 200);
    app = new VelorinApp(false);
    app->resize(1280, 800);
    app->show();
    // The window must be shown and active, or focusWidget stays null and no keys arrive.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app));
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->screenKind() == Kind::home; }, 5000));
    PageStack* bible = app->homeScreen()->_navigatorOf(HomeTab::bible);
    // A depth of 2 means the reader sits above the Bible tab's root page, pushed by the app at
    // start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bible->depth() == 2; }, 5000));
    auto* reader = qobject_cast<ReaderScreen*>(bible->top());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(test::waitUntil([&] { return !reader->isLoading(); }));

    // The note beside the passage, written in.
    ASSERT_TRUE(test::tap(app, QStringLiteral("reader-open-note")));
    ASSERT_TRUE(reader->companion());
    QTextEdit* pane = reader->companion()->page()->body();
    // The click gives the pane focus; placed near the top right, it puts the caret after any text
    // on the first line.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(pane->viewport()->width() - 10, 20));
    ASSERT_TRUE(test::waitUntil([&] { return pane->hasFocus(); }, 1000));
    type(QStringLiteral("pane"));

    // A new note in the full editor on the Notes tab.
    ASSERT_TRUE(test::tap(app, QStringLiteral("nav-notes")));
    ASSERT_TRUE(test::tap(app, QStringLiteral("notes-create")));
    PageStack* notes = app->homeScreen()->_navigatorOf(HomeTab::notes);
    // Creating a note pushes the editor onto the Notes tab's stack a little later, so the test
    // polls for it.
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<NoteEditorScreen*>(notes->top()); }));
    QTextEdit* editor = qobject_cast<NoteEditorScreen*>(notes->top())->page()->body();
    // Unlike the pane, the new editor takes focus without a click.
    ASSERT_TRUE(test::waitUntil([&] { return editor->hasFocus(); }, 1000));
    type(QStringLiteral("editor"));

    // Two rounds show that focus comes back each time, not just once. Each round adds one "+" to
    // the pane and one "-" to the editor, so after two rounds the texts read "pane++" and
    // "editor--". That also proves each caret stayed at the end.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(test::tap(app, QStringLiteral("nav-bible")));
        ASSERT_TRUE(test::waitUntil([&] { return pane->hasFocus(); }, 2000));
        type(QStringLiteral("+"));
        ASSERT_TRUE(test::tap(app, QStringLiteral("nav-notes")));
        ASSERT_TRUE(test::waitUntil([&] { return editor->hasFocus(); }, 2000));
        type(QStringLiteral("-"));
    }
    EXPECT_EQ(textOf(pane), QStringLiteral("pane++"));
    EXPECT_EQ(textOf(editor), QStringLiteral("editor--"));
    // Stored before the shell goes.
    ASSERT_TRUE(test::waitUntil([&] { return !reader->companion()->session().isDirty(); }, 5000));
    // The editor is fetched again from the stack top, which must still be the editor screen.
    ASSERT_TRUE(test::waitUntil([&] { return !qobject_cast<NoteEditorScreen*>(notes->top())->session().isDirty(); }, 5000));
}

}  // namespace
