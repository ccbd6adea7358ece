// The size limit of a note, for every kind of change that can make the stored note larger:
// at the limit each is refused whole and nothing else changes; changes that do not make the
// note larger always go in, also in a note stored past the limit by an older version.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <functional>

#include "models/note_rules.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "unit/models/record_printers.h"
#include "unit/notes/notes_fixture.h"

using namespace velorin;

namespace {

constexpr ColorValue kRed = 0xFFB00020;
const QString kLine = QStringLiteral("A line of a long note, written over many evenings.\n");
// The coloured word of the second line ("line"), where a moved word would split the span.
constexpr int kSpanStart = 5 + 2;
constexpr int kSpanEnd = kSpanStart + 4;

// A note whose stored size, counted as the editor counts it, is the limit minus `room` (a
// negative room: past the limit). Its second line has one coloured word.
Note noteWithRoom(ProfileService& profiles, qsizetype room) {
    QString text = QStringLiteral("Full\n") + kLine.repeated(16000);
    const QList<NoteSpan> spans{NoteSpan(kSpanStart, kSpanEnd, false, kRed)};
    const qsizetype bound =
        NoteEditorSession(profiles, Note(QStringLiteral("Full"), text, {.spans = spans})).storedBytesBound();
    text += QString(NoteDraft::kMaxNoteBytes - room - bound, QLatin1Char('x'));
    return Note(QStringLiteral("Full"), text, {.spans = spans});
}

Handwriting stroke() {
    QList<InkPoint> points;
    for (int i = 0; i < 40; ++i) points.append({0.1 + i * 0.01, 0.2, 0.5});
    return Handwriting({InkStroke(points)});
}

// What a refused change must leave as it was.
struct Held {
    QString text;
    QList<NoteSpan> spans;
    NoteStyle typing;
    std::optional<Handwriting> ink;
    QList<NotePhoto> photos;
    ColorValue inkColor;
    bool operator==(const Held&) const = default;
};
Held held(const NoteDraft& draft) {
    return {draft.body().text(), draft.body().spans(), draft.body().typingStyle(), draft.ink(), draft.photos(),
            draft.inkColor()};
}

// Selects the word "evenings" of the third line.
void selectWord(NoteDraft& draft) {
    const int start = static_cast<int>(5 + kLine.size() + kLine.indexOf(QStringLiteral("evenings")));
    draft.body().setSelection(start, start + 8);
}

using Edit = std::function<bool(NoteEditorSession&)>;

bool fits(NoteDraft::InsertFit fit) { return fit == NoteDraft::InsertFit::fits; }

class NoteSizeLimit : public test::NotesFixture {};

TEST_F(NoteSizeLimit, EveryChangeThatMakesTheNoteLargerIsRefusedWholeAtTheLimit) {
    const struct {
        const char* name;
        Edit change;
    } cases[] = {
        {"typing a word", [](NoteEditorSession& s) { return fits(s.checkInsert(QStringLiteral("amen"), QString())); }},
        {"pasting a paragraph",
         [](NoteEditorSession& s) { return fits(s.checkInsert(QString(400, QLatin1Char('p')), QString())); }},
        {"a verse added to the note",
         [](NoteEditorSession& s) { return fits(s.checkInsert(QStringLiteral("Ruth 1:16 Where you go"), {}, 60)); }},
        {"an ink stroke", [](NoteEditorSession& s) { return s.setInk(stroke()); }},
        {"colouring a word",
         [](NoteEditorSession& s) {
             selectWord(s);
             return s.colorAction(kRed);
         }},
        {"underlining a word",
         [](NoteEditorSession& s) {
             selectWord(s);
             return s.underlineAction();
         }},
        {"a photo",
         [](NoteEditorSession& s) { return s.addPhoto(QByteArray(300, 'j')) == NoteDraft::PhotoOutcome::added; }},
        {"a word dragged into a coloured word (the span splits)",
         [](NoteEditorSession& s) {
             selectWord(s);
             return fits(s.checkInsert(QStringLiteral("evenings"), QStringLiteral("evenings"), 0, kSpanStart + 2));
         }},
    };
    const struct {
        const char* name;
        qsizetype room;
        bool accepted;
    } notes[] = {
        {"room left", 4000, true},
        {"at the limit", 0, false},
        {"past the limit", -30000, false},
    };
    for (const auto& n : notes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(n.name) + ": " + c.name);
            NoteEditorSession session(profiles, noteWithRoom(profiles, n.room));
            const Held before = held(session);
            EXPECT_EQ(c.change(session), n.accepted);
            if (n.accepted) {
                EXPECT_LE(session.storedBytesBound(), NoteDraft::kMaxNoteBytes);
            } else {
                EXPECT_TRUE(held(session) == before);
            }
        }
    }
}

// Deleting, moving within plain text, replacing with less, undoing a deletion and taking ink
// away never make the note larger: they go in at the limit and past it, so a note stored too
// large can be read and made smaller.
TEST_F(NoteSizeLimit, ChangesThatDoNotMakeTheNoteLargerAlwaysGoIn) {
    const struct {
        const char* name;
        Edit change;
    } cases[] = {
        {"deleting a word",
         [](NoteEditorSession& s) {
             selectWord(s);
             return fits(s.checkInsert(QString(), QStringLiteral("evenings")));
         }},
        {"replacing a word with a shorter one",
         [](NoteEditorSession& s) {
             selectWord(s);
             return fits(s.checkInsert(QStringLiteral("days"), QStringLiteral("evenings")));
         }},
        {"a word dragged within plain text",
         [](NoteEditorSession& s) {
             selectWord(s);
             return fits(s.checkInsert(QStringLiteral("evenings"), QStringLiteral("evenings"), 0, 300));
         }},
        {"undoing a deletion",
         [](NoteEditorSession& s) {
             QTextDocument* document = s.body().document();
             QTextCursor cursor(document);
             cursor.movePosition(QTextCursor::End);
             cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 300);
             cursor.removeSelectedText();
             const qsizetype before = s.storedBytesBound();
             const QString text = s.body().text();
             document->undo();
             return s.body().text().size() == text.size() + 300 &&
                    s.keepsHistoryStep(before, s.storedBytesBound(), true);
         }},
        {"the last stroke undone",
         [](NoteEditorSession& s) {
             const std::optional<Handwriting> ink = s.ink();
             return ink && s.setInk(Handwriting(ink->strokes().mid(0, ink->strokes().size() - 1), ink->space()));
         }},
    };
    for (const qsizetype room : {qsizetype(0), qsizetype(-30000)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (room < 0 ? " past the limit" : " at the limit"));
            Note note = noteWithRoom(profiles, room);
            // Two strokes of ink, the room they take made up for by a shorter text.
            const Handwriting ink({stroke().strokes()[0], stroke().strokes()[0]});
            const qsizetype inkBytes =
                NoteEditorSession(profiles, note.copyWith(note.title(), note.content(), note.spans(),
                                                          Change<Handwriting>(ink), std::nullopt, {}))
                    .storedBytesBound() -
                NoteEditorSession(profiles, note).storedBytesBound();
            const QString content = note.content().left(note.content().size() - inkBytes);
            note = note.copyWith(note.title(), content, note.spans(), Change<Handwriting>(ink), std::nullopt, {});
            NoteEditorSession session(profiles, note);
            ASSERT_EQ(session.storedBytesBound(), NoteDraft::kMaxNoteBytes - room);
            EXPECT_TRUE(c.change(session));
        }
    }
}

// A redo, or an undo whose room was taken by ink meanwhile, may not take the note past the
// limit; an undo may return a note opened past the limit to the size it was opened with.
TEST_F(NoteSizeLimit, HistoryStepsReturnANoteAtMostToTheLimitOrTheSizeItWasOpenedWith) {
    const qsizetype limit = NoteDraft::kMaxNoteBytes;
    const struct {
        const char* name;
        qsizetype room;
        qsizetype before, after;
        bool undo, kept;
    } cases[] = {
        {"an undo within the limit", 0, limit - 300, limit, true, true},
        {"an undo past the limit of a note opened within it", 0, limit - 10, limit + 290, true, false},
        {"an undo back to the size a note was opened with", -30000, limit, limit + 30000, true, true},
        {"an undo beyond the size a note was opened with", -30000, limit + 29990, limit + 30290, true, false},
        {"a redo past the limit", -30000, limit, limit + 300, false, false},
        {"a redo that makes the note smaller", -30000, limit + 30000, limit + 29700, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteEditorSession session(profiles, noteWithRoom(profiles, c.room));
        EXPECT_EQ(session.keepsHistoryStep(c.before, c.after, c.undo), c.kept);
    }
}

TEST_F(NoteSizeLimit, ANoteStoredPastTheLimitOpensWholeAndIsStoredSmallerOnceCut) {
    const Note note = addStored(noteWithRoom(profiles, -30000));
    NoteEditorSession session(profiles, note);
    EXPECT_TRUE(session.body().text() == note.content());
    EXPECT_EQ(session.body().spans(), note.spans());
    QTextCursor cursor(session.body().document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 40000);
    cursor.removeSelectedText();
    EXPECT_LE(session.storedBytesBound(), NoteDraft::kMaxNoteBytes);
    ASSERT_EQ(session.save(), SaveOutcome::saved);
    EXPECT_LE(storedNote(note.id())->toJson().dump().size(), static_cast<size_t>(NoteDraft::kMaxNoteBytes));
    // Within the limit again, it takes what fits.
    EXPECT_TRUE(session.setInk(stroke()));
}

}  // namespace
