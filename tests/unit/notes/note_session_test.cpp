// The working copy of a note in the full-page editor and beside the passage: what counts as a
// change, saving (also when the write fails), photos, and the pane's own saving.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "models/json_fields.h"
#include "models/note_rules.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "support/slow_sqlite_store.h"
#include "unit/models/record_printers.h"
#include "unit/notes/notes_fixture.h"

using namespace velorin;
using namespace std::chrono_literals;

namespace {

void type(NoteDraft& draft, const QString& text) {
    QTextCursor cursor(draft.body().document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

// A note opened in the pane beside Psalm 23, or in the full editor.
std::unique_ptr<NoteDraft> openDraft(ProfileService& profiles, bool pane, std::optional<Note> note = std::nullopt) {
    if (pane)
        return std::make_unique<NoteCompanionSession>(profiles, QStringLiteral("psa"), 23, QStringLiteral("Psalm 23"),
                                                      std::move(note));
    return std::make_unique<NoteEditorSession>(profiles, std::move(note));
}

Handwriting stroke(double y = 0.2) { return Handwriting({InkStroke({{0.1, y, 0.5}, {0.4, y, 0.5}})}); }

class NoteEditing : public test::NotesFixture {};

TEST_F(NoteEditing, OpeningMovingTheCaretAndLeavingStoreNothing) {
    const Note note = addStored(
        Note(QStringLiteral("Prayer"), QStringLiteral("body"), {.spans = {NoteSpan(0, 2, true)}, .ink = stroke()}));
    clock.advance(5s);
    NoteEditorSession session(profiles, note);
    session.body().setSelection(1, 3);
    session.setTool(NoteTool::pen);
    EXPECT_FALSE(session.isDirty());
    EXPECT_EQ(session.saveQuietly(), SaveOutcome::unchanged);
    EXPECT_EQ(storedNote(note.id())->updatedAt(), note.updatedAt());
    // A change that is taken back is no change either.
    type(session, QStringLiteral("x"));
    EXPECT_TRUE(session.isDirty());
    session.body().document()->undo();
    EXPECT_FALSE(session.isDirty());
}

TEST_F(NoteEditing, ANewNoteIsStoredOnceThenUpdated) {
    NoteEditorSession session(profiles, std::nullopt);
    EXPECT_EQ(session.save(), SaveOutcome::blank);
    EXPECT_TRUE(profiles.notes().isEmpty());
    session.setInk(stroke());
    EXPECT_EQ(session.save(), SaveOutcome::saved);
    ASSERT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(profiles.notes()[0].title(), QStringLiteral("Note"));
    type(session, QStringLiteral("Psalm 23"));
    EXPECT_EQ(session.save(), SaveOutcome::saved);
    ASSERT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(profiles.notes()[0].title(), QStringLiteral("Psalm 23"));
    EXPECT_TRUE(profiles.notes()[0].hasHandwriting());
    // Undoing every stroke stores the note without ink.
    session.setInk(Handwriting());
    session.save();
    EXPECT_FALSE(profiles.notes()[0].ink().has_value());
}

TEST_F(NoteEditing, AFailedWriteKeepsTheEditsUnsavedAndIsRetried) {
    const Note note = addStored(Note(QStringLiteral("a"), QStringLiteral("a")));
    NoteEditorSession session(profiles, note);
    type(session, QStringLiteral("b"));
    store.setFailWrites(true);
    EXPECT_EQ(session.save(), SaveOutcome::failed);
    EXPECT_TRUE(session.isDirty());
    store.setFailWrites(false);
    EXPECT_EQ(session.saveQuietly(), SaveOutcome::saved);
    EXPECT_FALSE(session.isDirty());
    EXPECT_EQ(storedNote(note.id())->content(), QStringLiteral("ab"));
}

// The store writes on a thread of its own and the disk is full for a while: the write fails after
// the save returned. Nothing typed before, during or after that leaves the editor, and in the end
// the disk holds all of it, as one note, in either editor.
struct FullDisk {
    const char* name;
    bool pane;
    bool stored;  // the note was on disk before the disk filled up
};

class WritesFailLater : public test::NotesFixture, public ::testing::WithParamInterface<FullDisk> {
protected:
    void SetUp() override {
        store.useWriterThread();
        test::NotesFixture::SetUp();
    }
    std::unique_ptr<NoteDraft> open(std::optional<Note> note) {
        return openDraft(profiles, GetParam().pane, std::move(note));
    }
    // Saves and waits for the disk's answer; true when it took the write.
    bool saveAndWait(NoteDraft& draft, int& failures) {
        const int before = failures;
        if (draft.saveQuietly() == SaveOutcome::failed) return false;
        const bool answered = QTest::qWaitFor([&] { return !draft.writePending() || failures > before; }, 20'000);
        return answered && failures == before;
    }
    // The note the case starts from: one on disk already, or none.
    std::optional<Note> startingNote() {
        if (!GetParam().stored) return std::nullopt;
        const Note note = addStored(Note(QStringLiteral("The"), QStringLiteral("The"),
                                         {.linkedVerses = QList<VerseReference>{{QStringLiteral("psa"), 23, "1"}}}));
        EXPECT_TRUE(store.flushLater());
        return note;
    }
    static void countFailures(NoteDraft& draft, int& failures) {
        QObject::connect(&draft, &NoteDraft::saveEnded, [&failures](SaveOutcome outcome) {
            if (outcome == SaveOutcome::failed) ++failures;
        });
    }
    QString onDisk() {
        store.flushLater();  // false after a failed write; what counts is what is there
        const auto text = store.getString(ProfileService::dataKey(profileId));
        if (!text) return QString();
        const ProfileData data = ProfileData::fromJson(json::parse(*text));
        return data.notes().isEmpty() ? QString() : data.notes().last().content();
    }
};

TEST_P(WritesFailLater, EveryCharacterTypedIsStoredInTheEnd) {
    const std::optional<Note> note = startingNote();
    auto draft = open(note);
    int failures = 0;
    countFailures(*draft, failures);
    const QString start = note ? note->content() : QString();

    store.setFailWrites(true);
    type(*draft, QStringLiteral(" Lord"));
    EXPECT_FALSE(saveAndWait(*draft, failures));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(draft->body().text(), start + " Lord");
    EXPECT_TRUE(draft->isDirty());
    // The store went back to the disk; the editor did not.
    EXPECT_EQ(onDisk(), start);
    type(*draft, QStringLiteral(" is"));
    EXPECT_FALSE(saveAndWait(*draft, failures));
    EXPECT_EQ(draft->body().text(), start + " Lord is");

    store.setFailWrites(false);
    type(*draft, QStringLiteral(" my shepherd"));
    ASSERT_TRUE(saveAndWait(*draft, failures));
    EXPECT_FALSE(draft->isDirty());
    EXPECT_EQ(onDisk(), start + " Lord is my shepherd");
    ASSERT_EQ(profiles.notes().size(), 1) << "nothing was kept as a second version";
    EXPECT_EQ(profiles.notes()[0].content(), start + " Lord is my shepherd");
    if (note) {
        EXPECT_EQ(profiles.notes()[0].id(), note->id());
    }
    EXPECT_EQ(open(profiles.notes()[0])->body().text(), start + " Lord is my shepherd");
}

// A failed write with nothing typed after it is written again by the next way out.
TEST_P(WritesFailLater, AFailedWriteIsWrittenAgainOnTheWayOut) {
    auto draft = open(std::nullopt);
    int failures = 0;
    QObject::connect(draft.get(), &NoteDraft::saveEnded, [&](SaveOutcome outcome) {
        if (outcome == SaveOutcome::failed) ++failures;
    });
    draft->setInk(stroke());
    store.setFailWrites(true);
    EXPECT_FALSE(saveAndWait(*draft, failures));
    EXPECT_TRUE(draft->isDirty());
    EXPECT_EQ(draft->ink(), stroke());
    EXPECT_TRUE(profiles.notes().isEmpty());
    store.setFailWrites(false);
    ASSERT_TRUE(saveAndWait(*draft, failures));
    ASSERT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(profiles.notes()[0].ink(), stroke());
}

// A way out of the profile while the disk refuses a note's text does not go ahead: the editor
// keeps the text, unsaved, and says so again; once the disk takes writes, the same way out
// stores the text and goes on, and the profile chosen again holds it.
TEST_P(WritesFailLater, NoWayOutOfTheProfileDropsTextTheDiskRefused) {
    const UserProfile other = test::await(profiles.createProfile(QStringLiteral("Bat")));
    struct Way {
        const char* name;
        std::function<QCoro::Task<>()> leave;
    };
    const Way ways[] = {
        {"switch", [&] { return profiles.selectProfile(other.id()); }},
        {"logout", [&] { return profiles.logout(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(store.flushLater());  // the disk fills up only once the profile list is on it
        const std::optional<Note> note = startingNote();
        auto draft = open(note);
        int failures = 0;
        countFailures(*draft, failures);
        const QString start = note ? note->content() : QString();
        const QString typed = start + QStringLiteral(" Lord, ") + way.name;

        store.setFailWrites(true);
        type(*draft, QStringLiteral(" Lord, ") + way.name);
        EXPECT_FALSE(saveAndWait(*draft, failures));
        EXPECT_THROW(test::await(way.leave()), AppError);
        ASSERT_TRUE(profiles.activeProfile());
        EXPECT_EQ(profiles.activeProfile()->id(), profileId);
        EXPECT_EQ(draft->body().text(), typed);
        EXPECT_TRUE(draft->isDirty());
        EXPECT_EQ(failures, 2) << "the way out tried again and said so";
        EXPECT_EQ(onDisk(), start);

        store.setFailWrites(false);
        test::await(way.leave());
        EXPECT_FALSE(profiles.activeProfile() && profiles.activeProfile()->id() == profileId);
        draft.reset();
        test::await(profiles.selectProfile(profileId));
        EXPECT_EQ(onDisk(), typed);
        ASSERT_FALSE(profiles.notes().isEmpty());
        EXPECT_EQ(profiles.notes().last().content(), typed);
        test::await(profiles.applyMergedData(ProfileData()));
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, WritesFailLater,
                         ::testing::Values(FullDisk{"fullEditorNewNote", false, false},
                                           FullDisk{"fullEditorStoredNote", false, true},
                                           FullDisk{"paneNewNote", true, false}, FullDisk{"paneStoredNote", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A profile left at once after typing, on a disk that refuses the text only after the switch:
// the text comes back, with a word about it, when the profile is chosen again, and is stored
// then. The switch itself does not wait for the disk. Chosen again after the store put the
// file's text back but before the app heard of the failure, the profile still opens with it.
TEST(NoteLeftBehind, TextTheDiskRefusedAfterTheSwitchComesBackWithItsProfile) {
    const struct {
        bool pane;
        bool heardFirst;  // the failure reaches the app before the profile is chosen again
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto [pane, heardFirst] : cases) {
        SCOPED_TRACE(std::string(pane ? "note beside the passage" : "full editor") +
                     (heardFirst ? "" : ", chosen before the failure is heard"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
        QString annaId;
        const QString text = QStringLiteral("Psalm 23, written just before the switch");
        {
            test::SlowSqliteStore store(path);
            ProfileService profiles(store);
            test::await(profiles.initialize());
            const UserProfile anna = test::await(profiles.createProfile(QStringLiteral("Anna")));
            const UserProfile bat = test::await(profiles.createProfile(QStringLiteral("Bat")));
            annaId = anna.id();
            test::await(profiles.selectProfile(anna.id()));
            ASSERT_TRUE(store.flushLater());
            int cameBack = 0;
            QObject::connect(&profiles, &ProfileService::unsavedChangesBack, [&] { ++cameBack; });

            std::unique_ptr<NoteDraft> draft = openDraft(profiles, pane);
            store.hold(true);
            const int persisted = store.persisted();
            type(*draft, text);
            EXPECT_EQ(draft->saveQuietly(), SaveOutcome::saved);
            store.failNext(ProfileService::dataKey(anna.id()));
            test::await(profiles.selectProfile(bat.id()));
            EXPECT_EQ(store.persisted(), persisted) << "the switch waited for the disk";
            ASSERT_EQ(profiles.activeProfile()->id(), bat.id());
            draft.reset();  // the shell with the editor goes
            store.hold(false);
            EXPECT_FALSE(store.flushLater());
            if (heardFirst) QCoreApplication::processEvents();
            EXPECT_FALSE(store.getString(ProfileService::dataKey(anna.id())).value_or(QString()).contains(text));

            test::await(profiles.selectProfile(anna.id()));
            QCoreApplication::processEvents();
            // Heard later, the text never left the screen: nothing to say about it.
            EXPECT_EQ(cameBack, heardFirst ? 1 : 0);
            ASSERT_EQ(profiles.notes().size(), 1);
            EXPECT_EQ(profiles.notes()[0].content(), text);
            EXPECT_TRUE(store.flushLater());
            QCoreApplication::processEvents();
            // Once stored it is an ordinary note: choosing the profile again says nothing.
            test::await(profiles.selectProfile(bat.id()));
            test::await(profiles.selectProfile(anna.id()));
            EXPECT_EQ(cameBack, heardFirst ? 1 : 0);
        }
        platform::SqlitePreferenceStore reopened(path);
        const ProfileData stored =
            ProfileData::fromJson(json::parse(reopened.getString(ProfileService::dataKey(annaId)).value_or("{}")));
        ASSERT_EQ(stored.notes().size(), 1);
        EXPECT_EQ(stored.notes()[0].content(), text);
    }
}

// The program quits while the disk still refuses a left profile's kept changes: the log names the
// notes whose text is lost, by title and id, never their text, and not the notes the disk holds.
TEST(NoteLeftBehind, AQuitWhileTheDiskStillRefusesNamesTheNotesNotStored) {
    QTemporaryDir dir;
    test::SlowSqliteStore store(dir.filePath(QStringLiteral("prefs.sqlite3")));
    ProfileService profiles(store);
    test::await(profiles.initialize());
    const UserProfile anna = test::await(profiles.createProfile(QStringLiteral("Anna")));
    const UserProfile bat = test::await(profiles.createProfile(QStringLiteral("Bat")));
    test::await(profiles.selectProfile(anna.id()));
    {
        NoteEditorSession stored(profiles, std::nullopt);
        type(stored, QStringLiteral("Already on disk\nnothing lost here"));
        EXPECT_EQ(stored.saveQuietly(), SaveOutcome::saved);
    }
    ASSERT_TRUE(store.flushLater());
    QCoreApplication::processEvents();

    auto draft = std::make_unique<NoteEditorSession>(profiles, std::nullopt);
    store.hold(true);
    type(*draft, QStringLiteral("Psalm 23 thoughts\nThe Lord is my shepherd"));
    EXPECT_EQ(draft->saveQuietly(), SaveOutcome::saved);
    store.failNext(ProfileService::dataKey(anna.id()));
    test::await(profiles.selectProfile(bat.id()));
    draft.reset();
    store.hold(false);
    EXPECT_FALSE(store.flushLater());
    QCoreApplication::processEvents();
    for (const Note& note : profiles.notes()) EXPECT_NE(note.title(), QStringLiteral("Psalm 23 thoughts"));

    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtCriticalMsg) logged << m;
    });
    store.failNext(ProfileService::dataKey(anna.id()));  // the quit's last try fails too
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    qInstallMessageHandler(previous);

    ASSERT_EQ(logged.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
    const QString& line = logged.first();
    EXPECT_TRUE(line.contains(anna.id()));
    EXPECT_TRUE(line.contains(QStringLiteral("\"Psalm 23 thoughts\" (")));
    EXPECT_FALSE(line.contains(QStringLiteral("shepherd")));
    EXPECT_FALSE(line.contains(QStringLiteral("Already on disk")));
}

// A new note whose write failed and whose text was then taken out again holds nothing to lose:
// it keeps neither the profile nor the window.
TEST_F(NoteEditing, ANewNoteEmptiedAfterAFailedWriteKeepsNothing) {
    const UserProfile other = test::await(profiles.createProfile(QStringLiteral("Bat")));
    for (const bool pane : {false, true}) {
        SCOPED_TRACE(pane ? "note beside the passage" : "full editor");
        std::unique_ptr<NoteDraft> draft = openDraft(profiles, pane);
        type(*draft, QStringLiteral("x"));
        store.setFailWrites(true);
        EXPECT_EQ(draft->saveQuietly(), SaveOutcome::failed);
        store.setFailWrites(false);
        draft->body().document()->undo();
        EXPECT_TRUE(draft->body().text().isEmpty());
        EXPECT_TRUE(profiles.storeOpenWork());
        test::await(profiles.selectProfile(other.id()));
        EXPECT_EQ(profiles.activeProfile()->id(), other.id());
        EXPECT_TRUE(profiles.notes().isEmpty());
        test::await(profiles.selectProfile(profileId));
        EXPECT_TRUE(profiles.notes().isEmpty());
    }
}

// Another editor stored the same note meanwhile: a rewrite of the same writing (a sync, say) is
// no conflict; another writing is kept whole as a note of its own, with its own times, and a
// failure to keep it writes nothing over it.
TEST_F(NoteEditing, ANoteChangedElsewhereIsNeverOverwritten) {
    const Note note = addStored(Note(QStringLiteral("Ruth"), QStringLiteral("Ruth\nWhere you go")));
    NoteEditorSession session(profiles, note);
    int kept = 0;
    QObject::connect(&session, &NoteDraft::keptBoth, [&] { ++kept; });
    // Time passes without firing the editor's own quiet save.
    const auto later = [&] { clock.setNow(clock.now().addSecs(5)); };
    type(session, QStringLiteral(" I go"));
    later();
    test::await(profiles.updateNote(note.copyWith(note.title(), note.content(), note.spans())));
    EXPECT_EQ(session.save(), SaveOutcome::saved);
    EXPECT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(kept, 0);

    type(session, QStringLiteral(" too"));
    later();
    const Note other = storedNote(note.id())->copyWith(QStringLiteral("Ruth"), QStringLiteral("Ruth\nelsewhere"), {});
    test::await(profiles.updateNote(other));
    store.setFailWrites(true);
    EXPECT_EQ(session.save(), SaveOutcome::failed);
    store.setFailWrites(false);
    EXPECT_EQ(storedNote(note.id())->content(), QStringLiteral("Ruth\nelsewhere"));
    later();
    EXPECT_EQ(session.save(), SaveOutcome::saved);
    ASSERT_EQ(profiles.notes().size(), 2);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(storedNote(note.id())->content(), QStringLiteral("Ruth\nWhere you go I go too"));
    const Note copy = profiles.notes()[0].id() == note.id() ? profiles.notes()[1] : profiles.notes()[0];
    EXPECT_EQ(copy.title(), QStringLiteral("Ruth (2)"));
    EXPECT_EQ(copy.content(), QStringLiteral("Ruth\nelsewhere"));
    EXPECT_EQ(copy.createdAt(), other.createdAt());
    EXPECT_EQ(copy.updatedAt(), other.updatedAt());
}

TEST_F(NoteEditing, EveryWayOutSavesIntoTheProfileItWasOpenedIn) {
    NoteEditorSession session(profiles, std::nullopt);
    type(session, QStringLiteral("written before the switch"));
    const UserProfile other = test::await(profiles.createProfile(QStringLiteral("Bat")));
    test::await(profiles.selectProfile(other.id()));
    EXPECT_TRUE(profiles.notes().isEmpty());
    test::await(profiles.selectProfile(profileId));
    ASSERT_EQ(profiles.notes().size(), 1);
    EXPECT_EQ(profiles.notes()[0].content(), QStringLiteral("written before the switch"));
    // Nothing goes into a profile that became active later.
    test::await(profiles.logout());
    test::await(profiles.selectProfile(other.id()));
    type(session, QStringLiteral("!"));
    EXPECT_EQ(session.saveQuietly(), SaveOutcome::failed);
    EXPECT_TRUE(profiles.notes().isEmpty());
}

TEST_F(NoteEditing, PhotosAreHeldToTheirSizeAndTheNoteToOneCloudDocument) {
    NoteEditorSession session(profiles, std::nullopt);
    EXPECT_EQ(session.addPhoto(QByteArray(120001, 'x')), NoteEditorSession::PhotoOutcome::tooBig);
    EXPECT_EQ(session.addPhoto(QByteArray(120000, 'x')), NoteEditorSession::PhotoOutcome::added);
    EXPECT_EQ(session.addPhoto(QByteArray(100, 'y')), NoteEditorSession::PhotoOutcome::added);
    EXPECT_EQ(session.addPhoto(QByteArray(100, 'z')), NoteEditorSession::PhotoOutcome::added);
    ASSERT_EQ(session.photos().size(), 3);
    EXPECT_DOUBLE_EQ(session.photos()[2].y(), 0.25 + 1.1);
    EXPECT_NE(session.photos()[0].id(), session.photos()[1].id());
    // Base64 makes 120,000 bytes about 160 KB: the sixth such photo would pass 900 KB.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(session.addPhoto(QByteArray(120000, 'p')), NoteEditorSession::PhotoOutcome::added) << n;
    EXPECT_EQ(session.addPhoto(QByteArray(120000, 'q')), NoteEditorSession::PhotoOutcome::noteFull);
    EXPECT_EQ(session.photos().size(), 7);
    EXPECT_EQ(session.save(), SaveOutcome::saved);
}

TEST_F(NoteEditing, OverlappingStoredSpansAreResolvedWhenOpened) {
    const Note note = addStored(Note(QString(), QStringLiteral("abcdef"),
                                     {.spans = {NoteSpan(0, 4, true), NoteSpan(2, 6, false, 0xFFB00020)}}));
    NoteEditorSession session(profiles, note);
    EXPECT_EQ(session.body().spans(), (QList<NoteSpan>{NoteSpan(0, 4, true), NoteSpan(4, 6, false, 0xFFB00020)}));
}

TEST_F(NoteEditing, TheBibleOpensAtTheFirstLinkedVerseElseTheLastPositionElseGenesis) {
    NoteEditorSession blank(profiles, std::nullopt);
    auto place = blank.saveForBible();
    ASSERT_TRUE(place);
    EXPECT_EQ(place->bookId, QStringLiteral("gen"));
    EXPECT_EQ(place->note.title(), QStringLiteral("Note"));
    test::await(profiles.updateReadingPosition(ReadingPosition(QStringLiteral("psa"), 23)));
    place = NoteEditorSession(profiles, place->note).saveForBible();
    EXPECT_EQ(place->bookId, QStringLiteral("psa"));
    const Note linked = addStored(Note(QStringLiteral("x"), QStringLiteral("x"),
                                       {.linkedVerses = QList<VerseReference>{{QStringLiteral("jhn"), 3, "16"}}}));
    place = NoteEditorSession(profiles, linked).saveForBible();
    EXPECT_EQ(place->bookId, QStringLiteral("jhn"));
    EXPECT_EQ(place->chapter, 3);
}

TEST_F(NoteEditing, FormatActionsFollowTheSelection) {
    NoteEditorSession session(profiles, std::nullopt);
    type(session, QStringLiteral("abcdef"));
    session.body().setSelection(6, 6);
    session.underlineAction();
    session.underlineAction();
    EXPECT_TRUE(session.body().typingStyle().underline);  // a caret press always turns it on
    session.body().setSelection(0, 3);
    session.underlineAction();
    EXPECT_TRUE(rangeIsUnderlined(session.body().spans(), 0, 3));
    session.underlineAction();
    EXPECT_FALSE(rangeIsUnderlined(session.body().spans(), 0, 1));
    EXPECT_FALSE(session.body().typingStyle().underline);
    session.colorAction(0xFF2E7D32);
    EXPECT_EQ(session.inkColor(), 0xFF2E7D32);
    session.colorAction(std::nullopt);
    EXPECT_EQ(session.inkColor(), 0xFF2E7D32);  // clearing the text colour keeps the pen's
}

// Reopening

// How a note's first line may look; every one opens as it was saved, in either editor, again
// and again.
struct FirstLine {
    const char* name;
    QString text;
};

QString letters(int n) {
    QString text;
    for (int i = 0; i < n; ++i) text += QChar(u'a' + i % 26);
    return text;
}

QString mongolian(int n) {
    const QString words = QStringLiteral("Эхлэхэд Бурхан тэнгэр ба газрыг бүтээв. ");
    QString text;
    while (text.size() < n) text += words;
    return text.left(n);
}

class Reopening : public test::NotesFixture, public ::testing::WithParamInterface<FirstLine> {
protected:
    // Opened in the full editor or beside the passage.
    std::unique_ptr<NoteDraft> open(bool pane, const Note& note) {
        if (pane)
            return std::make_unique<NoteCompanionSession>(profiles, QStringLiteral("gen"), 1,
                                                          QStringLiteral("Genesis 1"), note);
        return std::make_unique<NoteEditorSession>(profiles, note);
    }
};

TEST_P(Reopening, OpenSaveAndOpenAgainGiveExactlyWhatWasSaved) {
    const QString content = GetParam().text + QStringLiteral("\nsecond line");
    const int length = static_cast<int>(content.size());
    NoteEditorSession writer(profiles, std::nullopt);
    type(writer, content);
    writer.body().setSelection(length - 4, length - 1);
    writer.colorAction(0xFFB00020);
    writer.setInk(stroke(0.3));
    ASSERT_EQ(writer.save(), SaveOutcome::saved);
    Note saved = profiles.notes()[0];
    ASSERT_EQ(saved.content(), content);
    ASSERT_EQ(saved.spans(), (QList<NoteSpan>{NoteSpan(length - 4, length - 1, false, 0xFFB00020)}));

    for (const bool pane : {false, true, false}) {
        SCOPED_TRACE(pane ? "beside the passage" : "full editor");
        auto draft = open(pane, saved);
        EXPECT_EQ(draft->body().text(), saved.content());
        EXPECT_EQ(draft->body().spans(), saved.spans());
        EXPECT_EQ(draft->ink(), saved.ink());
        EXPECT_FALSE(draft->isDirty());
        // Saved with one more word, it opens with exactly that.
        type(*draft, QStringLiteral(" amen"));
        ASSERT_EQ(draft->saveQuietly(), SaveOutcome::saved);
        const Note next = *storedNote(saved.id());
        EXPECT_EQ(next.content(), saved.content() + QStringLiteral(" amen"));
        EXPECT_EQ(next.title(), firstLineTitle(content));
        EXPECT_EQ(next.spans(), saved.spans());
        EXPECT_EQ(next.ink(), saved.ink());
        saved = next;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FirstLines, Reopening,
    ::testing::Values(FirstLine{"of79", letters(79)}, FirstLine{"of80", letters(80)}, FirstLine{"of81", letters(81)},
                      FirstLine{"of200", letters(200)},
                      FirstLine{"verseBlock",
                                QStringLiteral("2 Now the earth was formless and void, and darkness was over "
                                               "the surface of the deep. And the Spirit of God was hovering "
                                               "over the surface of the waters.\n\u2014 Genesis 1:2")},
                      FirstLine{"mongolian120", mongolian(120)},
                      FirstLine{"emojiAcrossTheCut", letters(79) + QString::fromUtf8("😀") + letters(30)},
                      FirstLine{"blankLinesFirst", QStringLiteral("\n  \n") + letters(200)},
                      FirstLine{"nextLineBeginsWithTheFirst", letters(80) + QStringLiteral("\n") + letters(120)}),
    [](const auto& info) { return std::string(info.param.name); });

// A first line of 80 characters followed by a line that begins with the same 80: it opens with
// every line, spans and ink where they were, writes nothing until changed, and a change stores
// every line.
TEST_F(NoteEditing, ANoteWhoseNextLineBeginsWithItsFirstOpensWithEveryLine) {
    const QString first = letters(80);
    const QString content = first + "\n" + first + " and the line goes on\n\u2014 Genesis 1:2";
    const Note note = addStored(Note(firstLineTitle(content), content,
                                     {.spans = {NoteSpan(82, 85, true)}, .ink = stroke(0.4)}));
    ASSERT_EQ(note.title(), first);
    clock.advance(5s);
    NoteEditorSession session(profiles, note);
    EXPECT_EQ(session.body().text(), content);
    EXPECT_EQ(session.body().spans(), (QList<NoteSpan>{NoteSpan(82, 85, true)}));
    EXPECT_EQ(session.ink(), note.ink());
    EXPECT_FALSE(session.isDirty());
    EXPECT_EQ(session.saveQuietly(), SaveOutcome::unchanged);
    EXPECT_EQ(*storedNote(note.id()), note);

    type(session, QStringLiteral("\namen"));
    ASSERT_EQ(session.save(), SaveOutcome::saved);
    EXPECT_EQ(storedNote(note.id())->content(), content + "\namen");
    EXPECT_EQ(storedNote(note.id())->spans(), (QList<NoteSpan>{NoteSpan(82, 85, true)}));
    EXPECT_EQ(NoteEditorSession(profiles, storedNote(note.id())).body().text(), content + "\namen");
}

// The version a save kept as a note of its own ("<title> (2)") opens in either editor with
// exactly its stored text, and its next save stores no title line in front of it.
TEST_F(NoteEditing, AKeptVersionOpensWithExactlyItsStoredText) {
    const Note note = addStored(Note(QStringLiteral("Ruth"), QStringLiteral("Ruth\nWhere you go"),
                                     {.linkedVerses = QList<VerseReference>{{QStringLiteral("rut"), 1, "16"}}}));
    NoteEditorSession session(profiles, note);
    type(session, QStringLiteral(" I go"));
    test::await(profiles.updateNote(note.copyWith(QStringLiteral("Ruth"), QStringLiteral("Ruth\nelsewhere"), {})));
    ASSERT_EQ(session.save(), SaveOutcome::saved);
    ASSERT_EQ(profiles.notes().size(), 2);
    Note copy = profiles.notes()[0].id() == note.id() ? profiles.notes()[1] : profiles.notes()[0];
    ASSERT_EQ(copy.title(), QStringLiteral("Ruth (2)"));
    QString expected = copy.content();
    for (const bool pane : {false, true}) {
        SCOPED_TRACE(pane ? "beside the passage" : "full editor");
        std::unique_ptr<NoteDraft> draft;
        if (pane)
            draft = std::make_unique<NoteCompanionSession>(profiles, QStringLiteral("rut"), 1, QStringLiteral("Ruth 1"),
                                                           copy);
        else
            draft = std::make_unique<NoteEditorSession>(profiles, copy);
        EXPECT_EQ(draft->body().text(), copy.content());
        EXPECT_FALSE(draft->isDirty());
        type(*draft, QStringLiteral("!"));
        ASSERT_EQ(draft->saveQuietly(), SaveOutcome::saved);
        expected += QStringLiteral("!");
        copy = *storedNote(copy.id());
        EXPECT_EQ(copy.content(), expected);
    }
}

// Beside the passage

class NoteBesidePassage : public test::NotesFixture {
protected:
    std::unique_ptr<NoteCompanionSession> open(std::optional<Note> note = std::nullopt) {
        return std::make_unique<NoteCompanionSession>(profiles, QStringLiteral("jhn"), 3, QStringLiteral("John 3"),
                                                      std::move(note));
    }
};

TEST_F(NoteBesidePassage, SavesOneSecondAfterTheLastChange) {
    auto pane = open();
    for (int n = 0; n < 10; ++n) {
        type(*pane, QStringLiteral("a"));
        clock.advance(900ms);
    }
    EXPECT_TRUE(profiles.notes().isEmpty());
    pane->body().setSelection(0, 3);  // selecting starts nothing
    clock.advance(99ms);
    EXPECT_TRUE(profiles.notes().isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(profiles.notes().size(), 1);
    const Note stored = profiles.notes()[0];
    EXPECT_EQ(stored.title(), QStringLiteral("aaaaaaaaaa"));
    EXPECT_EQ(stored.linkedVerses(), (QList<VerseReference>{{QStringLiteral("jhn"), 3, "1"}}));
}

TEST_F(NoteBesidePassage, ABlankTextStoresTheChapterTitleAndAnUntouchedPaneStoresNothing) {
    open().reset();
    EXPECT_TRUE(profiles.notes().isEmpty());
    const Note note = addStored(Note(QStringLiteral("old"), QStringLiteral("old"),
                                     {.linkedVerses = QList<VerseReference>{{QStringLiteral("jhn"), 3, "2"}},
                                      .photos = {NotePhoto("1", 0, 0, 0.5, 0.5, "AAAA")}}));
    auto pane = open(note);
    QTextCursor all(pane->body().document());
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    EXPECT_EQ(pane->persist(), SaveOutcome::saved);
    const Note stored = *storedNote(note.id());
    EXPECT_EQ(stored.content(), QStringLiteral("John 3"));
    EXPECT_EQ(stored.photos().size(), 1);  // the pane keeps a note's photos as they are
}

TEST_F(NoteBesidePassage, InsertsVerseBlocksOnLinesOfTheirOwnAndLinksEachVerseOnce) {
    auto pane = open();
    type(*pane, QStringLiteral("abc"));
    pane->body().setSelection(3, 3);
    const VerseReference ref(QStringLiteral("jhn"), 3, QStringLiteral("16"));
    pane->insertBlock(QStringLiteral("John 3:16 For God so loved"), ref);
    EXPECT_EQ(pane->body().text(), QStringLiteral("abc\nJohn 3:16 For God so loved\n"));
    EXPECT_EQ(pane->body().caret(), pane->body().text().size());
    pane->insertBlock(QStringLiteral("again"), ref);
    EXPECT_EQ(pane->linked(), QList<VerseReference>{ref});
    clock.advance(1s);
    EXPECT_EQ(profiles.notes().size(), 1);
}

TEST_F(NoteBesidePassage, FollowsTheStoreWhenCleanAndNeverWritesAnOlderCopyBack) {
    const Note note = addStored(Note(QStringLiteral("v1"), QStringLiteral("v1"),
                                     {.linkedVerses = QList<VerseReference>{{QStringLiteral("jhn"), 3, "1"}}}));
    auto pane = open(note);
    clock.advance(1s);
    const Note newer = note.copyWith(QStringLiteral("v2"), QStringLiteral("v2"), {});
    test::await(profiles.updateNote(newer));
    EXPECT_EQ(pane->body().text(), QStringLiteral("v2"));
    pane.reset();  // closing a clean pane writes nothing
    EXPECT_EQ(storedNote(note.id())->content(), QStringLiteral("v2"));

    pane = open(newer);
    type(*pane, QStringLiteral(" mine"));
    test::await(profiles.updateNote(newer.copyWith(QStringLiteral("v3"), QStringLiteral("v3"), {})));
    EXPECT_EQ(pane->body().text(), QStringLiteral("v2 mine"));  // unsaved edits are not thrown away
    pane.reset();                                               // closing saves them
    EXPECT_EQ(storedNote(note.id())->content(), QStringLiteral("v2 mine"));
}

TEST_F(NoteBesidePassage, TheLatestLinkedNoteBelongsToThePassageTheFirstAmongEqualTimes) {
    const QList<VerseReference> john3{{QStringLiteral("jhn"), 3, "5"}};
    const DateTime t = DateTime::local(2024, 1, 1);
    const Note first = addStored(Note("first", "first", {.linkedVerses = john3, .createdAt = t, .updatedAt = t}));
    addStored(Note("second", "second", {.linkedVerses = john3, .createdAt = t, .updatedAt = t}));
    addStored(Note("other", "other", {.linkedVerses = QList<VerseReference>{{QStringLiteral("jhn"), 4, "1"}}}));
    EXPECT_EQ(noteForPassage(profiles, QStringLiteral("jhn"), 3)->id(), first.id());
    const Note later = addStored(Note("later", "later", {.linkedVerses = john3}));
    EXPECT_EQ(noteForPassage(profiles, QStringLiteral("jhn"), 3)->id(), later.id());
    EXPECT_FALSE(noteForPassage(profiles, QStringLiteral("gen"), 1));
}

}  // namespace
