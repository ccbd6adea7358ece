// The ways out of a note in the whole app while the disk refuses its text: a profile switch, the
// back action from the reader, the notes tab tapped again and the window's close. None of them
// takes the text away; each waits for the disk, and the text is stored once the disk takes it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include "l10n/app_copy.h"
#include "screens/home_screen.h"
#include "screens/notes/note_editor_screen.h"
#include "screens/reader_screen.h"
#include "services/notes/note_session.h"
#include "services/profile_service.h"
#include "models/json_fields.h"
#include "support/returning_user_app.h"
#include "support/widget_support.h"
#include "widgets/notes/note_companion.h"
#include "widgets/notes/note_page.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

using namespace velorin;
using Kind = VelorinApp::ScreenKind;

namespace {

class NoteWaysOut : public test::ReturningUserApp {
protected:
    // A reader of Psalm 23 without notes; the app opens it at start.
    void startApp() {
        if (!profile) {
            prefs->useWriterThread();
            ProfileService seed(*prefs);
            test::await(seed.initialize());
            profile = test::await(seed.createProfile(QStringLiteral("Anna")));
            test::await(seed.selectProfile(profile->id()));
            test::await(seed.updateReadingPosition(ReadingPosition(QStringLiteral("psa"), 23)));
            ASSERT_TRUE(seed.flushReadingPosition());
        }
        delete app;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        failures = 0;
        app = new VelorinApp(false);
        app->resize(1280, 800);
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app));
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app));
        ASSERT_TRUE(test::waitUntil([&] { return app->screenKind() == Kind::home; }));
        PageStack* bible = app->homeScreen()->_navigatorOf(HomeTab::bible);
        ASSERT_TRUE(test::waitUntil([&] { return bible->depth() == 2; }));
        reader = qobject_cast<ReaderScreen*>(bible->top());
        ASSERT_TRUE(reader);
        ASSERT_TRUE(test::waitUntil([&] { return !reader->isLoading(); }));
    }

    // Types into the note beside the passage and waits until its own save has failed.
    void typeIntoPaneOnAFullDisk(const QString& text) {
        ASSERT_TRUE(test::tap(app, QStringLiteral("reader-open-note")));
        ASSERT_TRUE(reader->companion());
        body = reader->companion()->page()->body();
        QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, QPoint(body->viewport()->width() - 10, 20));
        ASSERT_TRUE(test::waitUntil([&] { return body->hasFocus(); }, 2000));
        QObject::connect(&reader->companion()->session(), &NoteDraft::saveEnded, [this](SaveOutcome outcome) {
            if (outcome == SaveOutcome::failed) ++failures;
        });
        prefs->setFailWrites(true);
        QTest::keyClicks(body, text);
        ASSERT_TRUE(test::waitUntil([&] { return failures > 0; }, 10'000));
    }

    QString snackText() const {
        SnackBar* bar = SnackBar::current(app);
        return bar ? bar->text() : QString();
    }

    // The texts of the notes as the disk holds them.
    QStringList stored() {
        prefs->flushLater();
        QStringList texts;
        const auto text = prefs->getString(ProfileService::dataKey(profile->id()));
        if (!text) return texts;
        const ProfileData data = ProfileData::fromJson(json::parse(*text));
        for (const Note& note : data.notes()) texts << note.content();
        return texts;
    }

    std::optional<UserProfile> profile;
    QPointer<ReaderScreen> reader;
    QPointer<QTextEdit> body;
    int failures = 0;
};

TEST_F(NoteWaysOut, ASwitchWaitsForTheDiskAndNeverLeavesTheTextBehind) {
    startApp();
    typeIntoPaneOnAFullDisk(QStringLiteral("Psalm 23"));
    ASSERT_TRUE(test::tap(app, QStringLiteral("nav-myPage")));
    ASSERT_TRUE(test::tap(app, QStringLiteral("switch-profile")));
    QTest::qWait(50);
    EXPECT_EQ(app->screenKind(), Kind::home);
    EXPECT_EQ(snackText(), AppCopy(UiLanguage::en).noteSaveFailed());
    ASSERT_TRUE(reader && body);
    EXPECT_EQ(body->toPlainText(), QStringLiteral("Psalm 23"));

    prefs->setFailWrites(false);
    ASSERT_TRUE(test::tap(app, QStringLiteral("switch-profile")));
    ASSERT_TRUE(test::waitUntil([&] { return app->screenKind() == Kind::profiles; }));
    EXPECT_EQ(stored(), QStringList{QStringLiteral("Psalm 23")});
}

// The back action from the reader and a tap on the Bible tab it is in both take the page away:
// neither does while the pane's text is refused, and both do once the disk takes it.
TEST_F(NoteWaysOut, TheReaderPageStaysWhileItsNoteIsRefused) {
    struct Way {
        const char* name;
        std::function<void(VelorinApp*)> leave;
    };
    const Way ways[] = {
        {"back", [](VelorinApp*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"tab tapped again", [](VelorinApp* app) { ASSERT_TRUE(test::tap(app, QStringLiteral("nav-bible"))); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        startApp();
        PageStack* bible = app->homeScreen()->_navigatorOf(HomeTab::bible);
        const QString text = QStringLiteral("Refused, then kept: ") + way.name;
        typeIntoPaneOnAFullDisk(text);
        way.leave(app);
        ASSERT_TRUE(test::waitUntil([&] { return failures > 1; }, 10'000));
        EXPECT_EQ(bible->top(), reader.data());
        ASSERT_TRUE(body);
        // The pane opens the chapter's note: the earlier way's text is in it too.
        EXPECT_TRUE(body->toPlainText().endsWith(text)) << body->toPlainText().toStdString();

        prefs->setFailWrites(false);
        body->setFocus();
        way.leave(app);
        ASSERT_TRUE(test::waitUntil([&] { return bible->depth() == 1; }, 10'000));
        const QStringList notes = stored();
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const QString& n) { return n.endsWith(text); }));
    }
}

// Closing the window while the disk refuses the text asks what to do; keeping it open and trying
// again while the disk still refuses keep the window and the text; quitting without the text
// closes it.
TEST_F(NoteWaysOut, ClosingTheWindowAsksWhileTheTextIsRefused) {
    startApp();
    typeIntoPaneOnAFullDisk(QStringLiteral("Psalm 121"));
    const auto closeAndAsk = [&]() -> QDialog* {
        app->close();
        return test::waitForKey<QDialog>(app, QStringLiteral("close-not-saved"));
    };
    const AppCopy copy(UiLanguage::en);
    QDialog* ask = closeAndAsk();
    ASSERT_TRUE(ask);
    EXPECT_TRUE(app->isVisible());
    for (const auto& [key, text] : {std::pair{"close-not-saved-retry", copy.retry()},
                                    std::pair{"close-not-saved-quit", copy.quitWithoutText()},
                                    std::pair{"close-not-saved-keep", copy.keepOpen()}}) {
        auto* button = test::findKey<QAbstractButton>(ask, QString::fromLatin1(key));
        ASSERT_TRUE(button) << key;
        EXPECT_EQ(button->text(), text);
    }
    ASSERT_TRUE(test::tap(ask, QStringLiteral("close-not-saved-keep")));
    ASSERT_TRUE(test::waitUntil([&] { return !app->findChild<QDialog*>(QStringLiteral("close-not-saved")); }));
    EXPECT_TRUE(app->isVisible());
    EXPECT_EQ(body->toPlainText(), QStringLiteral("Psalm 121"));

    ask = closeAndAsk();
    ASSERT_TRUE(ask);
    ASSERT_TRUE(test::tap(ask, QStringLiteral("close-not-saved-retry")));
    QTest::qWait(50);
    EXPECT_TRUE(app->isVisible()) << "tried again on a disk that still refuses";
    ask = test::waitForKey<QDialog>(app, QStringLiteral("close-not-saved"));
    ASSERT_TRUE(ask);

    prefs->setFailWrites(false);
    ASSERT_TRUE(test::tap(ask, QStringLiteral("close-not-saved-retry")));
    ASSERT_TRUE(test::waitUntil([&] { return !app->isVisible(); }));
    EXPECT_EQ(stored(), QStringList{QStringLiteral("Psalm 121")});
}

TEST_F(NoteWaysOut, QuittingWithoutTheTextClosesTheWindow) {
    startApp();
    typeIntoPaneOnAFullDisk(QStringLiteral("Psalm 90"));
    app->close();
    QDialog* ask = test::waitForKey<QDialog>(app, QStringLiteral("close-not-saved"));
    ASSERT_TRUE(ask);
    ASSERT_TRUE(test::tap(ask, QStringLiteral("close-not-saved-quit")));
    ASSERT_TRUE(test::waitUntil([&] { return !app->isVisible(); }));
}

}  // namespace
