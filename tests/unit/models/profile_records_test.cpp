/*
 * Tests how stored profile records are written to JSON and read back. A full ProfileData built
 * with every record kind must write one fixed text through both toJsonText and json::dump of
 * toJson, and must read back equal. Some reads are lenient: they fill defaults and fall back to
 * yellow for unknown colours. Others are strict, and each rejected case throws RecordFormatError
 * for the whole profile. The same checks cover UserProfile's format, VerseReference equality and
 * hashing, copyWith keeping the fields it is not given, and the ids and times new records get.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "models/profile_records.h"
#include "unit/models/record_printers.h"

using namespace velorin;

namespace {

// Local time with 123 ms; it is written without a zone as "2024-03-05T07:08:09.123".
const DateTime t1 = DateTime::local(2024, 3, 5, 7, 8, 9, 123);
// The extra 456 µs makes it write as ".123456", so the format must keep microseconds and not round
// to milliseconds.
const DateTime t2 = DateTime::local(2024, 3, 5, 7, 8, 9, 123, 456);
// A UTC time with no fraction; it is written as ".000Z", so UTC times always carry three fraction
// digits and the Z.
const DateTime tUtc = DateTime::utc(2024, 3, 5, 7, 8, 9);

// Any RecordFormatError thrown by fromJson passes through to the caller, and the
// ProfileDataRejects cases rely on that.
ProfileData readProfile(const std::string& text) { return ProfileData::fromJson(Json::parse(text)); }

// Fills every collection and sets a position and a font size of 20 (the default is 18), so each
// key in kFullProfileJson is checked against a non-default value. One bookmark's note is absent
// and the other's is set.
ProfileData fullProfile() {
    return ProfileData(
        {Bookmark(VerseReference("jhn", 3, "16"), std::nullopt, "b1", t1),
         Bookmark(VerseReference("gen", 1, "1"), QStringLiteral("Light"), "b2", t2)},
        {Underline(VerseReference("psa", 23, "1-2"), HighlightColor::green, "u1", t1)},
        {VerseMemo("m1", VerseReference("rom", 8, "28"), "Всё", t1, t2)},
        {Note("T", "T\nbody", {.id = "n1", .createdAt = t1, .updatedAt = t2})},
        {DeletionRecord("notes", "n0", tUtc)}, {ReadingMark("gen", 1, false, t1)},
        ReadingPosition("jhn", 3, std::nullopt, 120.5, t1), 20);
}

const char* const kFullProfileJson =
    R"({"bookmarks":[)"
    R"({"id":"b1","reference":{"bookId":"jhn","chapter":3,"verse":"16"},"createdAt":"2024-03-05T07:08:09.123","note":null},)"
    R"({"id":"b2","reference":{"bookId":"gen","chapter":1,"verse":"1"},"createdAt":"2024-03-05T07:08:09.123456","note":"Light"}],)"
    R"("underlines":[{"id":"u1","reference":{"bookId":"psa","chapter":23,"verse":"1-2"},"color":"green","createdAt":"2024-03-05T07:08:09.123"}],)"
    R"("memos":[{"id":"m1","reference":{"bookId":"rom","chapter":8,"verse":"28"},"content":"Всё",)"
    R"("createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123456"}],)"
    R"("notes":[{"id":"n1","title":"T","content":"T\nbody","linkedVerses":null,"spans":[],)"
    R"("createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123456"}],)"
    R"("deletedItems":[{"collection":"notes","itemId":"n0","deletedAt":"2024-03-05T07:08:09.000Z"}],)"
    R"("readingMarks":[{"bookId":"gen","chapter":1,"read":false,"updatedAt":"2024-03-05T07:08:09.123"}],)"
    R"("lastPosition":{"bookId":"jhn","chapter":3,"verse":null,"scrollOffset":120.5,"timestamp":"2024-03-05T07:08:09.123"},)"
    R"("fontSize":20.0})";

// Both write paths must give identical bytes, and a read followed by a write must reproduce the
// same text.
TEST(ProfileDataJson, WritesTheExactFormatAndReadsItBack) {
    const ProfileData data = fullProfile();
    EXPECT_EQ(data.toJsonText().toStdString(), kFullProfileJson);
    EXPECT_EQ(json::dump(data.toJson()).toStdString(), kFullProfileJson);
    const ProfileData read = readProfile(kFullProfileJson);
    EXPECT_EQ(read, data);
    // The "Z" suffix must read back as a UTC time equal to tUtc, not as a local one.
    EXPECT_EQ(read.deletedItems().first().deletedAt(), tUtc);
    // Writing the read profile again gives the same bytes, so the round trip loses nothing.
    EXPECT_EQ(json::dump(read.toJson()).toStdString(), kFullProfileJson);
}

// Every key may be missing on read, but the writer still emits all eight, with empty arrays, a
// null position and the default 18.0.
TEST(ProfileDataJson, EmptyObjectReadsAsEmptyProfileAndWritesAllKeys) {
    const ProfileData data = readProfile("{}");
    EXPECT_EQ(data, ProfileData());
    EXPECT_EQ(data.fontSize(), 18.0);
    EXPECT_FALSE(data.lastPosition().has_value());
    EXPECT_EQ(data.toJsonText().toStdString(),
              R"({"bookmarks":[],"underlines":[],"memos":[],"notes":[],"deletedItems":[],"readingMarks":[],)"
              R"("lastPosition":null,"fontSize":18.0})");
}

TEST(ProfileDataJson, LenientReads) {
    // An integer font size reads as a double; unknown keys are dropped.
    const ProfileData data = readProfile(R"({"fontSize":20,"extra":1,"lastPosition":null})");
    EXPECT_EQ(data.fontSize(), 20.0);
    EXPECT_EQ(json::dump(data.toJson()).toStdString().find("extra"), std::string::npos);

    // An unknown name, an empty string and a wrongly cased name all read as yellow and are written
    // back as "yellow". A null colour is rejected instead (see ProfileDataRejects).
    for (const char* color : {"\"purple\"", "\"\"", "\"Yellow\""}) {
        const auto underline = Underline::fromJson(Json::parse(
            std::string(R"({"id":"u","reference":{"bookId":"gen","chapter":1,"verse":"1"},"color":)") + color +
            R"(,"createdAt":"2024-03-05T07:08:09.123"})"));
        EXPECT_EQ(underline.color(), HighlightColor::yellow) << color;
        EXPECT_EQ(underline.toJson()["color"], "yellow");
    }
    // A mark with "read" missing or null counts as read.
    for (const char* read : {"", R"("read":null,)"}) {
        const auto mark = ReadingMark::fromJson(
            Json::parse(std::string(R"({"bookId":"gen","chapter":1,)") + read + R"("updatedAt":"2024-03-05T07:08:09.123"})"));
        EXPECT_TRUE(mark.read()) << read;
    }
    // The scroll offset is a JSON integer and the verse key is missing. The timestamp has no
    // fraction; it still reads as UTC and writes back as ".000Z".
    const auto position = ReadingPosition::fromJson(
        Json::parse(R"({"bookId":"gen","chapter":1,"scrollOffset":7,"timestamp":"2024-03-05T07:08:09Z"})"));
    EXPECT_EQ(position.scrollOffset(), 7.0);
    EXPECT_FALSE(position.verse().has_value());
    EXPECT_EQ(position.toJson()["timestamp"], "2024-03-05T07:08:09.000Z");
}

// The writer gives byte for byte what ordered_json's dump() gives.
TEST(JsonWriter, MatchesDumpForStringsAndNumbers) {
    // The cases cover JSON's short escapes, raw control characters at both ends of the range, DEL,
    // characters outside the BMP, and U+2028 next to a slash. The reference is the nlohmann dump
    // of the same text converted to UTF-8.
    const QString texts[] = {"", "plain", "quote \" and \\ backslash", QString::fromUtf8("tab\tnew\nline\r\b\f"),
                             QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F), QString::fromUtf8("Монгол 한국어 📖"),
                             QString::fromUtf8("\u2028\u00a0/")};
    for (const QString& text : texts) {
        JsonWriter writer;
        writer.string(text);
        EXPECT_EQ(writer.text(), Json(text.toStdString()).dump()) << text.toStdString();
    }
    // Covers negative zero, whole values, very small and very large magnitudes, and 1/3, whose
    // digit string is long.
    const double numbers[] = {0, -0.0, 18, 0.1, 0.1235, -0.0001, 1e-5, 1e21, 123456789012345678.0, 2.5e-308, 1.0 / 3};
    for (double number : numbers) {
        JsonWriter writer;
        writer.number(number, 0);
        EXPECT_EQ(writer.text(), Json(number).dump()) << number;
    }
    // Covers both int64 limits and a value above the 32-bit signed range, so the writer must not
    // narrow its argument.
    for (std::int64_t number : {std::int64_t(0), std::int64_t(-7), std::int64_t(4281084972), INT64_MIN, INT64_MAX}) {
        JsonWriter writer;
        writer.integer(number);
        EXPECT_EQ(writer.text(), Json(number).dump());
    }
}

// Every colour's name must read back as the same colour.
TEST(ProfileDataJson, HighlightColorNames) {
    for (HighlightColor color :
         {HighlightColor::yellow, HighlightColor::green, HighlightColor::blue, HighlightColor::pink, HighlightColor::orange})
        EXPECT_EQ(highlightColorFromName(highlightColorName(color)), color);
    EXPECT_EQ(highlightColorName(HighlightColor::orange), "orange");
}

// Each of these makes the read of the whole profile fail.
class ProfileDataRejects : public ::testing::TestWithParam<const char*> {};

// One bad nested record fails the whole profile read; it is not skipped.
TEST_P(ProfileDataRejects, BadRecord) { EXPECT_THROW(readProfile(GetParam()), RecordFormatError); }

// Rejected cases: a string where a number is expected, an object where an array is expected, a
// chapter of 3.0 (chapters must be JSON integers even though fontSize accepts 20), and a chapter
// too large for its field. Also rejected are a number for a verse, a missing id, reference, memo
// updatedAt or note updatedAt, a null colour, item id or title, ink points that are not two
// numbers, ink given as an array, and a photo coordinate given as a string.
INSTANTIATE_TEST_SUITE_P(
    StrictTypes, ProfileDataRejects,
    ::testing::Values(
        R"({"fontSize":"20"})", R"({"bookmarks":{}})", R"({"bookmarks":[1]})", R"({"lastPosition":[]})",
        R"({"bookmarks":[{"id":"b","reference":{"bookId":"jhn","chapter":"3","verse":"16"},"createdAt":"2024-03-05T07:08:09.123"}]})",
        R"({"bookmarks":[{"id":"b","reference":{"bookId":"jhn","chapter":3.0,"verse":"16"},"createdAt":"2024-03-05T07:08:09.123"}]})",
        R"({"bookmarks":[{"id":"b","reference":{"bookId":"jhn","chapter":3,"verse":16},"createdAt":"2024-03-05T07:08:09.123"}]})",
        R"({"bookmarks":[{"reference":{"bookId":"jhn","chapter":3,"verse":"16"},"createdAt":"2024-03-05T07:08:09.123"}]})",
        R"({"bookmarks":[{"id":"b","createdAt":"2024-03-05T07:08:09.123"}]})",
        R"({"bookmarks":[{"id":"b","reference":{"bookId":"jhn","chapter":3,"verse":"16"},"createdAt":"yesterday"}]})",
        R"({"bookmarks":[{"id":"b","reference":{"bookId":"jhn","chapter":3,"verse":"16"},"createdAt":"2024-03-05T07:08:09.123","note":5}]})",
        R"({"underlines":[{"id":"u","reference":{"bookId":"gen","chapter":1,"verse":"1"},"color":null,"createdAt":"2024-03-05T07:08:09.123"}]})",
        R"({"memos":[{"id":"m","reference":{"bookId":"gen","chapter":1,"verse":"1"},"content":"x","createdAt":"2024-03-05T07:08:09.123"}]})",
        R"({"readingMarks":[{"bookId":"gen","chapter":1,"read":"yes","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"readingMarks":[{"bookId":"gen","chapter":99999999999,"updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"lastPosition":{"bookId":"gen","chapter":1,"scrollOffset":"0","timestamp":"2024-03-05T07:08:09.123"}})",
        R"({"lastPosition":{"bookId":"gen","chapter":1}})",
        R"({"deletedItems":[{"collection":"notes","itemId":null,"deletedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":null,"content":"","createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","linkedVerses":[1],"createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","spans":"x","createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","spans":[{"start":1.5}],"createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","ink":{"strokes":[{"points":[[0.1]]}]},"createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","ink":{"strokes":[{"points":[[0.1,"0.2"]]}]},"createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","ink":{"strokes":[{"points":[{"x":0.1}]}]},"createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","ink":[],"createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","photos":[{"x":"0.1"}],"createdAt":"2024-03-05T07:08:09.123","updatedAt":"2024-03-05T07:08:09.123"}]})",
        R"({"notes":[{"id":"n","title":"","content":"","createdAt":"2024-03-05T07:08:09.123"}]})"));

// The avatar colour and all three link fields are written as null when absent, in the same fixed
// key order.
TEST(UserProfileJson, ExactFormatWithAndWithoutLink) {
    const UserProfile plain("Anna", QStringLiteral("#4CAF50"), {.id = "p1", .createdAt = t1, .lastUsedAt = t2});
    const UserProfile linked("Bat", std::nullopt,
                             {.id = "p2", .createdAt = t1, .lastUsedAt = t1, .linkedAccountId = "uid",
                              .linkedAccountEmail = "bat@example.org", .linkedAt = tUtc});
    const std::string expected =
        R"([{"id":"p1","name":"Anna","avatarColor":"#4CAF50","createdAt":"2024-03-05T07:08:09.123",)"
        R"("lastUsedAt":"2024-03-05T07:08:09.123456","linkedAccountId":null,"linkedAccountEmail":null,"linkedAt":null},)"
        R"({"id":"p2","name":"Bat","avatarColor":null,"createdAt":"2024-03-05T07:08:09.123",)"
        R"("lastUsedAt":"2024-03-05T07:08:09.123","linkedAccountId":"uid","linkedAccountEmail":"bat@example.org",)"
        R"("linkedAt":"2024-03-05T07:08:09.000Z"}])";
    // JsonWriter's array writes a list of records straight to text, with no Json value built in
    // between.
    JsonWriter writer;
    writer.array(QList<UserProfile>{plain, linked});
    EXPECT_EQ(writer.text(), expected);
    const Json list = Json::parse(expected);
    EXPECT_EQ(UserProfile::fromJson(list[0]), plain);
    EXPECT_EQ(UserProfile::fromJson(list[1]), linked);

    // linkedAt must be a string or null; a number is rejected.
    EXPECT_THROW(UserProfile::fromJson(Json::parse(R"({"id":"p","name":"A","createdAt":"2024-03-05T07:08:09.123",)"
                                                   R"("lastUsedAt":"2024-03-05T07:08:09.123","linkedAt":5})")),
                 RecordFormatError);
    // A missing lastUsedAt is rejected; it is not filled with a default.
    EXPECT_THROW(UserProfile::fromJson(Json::parse(R"({"id":"p","name":"A","createdAt":"2024-03-05T07:08:09.123"})")),
                 RecordFormatError);
}

TEST(VerseReference, EqualityHashAndId) {
    const VerseReference a("jhn", 3, "16");
    EXPECT_EQ(a, VerseReference("jhn", 3, "16"));
    EXPECT_EQ(qHash(a), qHash(VerseReference("jhn", 3, "16")));
    EXPECT_NE(a, VerseReference("jhn", 3, "16-17"));
    // The verse is compared as text, so "5" and "05" are different references.
    EXPECT_NE(VerseReference("jhn", 3, "5"), VerseReference("jhn", 3, "05"));
    EXPECT_NE(a, VerseReference("jhn", 4, "16"));
    // The id joins book, chapter and verse with colons.
    EXPECT_EQ(a.id(), "jhn:3:16");
    // Equal references hash alike, so the set keeps two of the three.
    EXPECT_EQ(QSet<VerseReference>({a, VerseReference("jhn", 3, "16"), VerseReference("gen", 1, "1")}).size(), 2);
}

TEST(RecordCopies, ProfileDataCopyWithKeepsWhatIsNotGiven) {
    const ProfileData data = fullProfile();
    // Empty fields change nothing.
    EXPECT_EQ(data.copyWith({}), data);
    // Giving no position keeps the old one: it cannot be cleared this way.
    const ProfileData noPosition = data.copyWith({.lastPosition = std::nullopt, .fontSize = 16});
    EXPECT_EQ(noPosition.lastPosition(), data.lastPosition());
    EXPECT_EQ(noPosition.fontSize(), 16);
    EXPECT_EQ(noPosition.memos(), data.memos());
    // An empty list that is given replaces the bookmarks, unlike a field left out, and every other
    // collection stays the same.
    const ProfileData noBookmarks = data.copyWith({.bookmarks = QList<Bookmark>{}});
    EXPECT_TRUE(noBookmarks.bookmarks().isEmpty());
    EXPECT_EQ(noBookmarks.memos(), data.memos());
    EXPECT_EQ(noBookmarks.underlines(), data.underlines());
}

TEST(RecordCopies, UserProfileCopyWithNeverClearsALink) {
    const UserProfile linked("Bat", QStringLiteral("#2196F3"),
                             {.id = "p2", .createdAt = t1, .lastUsedAt = t1, .linkedAccountId = "uid",
                              .linkedAccountEmail = "bat@example.org", .linkedAt = tUtc});
    // Passing nullopt for linkedAccountId keeps the old link and its time.
    const UserProfile renamed = linked.copyWith({.name = "Bold", .linkedAccountId = std::nullopt});
    EXPECT_EQ(renamed.name(), "Bold");
    EXPECT_EQ(renamed.linkedAccountId(), QString("uid"));
    EXPECT_EQ(renamed.linkedAt(), tUtc);
    EXPECT_EQ(renamed.id(), "p2");
    EXPECT_EQ(renamed.avatarColor(), QString("#2196F3"));
    EXPECT_EQ(renamed.createdAt(), t1);
    // lastUsedAt is replaced when a value is given.
    EXPECT_EQ(linked.copyWith({.lastUsedAt = t2}).lastUsedAt(), t2);
}

TEST(RecordDefaults, NewRecordsGetUuidsAndNow) {
    const Bookmark a(VerseReference("gen", 1, "1"));
    const Bookmark b(VerseReference("gen", 1, "1"));
    // Each new record gets its own id.
    EXPECT_NE(a.id(), b.id());
    // The id is 36 characters and lowercase, the textual UUID form.
    EXPECT_EQ(a.id().size(), 36);
    EXPECT_EQ(a.id(), a.id().toLower());
    EXPECT_FALSE(a.note().has_value());
    // createdAt is set to the current local time, not UTC.
    EXPECT_FALSE(a.createdAt().isUtc());
    const UserProfile profile("A", std::nullopt);
    // A new profile's two timestamps come from the same moment.
    EXPECT_EQ(profile.createdAt(), profile.lastUsedAt());
}

}  // namespace
