// The styled text of a note page: spans follow the document's own edits (undo included).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

#include "models/json_fields.h"
#include "services/notes/note_text_controller.h"
#include "unit/models/record_printers.h"

using namespace velorin;

namespace {

// Spans here are NoteSpan(start, end, underline, color) with an exclusive end; this helper gives
// an underlined span with no color, so underlined(0, 4) covers all of "abcd".
const NoteSpan underlined(int start, int end) { return NoteSpan(start, end, true); }

// Edits the document as the text view does.
void edit(NoteTextController& c, int start, int end, const QString& text) {
    // Selecting from start to end with KeepAnchor and then inserting replaces that range: start ==
    // end makes a pure insertion and empty text a pure deletion.
    QTextCursor cursor(c.document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

TEST(NoteTextController, TypedTextTakesTheTypingStyleAtTheExactPlaceTheDocumentReports) {
    // Each case edits a fresh controller: text with spans is the start, start..end is replaced by
    // typed, and expected is the whole span list afterwards.
    struct Case {
        const char* name;
        QString text;
        QList<NoteSpan> spans;
        int start, end;
        QString typed;
        QList<NoteSpan> expected;
    } cases[] = {
        // A diff of old and new text would read this as deleting "b" and keep the "a" underlined.
        {"replacing a selection", "ab", {underlined(0, 2)}, 0, 2, "a", {}},
        // And this as typing after the first "a".
        {"typing before an equal letter", "a", {underlined(0, 1)}, 0, 0, "a", {underlined(1, 2)}},
        {"typing inside a span splits it", "abcd", {underlined(0, 4)}, 2, 2, "x", {underlined(0, 2), underlined(3, 5)}},
        {"deleting inside a span shrinks it", "abcd", {underlined(0, 4)}, 1, 3, "", {underlined(0, 2)}},
    };
    // Newly typed text takes the typing style, which is plain here, and old spans only shift or
    // shrink: "x" typed at 2 in an underlined "abcd" leaves 0..2 and pushes the rest to 3..5,
    // while deleting 1..3 shrinks 0..4 to 0..2.
    for (const Case& c : cases) {
        NoteTextController controller(c.text, c.spans);
        edit(controller, c.start, c.end, c.typed);
        // The case name goes into the failure message so that a failing row can be told apart.
        EXPECT_EQ(controller.spans(), c.expected) << c.name;
    }
}

TEST(NoteTextController, UndoAndRedoMoveTheSpansLikeAnyEdit) {
    NoteTextController controller(QStringLiteral("abcd"), {underlined(0, 4)});
    // Inserting "XY" at 0 pushes the whole span right by two, from 0..4 to 2..6.
    edit(controller, 0, 0, QStringLiteral("XY"));
    EXPECT_EQ(controller.spans(), QList<NoteSpan>{underlined(2, 6)});
    // Undo and redo are called on the document directly here, without replay, and the span still
    // goes back to 0..4 and then forward to 2..6.
    controller.document()->undo();
    EXPECT_EQ(controller.text(), QStringLiteral("abcd"));
    EXPECT_EQ(controller.spans(), QList<NoteSpan>{underlined(0, 4)});
    controller.document()->redo();
    EXPECT_EQ(controller.spans(), QList<NoteSpan>{underlined(2, 6)});
}

// Moves carry their text's spans; undo and redo give text back the spans it had; no edit
// restyles text it did not touch, whatever the typing style.
TEST(NoteTextController, MovesUndoAndRedoKeepTheStylesOfText) {
    constexpr ColorValue red = 0xFFB00020;
    constexpr ColorValue blue = 0xFF1565C0;
    // Eight three-letter words with single spaces: word n starts at 4·(n−1), so k03 is 8..11, k05
    // is 16..19 and the text is 31 long.
    const QString words = QStringLiteral("k01 k02 k03 k04 k05 k06 k07 k08");
    const NoteSpan k03Red(8, 11, false, red);
    const NoteSpan k05Blue(16, 19, false, blue);
    // Unlike the previous test, these undo and redo through replay; every case below expects
    // restored text to get back the spans it had, not the typing style of the moment.
    const auto undo = [](NoteTextController& c) { c.replay([&] { c.document()->undo(); }); };
    const auto redo = [](NoteTextController& c) { c.replay([&] { c.document()->redo(); }); };
    // With a caret, applying a style changes only the typing style, so this restyles no text; it
    // only makes later typed text blue and underlined, which the cases use to show that moves,
    // undo and redo ignore it.
    const auto typeInBlueUnderlined = [&](NoteTextController& c) {
        c.setSelection(0, 0);
        c.applyToSelection(true, blue);
    };
    // act runs on a fresh controller that holds words with k03 red and k05 blue; text and spans
    // are the whole expected result.
    struct Case {
        const char* name;
        std::function<void(NoteTextController&)> act;
        QString text;
        QList<NoteSpan> spans;
    };
    const Case cases[] = {
        {"a red word moved after the last", [](NoteTextController& c) { c.move(8, 11, 31); },
         "k01 k02  k04 k05 k06 k07 k08k03", {NoteSpan(13, 16, false, blue), NoteSpan(28, 31, false, red)}},
        {"a plain word moved with a styled typing style",
         [&](NoteTextController& c) {
             // The move below still leaves k02 plain: a moved word carries its own spans, and this
             // one has none.
             typeInBlueUnderlined(c);
             // The target 31 is counted in the text before the move; with k02 taken out the word
             // lands at 28..31, and red k03 shifts from 8..11 to 5..8.
             c.move(4, 7, 31);
         },
         "k01  k03 k04 k05 k06 k07 k08k02", {NoteSpan(5, 8, false, red), NoteSpan(13, 16, false, blue)}},
        {"a plain word moved into a blue one", [](NoteTextController& c) { c.move(4, 7, 18); },
         "k01  k03 k04 k0k025 k06 k07 k08",
         {NoteSpan(5, 8, false, red), NoteSpan(13, 15, false, blue), NoteSpan(18, 19, false, blue)}},
        {"red, plain and blue moved to the front", [](NoteTextController& c) { c.move(8, 19, 0); },
         "k03 k04 k05k01 k02  k06 k07 k08", {NoteSpan(0, 3, false, red), NoteSpan(8, 11, false, blue)}},
        {"a move undone",
         [&](NoteTextController& c) {
             c.move(8, 11, 31);
             undo(c);
         },
         words, {k03Red, k05Blue}},
        {"a move undone after the text it passed was restyled",
         [&](NoteTextController& c) {
             // After the move k05 sits at 13..16 and k03 at 28..31; both are restyled before the
             // undo.
             c.move(8, 11, 31);
             c.setSelection(13, 16);  // k05
             c.applyToSelection(true, red);
             c.setSelection(28, 31);  // k03, moved
             // std::nullopt leaves k03's red as it is and only adds the underline, giving 28..31
             // underlined red.
             c.applyToSelection(true, std::nullopt);
             // One undo brings the original text back, so the restyles were not undo steps of
             // their own; k03 returns to 8..11 with the underline it got after the move, and k05
             // keeps its restyle.
             undo(c);
         },
         words, {NoteSpan(8, 11, true, red), NoteSpan(16, 19, true, red)}},
        {"a word moved to the front undone and redone after a restyle",
         [&](NoteTextController& c) {
             // Moving k05 (16..19) to 0 gives "k05k01 k02 ...", so k02 is now at 7..10 and k03 at
             // 11..14.
             c.move(16, 19, 0);  // k05 first
             c.setSelection(7, 10);  // k02
             c.applyToSelection(std::nullopt, blue);
             // The undo and redo of the move must not drop the blue that k02 got in between.
             undo(c);
             redo(c);
         },
         "k05k01 k02 k03 k04  k06 k07 k08",
         {NoteSpan(0, 3, false, blue), NoteSpan(7, 10, false, blue), NoteSpan(11, 14, false, red)}},
        {"a move undone and redone",
         [&](NoteTextController& c) {
             c.move(8, 11, 31);
             undo(c);
             // Redo gives back the same text and spans that the move itself gave.
             redo(c);
         },
         "k01 k02  k04 k05 k06 k07 k08k03", {NoteSpan(13, 16, false, blue), NoteSpan(28, 31, false, red)}},
        {"a deletion undone in a styled typing style",
         [&](NoteTextController& c) {
             // Deleting 4..15 removes "k02 k03 k04", red k03 with it, and shifts k05 to 5..8.
             edit(c, 4, 15, QString());
             typeInBlueUnderlined(c);
             // The undone deletion brings k03 back red and leaves k02 and k04 plain, although the
             // typing style is blue and underlined.
             undo(c);
         },
         words, {k03Red, k05Blue}},
        {"a deletion undone and redone",
         [&](NoteTextController& c) {
             edit(c, 4, 15, QString());
             undo(c);
             // Changing the typing style between undo and redo does not style the redone deletion;
             // k05 ends at 16 − 11 = 5.
             typeInBlueUnderlined(c);
             redo(c);
         },
         "k01  k05 k06 k07 k08", {NoteSpan(5, 8, false, blue)}},
        {"a plain word's deletion undone beside a later restyle",
         [&](NoteTextController& c) {
             // Deleting the plain k04 at 12..15 moves k06 to 17..20, the range restyled next.
             edit(c, 12, 15, QString());
             c.setSelection(17, 20);  // k06
             c.applyToSelection(std::nullopt, red);
             // Undo puts three characters back before k06, so its red moves from 17..20 to 20..23.
             undo(c);
         },
         words, {k03Red, k05Blue, NoteSpan(20, 23, false, red)}},
        {"typed text undone and redone",
         [&](NoteTextController& c) {
             typeInBlueUnderlined(c);
             // Typed at the end with the blue underlined typing style, " amen" gets the span
             // 31..36.
             edit(c, 31, 31, QStringLiteral(" amen"));
             undo(c);
             c.setSelection(0, 0);
             // The typing style changes before the redo, yet the redone " amen" comes back with
             // the span it had when it was typed.
             c.applyToSelection(false, std::nullopt, true);
             redo(c);
         },
         words + " amen", {k03Red, k05Blue, NoteSpan(31, 36, true, blue)}},
    };
    // Each case starts from its own controller, so no case hands text, spans or undo history to
    // the next.
    for (const Case& c : cases) {
        NoteTextController controller(words, {k03Red, k05Blue});
        c.act(controller);
        EXPECT_EQ(controller.text(), c.text) << c.name;
        EXPECT_EQ(controller.spans(), c.spans) << c.name;
    }
}

TEST(NoteTextController, KeepsNoBreakSpacesAndLineBreaks) {
    const QString text = QStringLiteral("Иохан\u00A03:16\nline two");
    NoteTextController controller(text, {});
    // The no-break space and the line break are read back as they are, and text inserted with the
    // same characters is prepended unchanged.
    EXPECT_EQ(controller.text(), text);
    edit(controller, 0, 0, QStringLiteral("a\nb\u00A0"));
    EXPECT_EQ(controller.text(), QStringLiteral("a\nb\u00A0") + text);
}

// The text and its stored size are kept edit by edit from the range the document reports; after
// every step they equal what reading the whole document and writing it as JSON give.
TEST(NoteTextController, TextAndStoredSizeFollowEveryEditExactly) {
    const QString pair = QStringLiteral("\U0001F54A");  // a dove: one surrogate pair
    struct Step {
        const char* name;
        int start, end;
        QString text;  // none: undo
        bool undo = false;
    } steps[] = {
        {"typing at the end", 13, 13, QStringLiteral("x")},
        {"a line break and quotes", 5, 5, QStringLiteral("\n\"q\"\\\t")},
        {"a no-break space", 0, 0, QStringLiteral("\u00A0")},
        {"an emoji", 3, 3, pair},
        {"between the halves of a pair", 4, 4, QStringLiteral("z")},
        {"deleting the stray half again", 4, 5, QString()},
        {"across a line break", 4, 9, QStringLiteral("ab\ncd\nef")},
        {"a control character", 2, 2, QString(QChar(0x01))},
        {"undo", 0, 0, QString(), true},
        {"replacing everything", 0, -1, QStringLiteral("Шинэ")},
        {"undo all", 0, 0, QString(), true},
    };
    // "Сайн\nбайна уу" is 13 UTF-16 units long, so the first step types at its very end.
    NoteTextController controller(QStringLiteral("Сайн\nбайна уу"), {underlined(0, 4)});
    // The emoji lands at 3..5, the "z" then goes between its two halves at 4, and 4..5 takes that
    // "z" out again, so the kept text and size must follow a pair that is split and joined again.
    for (const Step& step : steps) {
        if (step.undo) {
            controller.document()->undo();
        } else {
            // An end below zero stands for the current end of the text, so "replacing everything"
            // replaces all of it, whatever the earlier steps left.
            const int end = step.end < 0 ? static_cast<int>(controller.text().size()) : step.end;
            edit(controller, step.start, end, step.text);
        }
        // documentText reads the whole document afresh and is the reference for the text kept edit
        // by edit; ASSERT stops at the first step that drifts, since later steps would only repeat
        // the error.
        const QString whole = NoteTextController::documentText(*controller.document());
        ASSERT_EQ(controller.text(), whole) << step.name;
        JsonWriter writer;
        writer.string(whole);
        // JsonWriter::string writes the text as a quoted JSON string, so its length minus the two
        // quotes is the stored size that storedTextBytes must match.
        EXPECT_EQ(controller.storedTextBytes(), static_cast<qsizetype>(writer.text().size()) - 2) << step.name;
    }
}

TEST(NoteTextController, ApplyingAStyleWithACaretChangesOnlyTheTypingStyle) {
    NoteTextController controller(QStringLiteral("abc"), {underlined(0, 1)});
    QSignalSpy styles(&controller, &NoteTextController::stylesChanged);
    // Start equal to end is a caret, so no text is selected.
    controller.setSelection(2, 2);
    controller.applyToSelection(true, 0xFFB00020);
    EXPECT_EQ(controller.spans(), QList<NoteSpan>{underlined(0, 1)});
    EXPECT_EQ(controller.typingStyle(), (NoteStyle{true, 0xFFB00020}));
    EXPECT_EQ(styles.count(), 1);
    // The caret was at 2, yet text typed at 3 still takes the typing style and becomes 3..4
    // underlined with that color.
    edit(controller, 3, 3, QStringLiteral("d"));
    EXPECT_EQ(controller.spans(), (QList<NoteSpan>{underlined(0, 1), NoteSpan(3, 4, true, 0xFFB00020)}));
}

TEST(NoteTextController, ARangeIsRestyledAndTheTypingStyleFollows) {
    NoteTextController controller(QStringLiteral("abcdef"), {NoteSpan(0, 6, true, 0xFF1565C0)});
    // The selection is given backwards, 4 then 1, and is treated as the range 1..4.
    controller.setSelection(4, 1);
    // Only the third argument is set: the expected result keeps 1..4 underlined but without the
    // blue, splitting one span into three, and the typing style ends as not underlined with no
    // color.
    controller.applyToSelection(std::nullopt, std::nullopt, true);
    EXPECT_EQ(controller.spans(),
              (QList<NoteSpan>{NoteSpan(0, 1, true, 0xFF1565C0), underlined(1, 4), NoteSpan(4, 6, true, 0xFF1565C0)}));
    EXPECT_EQ(controller.typingStyle(), (NoteStyle{false, std::nullopt}));
}

TEST(NoteTextController, ResetStartsWithoutUndoHistory) {
    NoteTextController controller(QStringLiteral("abc"), {});
    edit(controller, 3, 3, QStringLiteral("d"));
    // reset replaces text and spans and clears the undo history, so the typed "d" can no longer be
    // undone.
    controller.reset(QStringLiteral("new"), {underlined(0, 3)});
    EXPECT_FALSE(controller.document()->isUndoAvailable());
    EXPECT_EQ(controller.text(), QStringLiteral("new"));
    // A line-height change must not add an undo step either.
    controller.setLineHeight(1.6);
    EXPECT_FALSE(controller.document()->isUndoAvailable());
}

// The stored size of the text is kept edit by edit; it must equal what the stored JSON holds,
// also where an edit ends inside or beside a surrogate pair, escapes or undo.
TEST(NoteTextController, CountsTheStoredBytesOfTheTextEditByEdit) {
    // The reference size: the text written as a JSON string, without its two quotes.
    const auto storedBytes = [](const QString& text) {
        JsonWriter writer;
        writer.string(text);
        return static_cast<qsizetype>(writer.text().size()) - 2;
    };
    const QString pair = QString::fromUtf8("😀");
    // The starting text mixes characters that JSON escapes (quote, backslash, tab, a control
    // character), a surrogate pair at 6..8 and Cyrillic letters that take more than one byte each.
    NoteTextController controller(QStringLiteral("ab\"c\\\t") + pair + QStringLiteral("Тэмдэглэл\u0001"), {});
    EXPECT_EQ(controller.storedTextBytes(), storedBytes(controller.text()));
    struct Edit {
        int start, end;
        QString text;
    };
    // After the two line breaks the old pair sits at 8..10; two pairs go in at 7..11, so 8..10
    // then spans the low half of the first new pair and the high half of the second; the last edit
    // adds 2000 quotes, each two bytes once escaped.
    const Edit edits[] = {
        {0, 0, QStringLiteral("\n\n")},        {7, 7, pair + pair},  // beside a pair
        {8, 10, QStringLiteral("x")},                                // across the halves of two pairs
        {3, 3, QStringLiteral("한글 \u00a0")}, {0, 5, QString()},   {2, 2, QString(2000, QLatin1Char('"'))},
    };
    for (const Edit& e : edits) {
        const int length = static_cast<int>(controller.text().size());
        // Positions are clamped to the current length so that an edit never points past the end of
        // the text.
        edit(controller, std::min(e.start, length), std::min(e.end, length), e.text);
        EXPECT_EQ(controller.storedTextBytes(), storedBytes(controller.text())) << e.start;
    }
    // Undoing every edit in turn checks the kept size on the way back too, down to the
    // constructor's text.
    while (controller.document()->isUndoAvailable()) {
        controller.document()->undo();
        EXPECT_EQ(controller.storedTextBytes(), storedBytes(controller.text()));
    }
    controller.reset(pair, {});
    // reset counts from scratch: the lone emoji is two UTF-16 units but four UTF-8 bytes, and the
    // stored size counts bytes.
    EXPECT_EQ(controller.storedTextBytes(), 4);
}

}  // namespace
