/*
 * Checks the conversion of stored records to and from the typed field maps of a Firestore-style
 * document store, where each value is wrapped as stringValue, integerValue, doubleValue,
 * timestampValue, mapValue, arrayValue and so on. Round trips through the *Fields builders and
 * read* functions must give back equal records. Damaged or foreign documents must be kept, skipped
 * quietly or skipped with one log line, and absent fields must read as defaults. Document ids are
 * checked before use in a path. FieldsWriter, a streaming writer, must produce byte for byte the
 * same text as the builders once dumped.
 */
#include <gtest/gtest.h>

#include <limits>

#include "services/clock.h"
#include "services/cloud/cloud_documents.h"
#include "unit/models/record_printers.h"
#include "unit/services/cloud/log_capture.h"

using namespace velorin;
using namespace velorin::cloud;

namespace {

// Both times carry sub-millisecond parts (456 µs and 7 µs), so a round trip that kept only
// milliseconds would fail the equality checks below.
const DateTime created = DateTime::local(2024, 3, 4, 9, 15, 30, 123, 456);
const DateTime edited = DateTime::local(2024, 3, 6, 18, 0, 1, 0, 7);
const VerseReference john316("jhn", 3, "16");

// Parses JSON text into a Fields value, so test inputs can be written as the raw cloud form.
Fields parseFields(const char* text) { return Json::parse(text); }
// Wraps one id and one field map as the single-document list the read* functions take.
QList<CloudDocumentData> one(const char* id, const char* fields) {
    return {{QString::fromLatin1(id), parseFields(fields)}};
}

// Fills every optional part of a note: two linked verses (one a range), a styled and a plain span,
// a handwriting stroke with colour, width and pointer, and a photo. Every field then takes part in
// the round trip.
Note richNote() {
    const Handwriting ink({InkStroke({{0.1, 0.2, 0.7}, {1.0, 2.0, 0.5}}, 0xFF112233, 3.0, "stylus")});
    return Note("Title", "Line one\nline two",
                Note::Options{.id = "note-1",
                              .linkedVerses = QList<VerseReference>{john316, VerseReference("gen", 1, "1-2")},
                              .spans = {NoteSpan(0, 4, true, 0xFFFF0000, 22.0), NoteSpan(5, 8)},
                              .ink = ink,
                              .photos = {NotePhoto("p1", 0.1, 0.25, 0.5, 0.4, "aGVsbG8=")},
                              .createdAt = created,
                              .updatedAt = edited});
}

// Each record is written with its builder, read back from a one-document list under its id, and
// must equal the original.
TEST(CloudDocuments, RecordsComeBackFromTheirCloudForm) {
    const Bookmark bookmark(john316, QStringLiteral("remember"), "b1", created);
    EXPECT_EQ(readBookmarks({{"b1", bookmarkFields(bookmark)}}), QList<Bookmark>{bookmark});
    // A bookmark with no note must survive the round trip as absent rather than as an empty
    // string.
    const Bookmark bare(john316, std::nullopt, "b2", created);
    EXPECT_EQ(readBookmarks({{"b2", bookmarkFields(bare)}}), QList<Bookmark>{bare});

    // Every colour is tried, so each colour name must map back to the same colour.
    for (HighlightColor color : {HighlightColor::yellow, HighlightColor::green, HighlightColor::blue,
                                 HighlightColor::pink, HighlightColor::orange}) {
        const Underline underline(john316, color, "u1", created);
        EXPECT_EQ(readUnderlines({{"u1", underlineFields(underline)}}), QList<Underline>{underline});
    }

    const VerseMemo memo("m1", john316, "memo text", created, edited);
    EXPECT_EQ(readMemos({{"m1", memoFields(memo)}}), QList<VerseMemo>{memo});

    const Note note = richNote();
    EXPECT_EQ(readNotes({{"note-1", noteFields(note)}}), QList<Note>{note});
    // Ink in the older pad space keeps its space: the cloud form writes "space" only for pages.
    const Note padNote("t", "c",
                       Note::Options{.id = "n2",
                                     .linkedVerses = QList<VerseReference>{},
                                     .ink = Handwriting({InkStroke({{0.5, 1.5, 0.5}})}, "pad"),
                                     .createdAt = created,
                                     .updatedAt = edited});
    EXPECT_EQ(readNotes({{"n2", noteFields(padNote)}}), QList<Note>{padNote});

    // Reading marks are stored under an id of book and chapter joined by a colon, as the other
    // tests also use.
    const ReadingMark mark("rev", 22, false, edited);
    EXPECT_EQ(readReadingMarks({{"rev:22", readingMarkFields(mark)}}), QList<ReadingMark>{mark});

    const DeletionRecord deletion("notes", "note-1", edited);
    EXPECT_EQ(readDeletions({{deletionDocumentId(deletion), deletionFields(deletion)}}),
              QList<DeletionRecord>{deletion});
    // The deletion's document id is its collection and item id joined by an underscore.
    EXPECT_EQ(deletionDocumentId(deletion), "notes_note-1");
}

// The exact typed form: doubles stay doubles when whole, integers are decimal strings, times are
// UTC timestamps, and no field is written that the layout does not list.
TEST(CloudDocuments, FieldsHaveTheStoredTypes) {
    // 6 ms and 7 µs show in the expected timestamps as ".006007Z", so six fractional digits are
    // written in UTC.
    const DateTime utcTime = DateTime::utc(2024, 1, 2, 3, 4, 5, 6, 7);
    // The stroke gives no pointer and the ink no space, and the expected text reads "finger" and
    // "page", so those are the defaults. Colour 0xFF000000 appears as the decimal string
    // "4278190080".
    const Note note("T", "C",
                    Note::Options{.id = "n",
                                  .spans = {NoteSpan(0, 1, false, std::nullopt, 18.0)},
                                  .ink = Handwriting({InkStroke({{1.0, 2.0, 1.0}}, 0xFF000000, 2.0)}),
                                  .photos = {NotePhoto("p", 0.0, 1.0, 1.0, 2.0, "x")},
                                  .createdAt = utcTime,
                                  .updatedAt = utcTime});
    const char* expected = R"({
      "title": {"stringValue": "T"}, "content": {"stringValue": "C"},
      "linkedVerses": {"arrayValue": {"values": []}},
      "spans": {"arrayValue": {"values": [{"mapValue": {"fields": {
          "start": {"integerValue": "0"}, "end": {"integerValue": "1"}, "underline": {"booleanValue": false},
          "fontSize": {"doubleValue": 18.0}}}}]}},
      "ink": {"mapValue": {"fields": {
          "strokes": {"arrayValue": {"values": [{"mapValue": {"fields": {
              "colorValue": {"integerValue": "4278190080"}, "width": {"doubleValue": 2.0},
              "pointer": {"stringValue": "finger"},
              "points": {"arrayValue": {"values": [{"mapValue": {"fields": {
                  "x": {"doubleValue": 1.0}, "y": {"doubleValue": 2.0}, "pressure": {"doubleValue": 1.0}}}}]}}}}}]}},
          "space": {"stringValue": "page"}}}},
      "photos": {"arrayValue": {"values": [{"mapValue": {"fields": {
          "id": {"stringValue": "p"}, "x": {"doubleValue": 0.0}, "y": {"doubleValue": 1.0},
          "width": {"doubleValue": 1.0}, "height": {"doubleValue": 2.0}, "dataBase64": {"stringValue": "x"}}}}]}},
      "createdAt": {"timestampValue": "2024-01-02T03:04:05.006007Z"},
      "updatedAt": {"timestampValue": "2024-01-02T03:04:05.006007Z"}})";
    // Both sides go through the same Json type before dump, so only content is compared, not the
    // spacing of the raw literal.
    EXPECT_EQ(noteFields(note).dump(), Json::parse(expected).dump());

    // No ink and no photos: an empty stroke list without "space", and no "photos" field.
    const Note plain("T", "C", Note::Options{.id = "n", .createdAt = utcTime, .updatedAt = utcTime});
    // With no ink the ink map still has an empty stroke list, but "space" and the whole "photos"
    // field are left out.
    const Fields plainFields = noteFields(plain);
    EXPECT_EQ(plainFields["ink"].dump(),
              Json::parse(R"({"mapValue": {"fields": {"strokes": {"arrayValue": {"values": []}}}}})").dump());
    EXPECT_FALSE(plainFields.contains("photos"));

    // One expected cloud form per builder. A missing note, verse or email is written as nullValue,
    // and settingsFields given the integer 18 writes doubleValue 18.0.
    const struct {
        Fields fields;
        const char* expected;
    } cases[] = {
        {bookmarkFields(Bookmark(VerseReference("gen", 1, "1"), std::nullopt, "b", utcTime)),
         R"({"reference": {"mapValue": {"fields": {"bookId": {"stringValue": "gen"}, "chapter": {"integerValue": "1"},
             "verse": {"stringValue": "1"}}}}, "note": {"nullValue": null},
             "createdAt": {"timestampValue": "2024-01-02T03:04:05.006007Z"}})"},
        {underlineFields(Underline(VerseReference("gen", 1, "1"), HighlightColor::pink, "u", utcTime)),
         R"({"reference": {"mapValue": {"fields": {"bookId": {"stringValue": "gen"}, "chapter": {"integerValue": "1"},
             "verse": {"stringValue": "1"}}}}, "color": {"stringValue": "pink"},
             "createdAt": {"timestampValue": "2024-01-02T03:04:05.006007Z"}})"},
        {readingMarkFields(ReadingMark("gen", 50, true, utcTime)),
         R"({"bookId": {"stringValue": "gen"}, "chapter": {"integerValue": "50"}, "read": {"booleanValue": true},
             "updatedAt": {"timestampValue": "2024-01-02T03:04:05.006007Z"}})"},
        {deletionFields(DeletionRecord("bookmarks", "b", utcTime)),
         R"({"collection": {"stringValue": "bookmarks"}, "itemId": {"stringValue": "b"},
             "deletedAt": {"timestampValue": "2024-01-02T03:04:05.006007Z"}})"},
        {readingPositionFields(ReadingPosition("psa", 119, std::nullopt, 300.0, utcTime)),
         R"({"bookId": {"stringValue": "psa"}, "chapter": {"integerValue": "119"}, "verse": {"nullValue": null},
             "scrollOffset": {"doubleValue": 300.0}, "timestamp": {"timestampValue": "2024-01-02T03:04:05.006007Z"}})"},
        {settingsFields(18), R"({"fontSize": {"doubleValue": 18.0}})"},
        {accountFields("Reader", std::nullopt),
         R"({"displayName": {"stringValue": "Reader"}, "email": {"nullValue": null}})"},
    };
    // Each built field map is compared with its expected JSON text, parsed and dumped the same
    // way.
    for (const auto& c : cases) EXPECT_EQ(c.fields.dump(), Json::parse(c.expected).dump());
}

// Documents written by other clients or damaged: each gives a record, is skipped, or is skipped
// with one log line; never does one stop the rest of its collection.
TEST(CloudDocuments, ReadersCheckEveryDocument) {
    // A valid reference map (jhn 3:16), shared by the cases that need an otherwise valid record.
    const char* ref = R"("reference": {"mapValue": {"fields": {"bookId": {"stringValue": "jhn"},
                         "chapter": {"integerValue": "3"}, "verse": {"stringValue": "16"}}}})";
    // Wraps `rest` in braces after the reference and adds a comma only when `rest` is not empty,
    // so with("") is a document holding only the reference.
    const auto with = [&](const char* rest) { return std::string("{") + ref + (*rest ? ", " : "") + rest + "}"; };
    // record: one record, no log. silentSkip: no record, no log. referenceLog: no record, one
    // "Failed to parse reference:" line. skipLog: no record, one "Skipped cloud document" line.
    enum class Outcome { record, silentSkip, referenceLog, skipLog };
    // The table shows that a wrong type in a present field is logged, while missing or unusable
    // keys are skipped quietly. Examples: a chapter of 3.5 or 99999999999 or a bookId "../x" logs
    // a reference failure. An unknown timestamp kind, a null colour or a non-map ink still gives a
    // record. An itemId "a/b" or an unknown bookId "xyz" is skipped with a log line.
    const struct {
        const char* collection;
        std::string fields;
        Outcome outcome;
    } cases[] = {
        {"bookmarks", with(""), Outcome::record},
        {"bookmarks", R"({"reference": {"stringValue": "jhn 3:16"}})", Outcome::silentSkip},
        {"bookmarks", R"({"reference": {"mapValue": {"fields": {"bookId": {"stringValue": "jhn"},
             "chapter": {"doubleValue": 3.5}, "verse": {"stringValue": "16"}}}}})",
         Outcome::referenceLog},
        {"bookmarks", R"({"reference": {"mapValue": {"fields": {"bookId": {"stringValue": "../x"},
             "chapter": {"integerValue": "3"}, "verse": {"stringValue": "16"}}}}})",
         Outcome::referenceLog},
        {"bookmarks", R"({"reference": {"mapValue": {"fields": {"bookId": {"stringValue": "jhn"},
             "chapter": {"integerValue": "99999999999"}, "verse": {"stringValue": "16"}}}}})",
         Outcome::referenceLog},
        {"bookmarks", with(R"("note": {"integerValue": "4"})"), Outcome::skipLog},
        {"bookmarks", with(R"("createdAt": {"mysteryValue": 1})"), Outcome::record},
        {"underlines", with(R"("color": {"nullValue": null})"), Outcome::record},
        {"underlines", with(R"("color": {"booleanValue": true})"), Outcome::skipLog},
        {"memos", with(R"("content": {"arrayValue": {}})"), Outcome::skipLog},
        {"notes", "{}", Outcome::record},
        {"notes", R"({"title": {"integerValue": "1"}})", Outcome::skipLog},
        {"notes", R"({"linkedVerses": {"stringValue": "gen 1:1"}})", Outcome::skipLog},
        {"notes", R"({"spans": {"arrayValue": {"values": [{"stringValue": "x"}]}}})", Outcome::skipLog},
        {"notes", R"({"photos": {"mapValue": {}}})", Outcome::skipLog},
        {"notes", R"({"ink": {"mapValue": {"fields": {"strokes": {"stringValue": "x"}}}}})", Outcome::skipLog},
        {"notes", R"({"ink": {"stringValue": "not ink"}})", Outcome::record},
        {"deletions", R"({"collection": {"stringValue": "notes"}, "itemId": {"nullValue": null}})",
         Outcome::silentSkip},
        {"deletions", R"({"collection": {"stringValue": "notes"}, "itemId": {"integerValue": "5"}})", Outcome::skipLog},
        {"deletions", R"({"collection": {"stringValue": "notes"}, "itemId": {"stringValue": "a/b"}})",
         Outcome::skipLog},
        {"readingMarks", R"({"bookId": {"stringValue": "gen"}, "chapter": {"stringValue": "1"}})", Outcome::silentSkip},
        {"readingMarks", R"({"chapter": {"integerValue": "1"}})", Outcome::silentSkip},
        {"readingMarks", R"({"bookId": {"stringValue": "xyz"}, "chapter": {"integerValue": "1"}})", Outcome::skipLog},
        {"readingMarks", R"({"bookId": {"stringValue": "gen"}, "chapter": {"integerValue": "1"},
             "read": {"stringValue": "yes"}})",
         Outcome::skipLog},
    };
    // Each case gets its own LogCapture, so the log counts belong to that single document only.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.collection) + " " + c.fields);
        // The document id "bad" is the same for every case; only the fields differ.
        const QList<CloudDocumentData> documents{{"bad", Json::parse(c.fields)}};
        test::LogCapture log;
        const QString name = QString::fromLatin1(c.collection);
        qsizetype count = 0;
        if (name == "bookmarks") count = readBookmarks(documents).size();
        if (name == "underlines") count = readUnderlines(documents).size();
        if (name == "memos") count = readMemos(documents).size();
        if (name == "notes") count = readNotes(documents).size();
        if (name == "deletions") count = readDeletions(documents).size();
        if (name == "readingMarks") count = readReadingMarks(documents).size();
        // Every case feeds exactly one document, so a kept document must give a count of exactly
        // 1.
        EXPECT_EQ(count, c.outcome == Outcome::record ? 1 : 0);
        EXPECT_EQ(log.count("Failed to parse reference:"), c.outcome == Outcome::referenceLog ? 1 : 0);
        EXPECT_EQ(log.count("Skipped cloud document"), c.outcome == Outcome::skipLog ? 1 : 0);
    }

    // A bad document among good ones costs only itself.
    const Bookmark good(john316, std::nullopt, "good", created);
    // Document "a" has a note stored as an integer, which is skipped with a log line; the good
    // bookmark after it must still be read.
    const QList<CloudDocumentData> mixed{{"a", parseFields(R"({"note": {"integerValue": "4"}})")},
                                         {"good", bookmarkFields(good)}};
    EXPECT_EQ(readBookmarks(mixed), QList<Bookmark>{good});
}

TEST(CloudDocuments, MissingFieldsReadAsTheirDefaults) {
    // A fixed clock makes the "now" fallback for missing times a known value to compare with.
    ManualClock clock(QDateTime(QDate(2025, 6, 1), QTime(12, 0), QTimeZone::utc()));
    Clock::setInstance(&clock);
    const DateTime now = DateTime::now();

    // Times: a string in local ISO form, an unparsable one, a missing one with and without fallback.
    const auto memos = readMemos(one("m", R"({"reference": {"mapValue": {"fields": {"bookId": {"stringValue": "gen"},
        "chapter": {"integerValue": "1"}, "verse": {"stringValue": "1"}}}},
        "createdAt": {"stringValue": "2024-01-02T03:04:05"}})"));
    ASSERT_EQ(memos.size(), 1);
    // A plain string time without zone is read as local time. The missing updatedAt falls back to
    // createdAt, and the missing content to an empty string.
    EXPECT_EQ(memos[0].createdAt(), DateTime::local(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(memos[0].updatedAt(), memos[0].createdAt());
    EXPECT_EQ(memos[0].content(), "");
    // Given no value and no fallback, readTime returns the clock's current time.
    EXPECT_EQ(readTime(FieldValue(), std::nullopt), now);
    const Json garbled = parseFields(R"({"stringValue": "yesterday"})");
    // An unparsable string gives the fallback when one is passed; with the one-argument form it
    // gives "now".
    EXPECT_EQ(readTime(FieldValue(&garbled), created), created);
    EXPECT_EQ(readTime(FieldValue(&garbled)), now);

    const auto underlines =
        readUnderlines(one("u", R"({"reference": {"mapValue": {"fields": {"bookId": {"stringValue": "gen"},
        "chapter": {"integerValue": "1"}, "verse": {"stringValue": "1"}}}}, "color": {"stringValue": "purple"}})"));
    ASSERT_EQ(underlines.size(), 1);
    // The unknown colour "purple" reads as yellow, and the missing createdAt as the clock's "now".
    EXPECT_EQ(underlines[0].color(), HighlightColor::yellow);
    EXPECT_EQ(underlines[0].createdAt(), now);

    const auto marks =
        readReadingMarks(one("gen:1", R"({"bookId": {"stringValue": "gen"}, "chapter": {"integerValue": "1"}})"));
    ASSERT_EQ(marks.size(), 1);
    // A reading mark with no "read" field counts as read.
    EXPECT_TRUE(marks[0].read());

    // Notes: no linked-verse field reads as none, an empty array as an empty list; ink points as
    // maps without pressure, as lists, and ink whose strokes have no points.
    const auto notes = readNotes({
        {"a", parseFields("{}")},
        {"b",
         parseFields(
             R"({"linkedVerses": {"arrayValue": {}}, "ink": {"mapValue": {"fields": {"strokes": {"arrayValue": {"values": [
              {"mapValue": {"fields": {"points": {"arrayValue": {"values": [
                  {"mapValue": {"fields": {"x": {"doubleValue": 0.1}, "y": {"doubleValue": 0.2}}}},
                  {"arrayValue": {"values": [{"doubleValue": 0.3}, {"doubleValue": 0.4}, {"doubleValue": 0.9}]}}]}}}}}]}},
              "space": {"stringValue": "page"}}}}})")},
        {"c", parseFields(R"({"ink": {"mapValue": {"fields": {"strokes": {"arrayValue": {"values": [
              {"mapValue": {"fields": {"width": {"doubleValue": 2.0}}}}]}}}}}})")},
    });
    ASSERT_EQ(notes.size(), 3);
    // Note "a" has no linkedVerses field, which reads as nullopt, not an empty list, and a missing
    // title reads as empty.
    EXPECT_EQ(notes[0].linkedVerses(), std::nullopt);
    EXPECT_EQ(notes[0].title(), "");
    // An arrayValue with no "values" key reads as an empty list, which differs from the nullopt
    // above.
    EXPECT_EQ(notes[1].linkedVerses(), QList<VerseReference>{});
    ASSERT_TRUE(notes[1].ink());
    // The map point without pressure gets 0.5, and the list point reads its three numbers as x, y
    // and pressure in order.
    EXPECT_EQ(notes[1].ink()->strokes()[0].points(), (QList<InkPoint>{{0.1, 0.2, 0.5}, {0.3, 0.4, 0.9}}));
    // Note "c"'s only stroke has no points, and the note ends up with no ink at all rather than an
    // empty stroke.
    EXPECT_FALSE(notes[2].ink());
    Clock::setInstance(nullptr);
}

// Refused: empty, containing a slash, "." and "..", and an id that starts and ends with double
// underscores. A leading "__" alone, a colon, an underscore or an inner dot are allowed.
TEST(CloudValues, DocumentIdsThatWouldChangeAPathAreRefused) {
    for (const char* id : {"", "a/b", ".", "..", "__x__"}) EXPECT_FALSE(isValidDocumentId(QString::fromUtf8(id))) << id;
    for (const char* id : {"gen:1", "notes_3f2a", "__x", "a.b"})
        EXPECT_TRUE(isValidDocumentId(QString::fromUtf8(id))) << id;
    // An id of 1501 characters is refused for its length alone.
    EXPECT_FALSE(isValidDocumentId(QString(1501, QLatin1Char('a'))));
}

// The streaming writer gives byte for byte what the value builders give once dumped, for the
// values that are easy to get wrong: escapes, text beyond the BMP, a lone surrogate, negative
// zero, non-finite numbers, the integer limits and nesting.
TEST(CloudValues, TheFieldsWriterWritesWhatTheBuildersDump) {
    const QString awkward[] = {
        QString(),
        QStringLiteral("plain"),
        QString::fromUtf8("quote \" backslash \\ slash /"),
        QString::fromUtf8("\b\f\n\r\t \x01 \x1f \x7f"),
        QString(QChar(0)) + QStringLiteral("after nul"),
        QString::fromUtf8("\xF0\x9F\x99\x8F\xF0\x9F\x87\xB2\xF0\x9F\x87\xB3 \xD0\x91\xD0\xB8\xD0\xB1\xD0\xBB\xD0\xB8 "
                          "\xEC\x84\xB1\xEA\xB2\xBD"),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
    };
    // The integer cases include 4278190080, the colour value seen above, which needs more than 32
    // bits, and both 64-bit limits.
    const std::int64_t integers[] = {0, -1, 4278190080, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    // Signed zero, the smallest subnormal, values with long decimal forms, NaN and both infinities
    // must each be written exactly as doubleValue writes them.
    const double doubles[] = {0.0,
                              -0.0,
                              1.0,
                              18.0,
                              0.1,
                              1e-7,
                              1e300,
                              5e-324,
                              -2.5e-12,
                              1.0 / 3,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    // Local and UTC times, one with microseconds, so timestamp writing must convert and format the
    // same way as timestampValue.
    const DateTime times[] = {DateTime::local(2024, 3, 4, 9, 15, 30, 123, 456), DateTime::utc(1999, 12, 31, 23, 59, 59),
                              DateTime::local(2024, 7, 1)};

    // `writer` and `built` receive the same fields in the same order, and the end result is
    // compared as text.
    FieldsWriter writer;
    Fields built = Fields::object();
    int n = 0;
    // Gives unique keys f0, f1, f2 … in the order values are added.
    const auto name = [&] { return "f" + std::to_string(n++); };
    for (const QString& text : awkward) {
        const std::string key = name();
        // A top-level or map entry is a field call followed by exactly one value call.
        writer.field(key);
        writer.string(text);
        built[key] = stringValue(text);
    }
    for (const std::int64_t value : integers) {
        const std::string key = name();
        writer.field(key);
        writer.integer(value);
        built[key] = integerValue(value);
    }
    for (const double value : doubles) {
        const std::string key = name();
        writer.field(key);
        writer.number(value);
        built[key] = doubleValue(value);
    }
    for (const DateTime& time : times) {
        const std::string key = name();
        writer.field(key);
        writer.timestamp(time);
        built[key] = timestampValue(time);
    }
    writer.field("yes");
    writer.boolean(true);
    built["yes"] = booleanValue(true);
    writer.field("none");
    writer.optionalString(std::nullopt);
    built["none"] = optionalStringValue(std::nullopt);
    writer.field("nothing");
    writer.null();
    built["nothing"] = nullValue();

    // {"nested": map {"list": [map {"deep": [[]], "empty": map {}}, "x"], "after": 1}}
    writer.field("nested");
    // Inside arrays values follow each other with no field call, and each begin must be closed by
    // its matching end before the enclosing map or array continues.
    writer.beginMap();
    writer.field("list");
    writer.beginArray();
    writer.beginMap();
    writer.field("deep");
    writer.beginArray();
    writer.beginArray();
    writer.endArray();
    writer.endArray();
    writer.field("empty");
    writer.beginMap();
    writer.endMap();
    writer.endMap();
    writer.string(QStringLiteral("x"));
    writer.endArray();
    writer.field("after");
    writer.integer(1);
    writer.endMap();
    Fields inner = Fields::object();
    // arrayValue() with no argument is the empty inner array, matching the begin/end pair with
    // nothing between.
    inner["deep"] = arrayValue(Json::array({arrayValue()}));
    inner["empty"] = mapValue();
    Fields nested = Fields::object();
    nested["list"] = arrayValue(Json::array({mapValue(inner), stringValue("x")}));
    nested["after"] = integerValue(1);
    built["nested"] = mapValue(nested);

    // finish returns the written JSON text and the names of the top-level fields.
    const EncodedFields encoded = writer.finish();
    // Compared as exact text, so any difference in escaping, number format or key order fails
    // here.
    EXPECT_EQ(encoded.json.toStdString(), built.dump());
    QStringList names;
    for (auto it = built.begin(); it != built.end(); ++it) names.append(QString::fromStdString(it.key()));
    // Only top-level keys count: "nested" is listed, but "list", "deep" and "empty" inside it are
    // not.
    EXPECT_EQ(encoded.names, names) << "only the document's own fields, not those of its maps";
}

}  // namespace
