/*
 * Checks how Note records are written to and read from JSON, and how they are copied. Each note is
 * written both through the streaming JsonWriter and through toJson().dump(), and both must match
 * the exact expected text in key order and number format. Other tests read hand-made texts back to
 * check defaults for missing nested fields, ids made up for photos, non-finite values left out,
 * and ink rounded to four decimals without negative zero. The copy tests check which parts
 * copyWith keeps, replaces or clears.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <limits>

#include "models/note.h"
#include "unit/models/record_printers.h"

using namespace velorin;

namespace {

const DateTime t1 = DateTime::local(2024, 3, 5, 7, 8, 9, 123);
// The extra argument gives t2 sub-millisecond digits, written as .123456, while t1 is written to
// milliseconds.
const DateTime t2 = DateTime::local(2024, 3, 5, 7, 8, 9, 123, 456);

Note readNote(const std::string& text) { return Note::fromJson(Json::parse(text)); }

std::string written(const Note& note) {
    JsonWriter writer;
    note.writeJson(writer);
    return writer.take();
}

// Builds a minimal note text, with the given fields placed between content and createdAt as the
// writer orders them.
std::string noteJson(const std::string& middle) {
    return R"({"id":"n","title":"t","content":"c",)" + middle +
           R"("createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"})";
}

TEST(NoteJson, FullNoteExactFormat) {
    const Note note(
        "Psalm", "Psalm\nThe Lord",
        {.id = "n2",
         .linkedVerses = QList<VerseReference>{VerseReference("psa", 23, "1")},
         .spans = {NoteSpan(0, 5, true), NoteSpan(6, 9, false, kDefaultInkColor, 22.0)},
         .ink = Handwriting({InkStroke({{0.123456, 0.00005, 0.5}, {-0.00005, 1.0, 1.0}}, 0xFF000000, 3.0, "stylus")}),
         .photos = {NotePhoto("1700000000000000", 0.1, 0.2, 0.5, 0.25, "iVBO")},
         .createdAt = t1,
         .updatedAt = t2});
    // Ink coordinates are rounded to four decimals, half away from zero, so 0.123456, 0.00005 and
    // -0.00005 become 0.1235, 0.0001 and -0.0001. Font size and width keep a trailing .0, and the
    // ink is labelled page space.
    const std::string expected =
        R"({"id":"n2","title":"Psalm","content":"Psalm\nThe Lord","linkedVerses":[{"bookId":"psa","chapter":23,"verse":"1"}],)"
        R"("spans":[{"start":0,"end":5,"underline":true},{"start":6,"end":9,"underline":false,"colorValue":4281084972,"fontSize":22.0}],)"
        R"("ink":{"strokes":[{"colorValue":4278190080,"width":3.0,"pointer":"stylus","points":[[0.1235,0.0001,0.5],[-0.0001,1.0,1.0]]}],"space":"page"},)"
        R"("photos":[{"id":"1700000000000000","x":0.1,"y":0.2,"width":0.5,"height":0.25,"dataBase64":"iVBO"}],)"
        R"("createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123456"})";
    EXPECT_EQ(written(note), expected);
    EXPECT_EQ(note.toJson().dump(), expected);
    // Reading gives the rounded ink; everything written again is unchanged.
    const Note read = readNote(expected);
    EXPECT_EQ(read.toJson().dump(), expected);
    EXPECT_EQ(read.ink()->strokes().first().points().first(), (InkPoint{0.1235, 0.0001, 0.5}));
    EXPECT_EQ(read.linkedVerses(), note.linkedVerses());
    EXPECT_EQ(read.spans(), note.spans());
    EXPECT_EQ(read.photos(), note.photos());
}

TEST(NoteJson, AbsentAndEmptyParts) {
    const Note bare("t", "c", {.id = "n", .createdAt = t1, .updatedAt = t1});
    // A bare note still writes linkedVerses as null and spans as an empty list, but no ink or
    // photos keys.
    EXPECT_EQ(written(bare), noteJson(R"("linkedVerses":null,"spans":[],)"));
    const Note readBare = readNote(noteJson(R"("linkedVerses":null,)"));
    EXPECT_FALSE(readBare.linkedVerses().has_value());
    EXPECT_FALSE(readBare.ink().has_value());
    EXPECT_TRUE(readBare.photos().isEmpty());
    EXPECT_TRUE(readBare.spans().isEmpty());

    // An empty list of verses is not the same as none.
    const Note empty = readNote(noteJson(R"("linkedVerses":[],)"));
    ASSERT_TRUE(empty.linkedVerses().has_value());
    EXPECT_TRUE(empty.linkedVerses()->isEmpty());
    EXPECT_EQ(empty.toJson()["linkedVerses"].dump(), "[]");
}

TEST(NoteJson, DefaultsOfNestedRecords) {
    // An empty span reads as (0,0,false) and writes back with no colour or size. Ink with no space
    // reads as legacy pad, and a stroke with no points leaves the ink empty, so hasHandwriting is
    // false. Pad ink writes no space key back.
    const Note note = readNote(noteJson(R"("spans":[{}],"ink":{"strokes":[{}]},"photos":[{}],)"));
    EXPECT_EQ(note.spans().first(), NoteSpan(0, 0, false));
    EXPECT_EQ(note.spans().first().toJson().dump(), R"({"start":0,"end":0,"underline":false})");

    const Handwriting& ink = *note.ink();
    EXPECT_EQ(ink.space(), "pad");
    EXPECT_TRUE(ink.isLegacyPad());
    EXPECT_TRUE(ink.isEmpty());
    EXPECT_FALSE(note.hasHandwriting());
    EXPECT_EQ(ink.strokes().first(), InkStroke({}, 0xFF2C2C2C, 2.5, "finger"));
    EXPECT_EQ(ink.toJson().dump(), R"({"strokes":[{"colorValue":4281084972,"width":2.5,"pointer":"finger","points":[]}]})");

    const NotePhoto& photo = note.photos().first();
    EXPECT_EQ(photo.x(), 0.08);
    EXPECT_EQ(photo.y(), 0.2);
    EXPECT_EQ(photo.width(), 0.7);
    EXPECT_EQ(photo.height(), 0.5);
    EXPECT_EQ(photo.dataBase64(), "");

    const Note twoPoints =
        readNote(noteJson(R"("ink":{"strokes":[{"points":[[0.2,0.3],[0.4,0.5,0.9,7]]}],"space":"other"},)"));
    EXPECT_EQ(twoPoints.ink()->strokes().first().points(), (QList<InkPoint>{{0.2, 0.3, 0.5}, {0.4, 0.5, 0.9}}));
    EXPECT_EQ(twoPoints.ink()->space(), "pad");
    EXPECT_TRUE(twoPoints.hasHandwriting());
}

TEST(NoteJson, PhotosReadWithoutIdGetDistinctIds) {
    // A missing, null or empty id each gets its own non-empty id that parses as an integer, while
    // "17" is kept.
    const Note note = readNote(noteJson(R"("photos":[{},{"id":null},{"id":""},{"id":"17"}],)"));
    QSet<QString> ids;
    for (const NotePhoto& photo : note.photos()) ids.insert(photo.id());
    EXPECT_EQ(ids.size(), 4);
    EXPECT_FALSE(ids.contains(QString()));
    EXPECT_EQ(note.photos().last().id(), "17");
    bool ok = false;
    note.photos().first().id().toLongLong(&ok);
    EXPECT_TRUE(ok);
}

TEST(NoteJson, NonFiniteNumbersAreNeverWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Note note("t", "c",
                    {.id = "n",
                     .spans = {NoteSpan(0, 1, true, std::nullopt, nan)},
                     .ink = Handwriting({InkStroke({{nan, 0.1, 0.5}, {0.1, inf, 0.5}, {0.2, 0.3, -inf}, {1e308, 0.1, 0.5},
                                                    {0.2, 0.3, 0.5}},
                                                   kDefaultInkColor, nan)}),
                     .photos = {NotePhoto("p", inf, 0.2, 0.5, 0.5, "")},
                     .createdAt = t1,
                     .updatedAt = t1});
    const std::string text = written(note);
    // linkedVerses is written as null before spans, so the search starts at "spans". From there
    // on, no non-finite font size, width, coordinate or photo value may be written as null.
    EXPECT_EQ(text.find("null", text.find("spans")), std::string::npos) << text;
    const Note read = readNote(text);
    // Points holding NaN or infinity are dropped on reading, and so is the one with x 1e308; a NaN
    // font size reads back as absent.
    EXPECT_EQ(read.ink()->strokes().first().points(), (QList<InkPoint>{{0.2, 0.3, 0.5}}));
    EXPECT_EQ(read.spans().first().fontSize(), std::nullopt);
}

TEST(NoteJson, InkThatRoundsToZeroIsWrittenWithoutASign) {
    const Note note(
        "t", "c",
        {.id = "n",
         .ink = Handwriting({InkStroke({{-0.00004, -0.0, -0.00005}, {-0.0, 0.00004, 0.5}}, kDefaultInkColor, 2.5)}),
         .createdAt = t1,
         .updatedAt = t1});
    const std::string text = written(note);
    // -0.00004, -0.0 and 0.00004 all round to a plain 0.0, while -0.00005 still rounds to -0.0001.
    EXPECT_NE(text.find(R"("points":[[0.0,0.0,-0.0001],[0.0,0.0,0.5]])"), std::string::npos) << text;
    EXPECT_EQ(text.find("-0.0,"), std::string::npos) << text;
    EXPECT_EQ(text.find("-0.0]"), std::string::npos) << text;
}

TEST(NoteCopies, InkIsLeftClearedOrSet) {
    const Handwriting ink({InkStroke({{0.1, 0.2, 0.5}})});
    const Note note("t", "c",
                    {.linkedVerses = QList<VerseReference>{VerseReference("gen", 1, "1")},
                     .ink = ink,
                     .photos = {NotePhoto("p", 0.1, 0.1, 0.1, 0.1, "x")},
                     .createdAt = t1,
                     .updatedAt = t1});
    const QList<NoteSpan> spans{NoteSpan(0, 1, true)};

    // Giving only title, content and spans keeps ink, verses, photos, id and creation time, and
    // stamps a later update time.
    const Note kept = note.copyWith("t2", "c2", spans);
    EXPECT_EQ(kept.ink(), ink);
    EXPECT_EQ(kept.linkedVerses(), note.linkedVerses());
    EXPECT_EQ(kept.photos(), note.photos());
    EXPECT_EQ(kept.title(), "t2");
    EXPECT_EQ(kept.spans(), spans);
    EXPECT_EQ(kept.id(), note.id());
    EXPECT_EQ(kept.createdAt(), t1);
    EXPECT_TRUE(kept.updatedAt().isAfter(note.updatedAt()));

    // Both std::nullopt and an empty optional clear the ink, and a Handwriting value replaces it.
    EXPECT_FALSE(note.copyWith("t", "c", {}, std::nullopt).ink().has_value());
    const std::optional<Handwriting> noInk;
    EXPECT_FALSE(note.copyWith("t", "c", {}, noInk).ink().has_value());
    const Handwriting other({InkStroke({{0.3, 0.3, 0.5}})});
    EXPECT_EQ(note.copyWith("t", "c", {}, other).ink(), other);

    // A bare {} for the ink keeps it as it is. The explicit empty lists give present but empty
    // verses and no photos.
    const Note relinked = note.copyWith("t", "c", {}, {}, QList<VerseReference>{}, QList<NotePhoto>{});
    EXPECT_EQ(relinked.ink(), ink);
    EXPECT_EQ(relinked.linkedVerses(), QList<VerseReference>{});
    EXPECT_TRUE(relinked.photos().isEmpty());
}

TEST(NoteCopies, PhotoCopyKeepsIdAndData) {
    const NotePhoto photo("p", 0.1, 0.2, 0.3, 0.4, "data");
    // Only x and height change; id, y, width and data stay.
    EXPECT_EQ(photo.copyWith({.x = 0.5, .height = 0.6}), NotePhoto("p", 0.5, 0.2, 0.3, 0.6, "data"));
}

}  // namespace
