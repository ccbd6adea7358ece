/*
 * Table-driven tests for the rules that keep styled spans in step with note text. The rules cover
 * normalizing span lists, applying or clearing underline and colour on a range, asking whether a
 * range is underlined, and shifting spans across an edit. Other tests check choosing a title from
 * the first line, building the opened sheet with its title line, moving text together with its
 * spans, taking one range's styles from an older list, and converting handwriting from pad to page
 * coordinates. Each table pairs an input with the exact span list expected, and parameterized
 * suites name each case after its name field.
 */
#include <gtest/gtest.h>

#include "models/note_rules.h"
#include "unit/models/record_printers.h"

using namespace velorin;

namespace {

constexpr ColorValue kRed = 0xFFFF0000;
constexpr ColorValue kBlue = 0xFF0000FF;

// A span's arguments are start, end, underline, then optional colour and font size. U is underline
// only, C is colour only (red by default), UC is both, and Size is font size only.
NoteSpan U(int s, int e) { return NoteSpan(s, e, true); }
NoteSpan C(int s, int e, ColorValue color = kRed) { return NoteSpan(s, e, false, color); }
NoteSpan UC(int s, int e, ColorValue color = kRed) { return NoteSpan(s, e, true, color); }
NoteSpan Size(int s, int e, double size) { return NoteSpan(s, e, false, std::nullopt, size); }

// normalizeSpans

struct NormalizeCase {
    const char* name;
    QString text;
    QList<NoteSpan> spans;
    QList<NoteSpan> expected;
};

class NormalizeSpans : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeSpans, Table) { EXPECT_EQ(normalizeSpans(GetParam().text, GetParam().spans), GetParam().expected); }

// On a five-unit text, U(3,9) clamps to U(3,5) and C(-2,1) to C(0,1), and the result is sorted by
// start. Touching spans join only when the whole style is equal, font size included; overlapping
// spans stay as they are. A span with no style is dropped, and so is a reversed or empty one:
// U(6,9) clamps to the empty U(6,6). Spans with the same start keep their input order, and after
// sorting U(0,2), U(2,4), U(4,6) chain into U(0,6).
INSTANTIATE_TEST_SUITE_P(
    Rules, NormalizeSpans,
    ::testing::Values(
        NormalizeCase{"clampAndSort", "abcde", {U(3, 9), C(-2, 1)}, {C(0, 1), U(3, 5)}},
        NormalizeCase{"touchingEqualJoin", "abcdef", {U(0, 2), U(2, 4)}, {U(0, 4)}},
        NormalizeCase{"touchingDifferentStay", "abcdef", {C(0, 2, kRed), C(2, 4, kBlue)}, {C(0, 2, kRed), C(2, 4, kBlue)}},
        NormalizeCase{"overlapStays", "abcdef", {U(0, 3), U(2, 5)}, {U(0, 3), U(2, 5)}},
        NormalizeCase{"sizeCountsForStyle", "abcdef", {Size(0, 2, 20), Size(2, 4, 20), Size(4, 6, 24)},
                      {Size(0, 4, 20), Size(4, 6, 24)}},
        NormalizeCase{"unstyledDropped", "abcdef", {NoteSpan(0, 3, false), U(4, 5)}, {U(4, 5)}},
        NormalizeCase{"reversedDropped", "abcdef", {U(4, 2), U(6, 9)}, {}},
        NormalizeCase{"sameStartKeepsOrder", "abcdef", {C(1, 3, kBlue), U(1, 2)}, {C(1, 3, kBlue), U(1, 2)}},
        NormalizeCase{"chainJoins", "abcdef", {U(4, 6), U(0, 2), U(2, 4)}, {U(0, 6)}}),
    [](const auto& info) { return std::string(info.param.name); });

// applyStyleToRange

struct StyleCase {
    const char* name;
    QString text;
    QList<NoteSpan> spans;
    int start;
    int end;
    std::optional<bool> underline;
    std::optional<ColorValue> color;
    bool clearColor;
    QList<NoteSpan> expected;
};

class ApplyStyleToRange : public ::testing::TestWithParam<StyleCase> {};

TEST_P(ApplyStyleToRange, Table) {
    const StyleCase& c = GetParam();
    EXPECT_EQ(applyStyleToRange(c.text, c.spans, c.start, c.end, c.underline, c.color, c.clearColor), c.expected);
}

// The arguments are the range, an optional underline (nullopt leaves it), an optional colour and a
// clear-colour flag. An empty range, an end past the text or a negative start applies no style but
// still normalizes, so U(2,9) keeps its underline while clamping to U(2,6). Applying splits spans
// at the range edges, and clearing wins over a colour. When spans overlap, the first one's style
// holds for the shared units: U(2,6) loses 2..4 to C(0,4), and only 5..6 gains red.
INSTANTIATE_TEST_SUITE_P(
    Rules, ApplyStyleToRange,
    ::testing::Values(
        StyleCase{"underlineMiddle", "abcdef", {}, 2, 4, true, std::nullopt, false, {U(2, 4)}},
        StyleCase{"clearColorKeepsUnderline", "abcdef", {U(2, 4)}, 0, 6, std::nullopt, std::nullopt, true, {U(2, 4)}},
        StyleCase{"emptyRangeOnlyNormalizes", "abcdef", {U(2, 3), U(3, 4)}, 3, 3, false, std::nullopt, false, {U(2, 4)}},
        StyleCase{"endBeyondTextOnlyNormalizes", "abcdef", {U(2, 9)}, 0, 7, false, std::nullopt, false, {U(2, 6)}},
        StyleCase{"negativeStartOnlyNormalizes", "abcdef", {}, -1, 2, true, std::nullopt, false, {}},
        StyleCase{"colourInsideUnderline", "abcdef", {U(0, 6)}, 2, 4, std::nullopt, kRed, false,
                  {U(0, 2), UC(2, 4), U(4, 6)}},
        StyleCase{"removeUnderlinePart", "abcdef", {U(0, 6)}, 0, 3, false, std::nullopt, false, {U(3, 6)}},
        StyleCase{"colourReplacesColour", "abcdef", {C(0, 6, kBlue)}, 0, 6, std::nullopt, kRed, false, {C(0, 6, kRed)}},
        StyleCase{"clearWinsOverColour", "abcdef", {C(0, 6, kBlue)}, 0, 6, std::nullopt, kRed, true, {}},
        StyleCase{"sizeStays", "abcdef", {Size(0, 4, 24)}, 2, 6, true, std::nullopt, false,
                  {Size(0, 2, 24), NoteSpan(2, 4, true, std::nullopt, 24), U(4, 6)}},
        StyleCase{"firstSpanWinsOverlap", "abcdef", {C(0, 4, kBlue), U(2, 6)}, 5, 6, std::nullopt, kRed, false,
                  {C(0, 4, kBlue), U(4, 5), UC(5, 6)}}),
    [](const auto& info) { return std::string(info.param.name); });

// rangeIsUnderlined

struct UnderlinedCase {
    const char* name;
    QList<NoteSpan> spans;
    int start;
    int end;
    bool expected;
};

class RangeIsUnderlined : public ::testing::TestWithParam<UnderlinedCase> {};

TEST_P(RangeIsUnderlined, Table) {
    EXPECT_EQ(rangeIsUnderlined(GetParam().spans, GetParam().start, GetParam().end), GetParam().expected);
}

// Every unit of the range must be underlined by some span, in any order and across several spans.
// A colour span between underlined ones does not break that cover, and an empty range counts as
// not underlined.
INSTANTIATE_TEST_SUITE_P(Rules, RangeIsUnderlined,
                         ::testing::Values(UnderlinedCase{"partlyCovered", {U(2, 3)}, 2, 4, false},
                                           UnderlinedCase{"coveredByTwo", {U(3, 4), U(2, 3)}, 2, 4, true},
                                           UnderlinedCase{"emptyRange", {U(0, 9)}, 3, 3, false},
                                           UnderlinedCase{"colourIsNotUnderline", {C(0, 9)}, 1, 2, false},
                                           UnderlinedCase{"overlapping", {U(0, 3), C(1, 6), U(2, 5)}, 0, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// shiftSpansForEdit

struct EditCase {
    const char* name;
    QString oldText;
    QString newText;
    NoteStyle typing;
    QList<NoteSpan> spans;
    QList<NoteSpan> expected;
};

class ShiftSpansForEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ShiftSpansForEdit, Table) {
    const EditCase& c = GetParam();
    // The new text comes first, although the case stores the old text first.
    EXPECT_EQ(shiftSpansForEdit(c.newText, c.oldText, c.typing, c.spans), c.expected);
}

// Inserted text takes the typing style, so plain X splits U(0,4) into U(0,2) and U(3,5), while
// underlined X joins into U(0,5). With a size 20 span, the underline-only X differs in style, so
// the span stays split. Deleting bc shrinks or drops the spans that covered it, and text after an
// edit shifts by its length. In "aab" to "aaab" the expected U(0,2) shows the new a read as
// inserted at 2, after the shared "aa". An emoji is two UTF-16 units, so b moves from 3 to 5.
INSTANTIATE_TEST_SUITE_P(
    Rules, ShiftSpansForEdit,
    ::testing::Values(
        EditCase{"plainTypingSplits", "abcd", "abXcd", {}, {U(0, 4)}, {U(0, 2), U(3, 5)}},
        EditCase{"underlinedTypingJoins", "abcd", "abXcd", {.underline = true}, {U(0, 4)}, {U(0, 5)}},
        EditCase{"sizedSpanStaysSplit", "abcd", "abXcd", {.underline = true},
                 {NoteSpan(0, 4, true, std::nullopt, 20)},
                 {NoteSpan(0, 2, true, std::nullopt, 20), U(2, 3), NoteSpan(3, 5, true, std::nullopt, 20)}},
        EditCase{"deleteDropsInside", "abcd", "ad", {}, {U(1, 3)}, {}},
        EditCase{"deleteShrinks", "abcd", "ad", {}, {U(0, 4)}, {U(0, 2)}},
        EditCase{"afterEditMoves", "abcd", "Xabcd", {}, {U(1, 3)}, {U(2, 4)}},
        EditCase{"beforeEditKept", "abcd", "abcdX", {.colorValue = kRed}, {U(0, 2)}, {U(0, 2), C(4, 5)}},
        EditCase{"replaceTakesTypingStyle", "abcd", "aXYd", {.colorValue = kRed}, {U(0, 4)}, {U(0, 1), C(1, 3), U(3, 4)}},
        EditCase{"repeatedLetter", "aab", "aaab", {}, {U(0, 2)}, {U(0, 2)}},
        EditCase{"surrogatePairIsTwoUnits", QString::fromUtf8("a😀b"), QString::fromUtf8("a😀😀b"), {}, {U(3, 4)},
                 {U(5, 6)}},
        EditCase{"noChange", "abcd", "abcd", {.underline = true}, {U(1, 2)}, {U(1, 2)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Titles and sheets

TEST(FirstLineTitle, Table) {
    const QString hundred(100, QLatin1Char('x'));
    struct Case {
        QString text;
        QString title;
    };
    // The title is the first non-blank line, trimmed and cut to 80 units; empty or blank text
    // gives "Note". No-break space and U+FEFF at the edges are stripped as well.
    const Case cases[] = {
        {"\n   \n  Psalm 23  \nmore", "Psalm 23"},
        {hundred + "\nsecond", hundred.left(80)},
        {"", "Note"},
        {" \n\t\n", "Note"},
        {QString::fromUtf8("\u00a0\ufeffGrace\u00a0"), "Grace"},
    };
    for (const Case& c : cases) EXPECT_EQ(firstLineTitle(c.text), c.title) << c.text.toStdString();
}

TEST(FirstLineTitle, NeverSplitsASurrogatePair) {
    // 79 a's plus two emoji makes 83 units. A cut at 80 would end inside the first emoji's pair,
    // so the title drops back to 79 a's; with 78 a's the first emoji ends exactly at 80 and stays.
    const QString text = QString(79, QLatin1Char('a')) + QString::fromUtf8("😀😀");
    const QString title = firstLineTitle(text);
    EXPECT_EQ(title, QString(79, QLatin1Char('a')));
    // The cut title survives the stored form unchanged.
    const Note note(title, text);
    EXPECT_EQ(Note::fromJson(note.toJson()).title(), title);

    const QString fits = QString(78, QLatin1Char('a')) + QString::fromUtf8("😀😀");
    EXPECT_EQ(firstLineTitle(fits), QString(78, QLatin1Char('a')) + QString::fromUtf8("😀"));
}

TEST(SheetBody, Table) {
    struct Case {
        QString title;
        QString text;
        QString body;
    };
    // The body is the text as it stands when its first line, trimmed, is the trimmed title.
    // Otherwise the trimmed title goes in front on its own line. Blank text gives just the title,
    // and a blank title gives just the text.
    const Case cases[] = {
        {"Prayer", "Prayer\nbody", "Prayer\nbody"},
        {"Prayer", "  Prayer \nbody", "  Prayer \nbody"},
        {" Prayer ", "body", "Prayer\nbody"},
        {"Prayer", " \n ", "Prayer"},
        {"", "body", "body"},
        {"  ", "body", "body"},
    };
    for (const Case& c : cases) EXPECT_EQ(sheetBody(c.title, c.text), c.body) << c.title.toStdString();
}

// A first line longer than a title is stored with its cut as the title: it is the title line.
TEST(SheetBody, AFirstLineWhoseCutIsTheTitleIsTheTitleLine) {
    const QString line(200, QLatin1Char('x'));
    const QString cut = line.left(80);
    struct Case {
        const char* name;
        QString title;
        QString text;
        QString body;
    };
    // A 200-unit first line whose 80-unit cut equals the title counts as the title line, even
    // after blank lines. "y" followed by the line cuts to a different title, and 79 x's is shorter
    // than the 80-unit title, so both get the title in front. 79 s's plus " tail" cuts to 79 s's
    // and a space, which trimmed equals the title.
    const Case cases[] = {
        {"long first line", cut, line + "\nmore", line + "\nmore"},
        {"after blank lines", cut, "\n \n  " + line, "\n \n  " + line},
        {"short line after blank lines", "Psalm 23", "\n\nPsalm 23\nmore", "\n\nPsalm 23\nmore"},
        {"another line's cut", cut, "y" + line, cut + "\ny" + line},
        {"shorter than the title", cut, line.left(79), cut + "\n" + line.left(79)},
        {"the title of no text", "Note", "  ", "Note"},
        // Titles are stored trimmed: a cut that ends in a space is stored without it.
        {"cut ending in a space", QString(79, QLatin1Char('s')), QString(79, QLatin1Char('s')) + " tail",
         QString(79, QLatin1Char('s')) + " tail"},
    };
    for (const Case& c : cases) EXPECT_EQ(sheetBody(c.title, c.text), c.body) << c.name;
}

TEST(OpenNoteSheet, MovesSpansWithTheTitleLine) {
    // Putting "Ab\n" in front adds three units, so U(0,1) on x moves to U(3,4).
    const NoteSheet opened = openNoteSheet("xyz", {U(0, 1)}, "Ab");
    EXPECT_EQ(opened.body, "Ab\nxyz");
    EXPECT_EQ(opened.spans, (QList<NoteSpan>{U(3, 4)}));

    const NoteSheet same = openNoteSheet("Ab\nxyz", {U(0, 1)}, "Ab");
    EXPECT_EQ(same.body, "Ab\nxyz");
    EXPECT_EQ(same.spans, (QList<NoteSpan>{U(0, 1)}));
}

TEST(MoveSpans, TheMovedTextTakesItsSpansAndNothingElseChanges) {
    struct Case {
        const char* name;
        QString text;
        QList<NoteSpan> spans;
        int start, end, to;
        QList<NoteSpan> moved;
    };
    // "abcdefgh" with [2, 4) moved to 6 reads "abefcdgh"; to 0 it reads "cdabefgh".
    const Case cases[] = {
        {"styled text moved forward", "abcdefgh", {U(2, 4)}, 2, 4, 6, {U(4, 6)}},
        {"styled text moved back", "abcdefgh", {U(2, 4), C(6, 8)}, 2, 4, 0, {U(0, 2), C(6, 8)}},
        {"dropped inside a span splits it", "abcdefgh", {C(5, 8)}, 0, 2, 6, {C(3, 4), C(6, 8)}},
        {"dropped at a span's edge does not widen it", "abcdefgh", {C(4, 6)}, 0, 2, 6, {C(2, 4)}},
        {"part of a span moved", "abcdefgh", {C(0, 4, kBlue)}, 2, 6, 8, {C(0, 2, kBlue), C(4, 6, kBlue)}},
        {"a span around the moved text closes up", "abcdefgh", {U(0, 6)}, 2, 4, 8, {U(0, 4), U(6, 8)}},
        {"onto itself", "abcdefgh", {U(2, 4)}, 2, 4, 3, {U(2, 4)}},
    };
    // The target index counts in the original text. Moving ab to 6 gives "cdefabgh", so C(5,8)
    // becomes f at C(3,4) and gh at C(6,8). The unstyled moved text splits the span or sits beside
    // it without widening it. Moving cdef to 8 gives "abghcdef", with blue on ab and cd. A target
    // inside the moved range changes nothing.
    for (const Case& c : cases) EXPECT_EQ(moveSpans(c.text, c.spans, c.start, c.end, c.to), c.moved) << c.name;
}

TEST(SpansWithRangeFrom, TheRangeTakesTheOtherStylesAndTheRestKeepsItsOwn) {
    const QList<NoteSpan> now{U(0, 6)};
    const QList<NoteSpan> before{C(2, 8)};
    // Units 3..5 take C(2,8)'s colour clipped to C(3,5), while the rest keeps U(0,6) outside the
    // range. With an empty older list the range becomes unstyled.
    EXPECT_EQ(spansWithRangeFrom("abcdefgh", now, before, 3, 5), (QList<NoteSpan>{U(0, 3), C(3, 5), U(5, 6)}));
    EXPECT_EQ(spansWithRangeFrom("abcdefgh", now, {}, 3, 5), (QList<NoteSpan>{U(0, 3), U(5, 6)}));
}

// A text that already holds its title opens exactly as it is, spans and all, whatever follows the
// title line: also a next line that begins with the title, as a long line cut to it does.
TEST(OpenNoteSheet, ATextThatHoldsItsTitleOpensExactlyAsItIs) {
    const QString line = QString(90, QLatin1Char('x')) + "yz";
    const QString cut = line.left(80);
    const QString pair = QString::fromUtf8("😀");
    const QString emojiLine = QString(79, QLatin1Char('e')) + pair + "tail";
    const QString spaced = QString(79, QLatin1Char('s')) + " and the rest of the line, long enough";
    struct Case {
        const char* name;
        QString title;
        QString content;
    };
    const Case cases[] = {
        {"next line begins with the first", cut, cut + "\n" + line + "\nmore"},
        {"first line of 80 and the same 80 after", cut, cut + "\n" + cut + " and then the rest"},
        {"same line before blank lines", cut, cut + "\n\n \n  " + line},
        {"cut before a surrogate pair", emojiLine.left(79), emojiLine.left(79) + "\n" + emojiLine},
        {"cut ending in a space", spaced.left(79), spaced.left(79) + "\n" + spaced},
        {"stored with the space", spaced.left(80), spaced.left(80) + "\n" + spaced},
        {"next line is another", cut, cut + "\nsomething else"},
        {"not the cut length", line.left(50), line.left(50) + "\n" + line},
        {"same line twice", cut, cut + "\n" + cut},
    };
    // The spans sit at both ends of the title line and past it (85..88), so any shift would show.
    const QList<NoteSpan> spans{C(0, 3), U(85, 88)};
    for (const Case& c : cases) {
        const NoteSheet opened = openNoteSheet(c.content, spans, c.title);
        EXPECT_EQ(opened.body, c.content) << c.name;
        EXPECT_EQ(opened.spans, spans) << c.name;
    }
    // A title the text does not hold still goes in front, the spans with the text.
    const NoteSheet titled = openNoteSheet(cut + "\n" + line, spans, "Other");
    // "Other\n" is six units long, so C(0,3) and U(85,88) shift to C(6,9) and U(91,94).
    EXPECT_EQ(titled.body, "Other\n" + cut + "\n" + line);
    EXPECT_EQ(titled.spans, (QList<NoteSpan>{C(6, 9), U(91, 94)}));
}

// Ink spaces

TEST(InkSpaces, PadInkConvertsToPageSpaceAtTheSamePixels) {
    const Handwriting pad({InkStroke({{0.5, 2, 0.7}}, kRed, 3, "stylus")}, QString(Handwriting::padSpace));
    // With a width of 440, the pad point x 0.5 lands at 220 and y 2 at 440. After conversion, the
    // page point (0.5, 1) scales both axes by the width and lands on the same pixels. Converting
    // ink already in page space changes nothing. A width of 0 leaves pad ink as pad, and a page
    // point comes back unscaled. With width -3, pad x stays 0.5 while pad y 1 still gives 220, so
    // pad y does not follow the width.
    EXPECT_EQ(inkPixelOffset(pad, pad.strokes()[0].points()[0], 440), QPointF(220, 440));

    const Handwriting page = toPageSpace(pad, 440);
    EXPECT_FALSE(page.isLegacyPad());
    EXPECT_EQ(page.strokes(), (QList<InkStroke>{InkStroke({{0.5, 1, 0.7}}, kRed, 3, "stylus")}));
    EXPECT_EQ(inkPixelOffset(page, page.strokes()[0].points()[0], 440), QPointF(220, 440));

    EXPECT_EQ(toPageSpace(page, 100), page);
    // Without a width the pad points cannot be converted and must not be labelled page space.
    EXPECT_EQ(toPageSpace(pad, 0), pad);
    EXPECT_EQ(inkPixelOffset(page, {0.5, 1, 0.5}, 0), QPointF(0.5, 1));
    EXPECT_EQ(inkPixelOffset(pad, {0.5, 1, 0.5}, -3), QPointF(0.5, 220));
}

}  // namespace
