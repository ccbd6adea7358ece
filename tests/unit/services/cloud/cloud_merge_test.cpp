/*
 * Checks `mergeCloudIntoLocal` and `mergeDeletions` against small hand-built profiles. In these
 * cases, a note or record is matched by its id (or by collection and id) and the later `updatedAt`
 * wins, with a tie going to the cloud. A deletion removes a note whose time is not later than the
 * deletion's time. The expected lists also fix the order of the result: merged items keep their
 * local place, and cloud-only items follow in cloud order. Each case runs under its own trace
 * name, so a failure reports which rule broke.
 */
#include <gtest/gtest.h>

#include "services/cloud/cloud_merge.h"
#include "unit/models/record_printers.h"

using namespace velorin;
using namespace velorin::cloud;

namespace {

// Every time falls on the same day in local time, so cases compare times only by the hour passed
// in.
DateTime at(int hour) { return DateTime::local(2024, 5, 1, hour, 0, 0); }

// `createdAt` is fixed at hour 0 for every note, so only `updatedAt` (the hour given) varies
// between the copies a merge has to choose from.
Note note(const char* id, int hour, const char* title = "") {
    return Note(title, "", Note::Options{.id = id, .createdAt = at(0), .updatedAt = at(hour)});
}

DeletionRecord deleted(const char* collectionName, const char* id, int hour) {
    return DeletionRecord(collectionName, id, at(hour));
}

// Only the notes and deletion records are filled in; the other collections are empty and there is
// no last position, so a difference in the result can only come from notes.
ProfileData withNotes(QList<Note> notes, QList<DeletionRecord> deletions = {}) {
    return ProfileData({}, {}, {}, std::move(notes), std::move(deletions), {}, std::nullopt);
}

struct NoteCase {
    const char* name;
    QList<Note> local;
    QList<DeletionRecord> localDeletions;
    QList<Note> cloud;
    QList<DeletionRecord> cloudDeletions;
    QList<Note> expected;
};

// Tie case traced: local "a" and cloud "a" are both at hour 1, and the expected list has the cloud
// title in slot 0, ahead of local "b". Deletion cases: a deletion at hour 3 removes a note at hour
// 3, but a note edited at hour 6 outlives a deletion at hour 4.
TEST(MergeCloudIntoLocal, NotesByTimeAndDeletions) {
    const NoteCase cases[] = {
        {"cloud-only notes follow the local ones in cloud order",
         {note("a", 1)},
         {},
         {note("c", 1), note("b", 1)},
         {},
         {note("a", 1), note("c", 1), note("b", 1)}},
        {"a tie goes to the cloud, in the local place",
         {note("a", 1, "local"), note("b", 1)},
         {},
         {note("a", 1, "cloud")},
         {},
         {note("a", 1, "cloud"), note("b", 1)}},
        {"a newer local note stays", {note("a", 5, "local")}, {}, {note("a", 2, "cloud")}, {}, {note("a", 5, "local")}},
        {"a newer cloud note replaces",
         {note("a", 2, "local")},
         {},
         {note("a", 5, "cloud")},
         {},
         {note("a", 5, "cloud")}},
        {"a deletion at the note's time removes it", {note("a", 3)}, {deleted("notes", "a", 3)}, {}, {}, {}},
        {"a cloud deletion removes the local note", {note("a", 3)}, {}, {}, {deleted("notes", "a", 4)}, {}},
        {"a note edited after the deletion survives an older cloud copy",
         {note("a", 6, "edited")},
         {},
         {note("a", 2, "old")},
         {deleted("notes", "a", 4)},
         {note("a", 6, "edited")}},
        {"a cloud note newer than the deletion comes back",
         {},
         {deleted("notes", "a", 4)},
         {note("a", 5)},
         {},
         {note("a", 5)}},
        {"a deletion of another collection removes nothing",
         {note("a", 3)},
         {deleted("bookmarks", "a", 9)},
         {},
         {deleted("sermons", "a", 9)},
         {note("a", 3)}},
        {"two cloud copies: the later one in its first place",
         {},
         {},
         {note("a", 2, "first"), note("b", 1), note("a", 2, "second")},
         {},
         {note("a", 2, "second"), note("b", 1)}},
        {"a repeated local id keeps its first place",
         {note("a", 1, "one"), note("b", 1), note("a", 1, "two")},
         {},
         {},
         {},
         {note("a", 1, "two"), note("b", 1)}},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot sets only notes and deletions, and the local profile comes from
        // `withNotes`, so each case exercises just the note rules.
        const ProfileData merged = mergeCloudIntoLocal(CloudSnapshot{.notes = c.cloud, .deletions = c.cloudDeletions},
                                                       withNotes(c.local, c.localDeletions));
        // `QList` equality is element by element in order, so a case fails on a wrong order as
        // well as on wrong content.
        EXPECT_EQ(merged.notes(), c.expected);
    }
}

// Deletion records are keyed by collection and item id. On equal times the local record stays, and
// a later cloud record takes over the local one's slot. Of repeated local keys, only the latest
// survives.
TEST(MergeCloudIntoLocal, DeletionRecordsOnePerKeyLatestWins) {
    const struct {
        const char* name;
        QList<DeletionRecord> local;
        QList<DeletionRecord> cloud;
        QList<DeletionRecord> expected;
    } cases[] = {
        {"equal times keep the local record",
         {deleted("notes", "a", 3)},
         {DeletionRecord("notes", "a", at(3))},
         {deleted("notes", "a", 3)}},
        {"a later cloud record takes the local one's place",
         {deleted("notes", "a", 3), deleted("memos", "m", 1)},
         {deleted("notes", "a", 5)},
         {deleted("notes", "a", 5), deleted("memos", "m", 1)}},
        {"an earlier cloud record is dropped",
         {deleted("notes", "a", 3)},
         {deleted("notes", "a", 1)},
         {deleted("notes", "a", 3)}},
        {"same item id in two collections are two keys",
         {deleted("notes", "a", 3)},
         {deleted("bookmarks", "a", 1)},
         {deleted("notes", "a", 3), deleted("bookmarks", "a", 1)}},
        {"local duplicates collapse",
         {deleted("notes", "a", 1), deleted("notes", "a", 2)},
         {},
         {deleted("notes", "a", 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The local list comes first in the arguments; that is why the ties in these cases resolve
        // to it.
        EXPECT_EQ(mergeDeletions(c.local, c.cloud), c.expected);
    }
    // Times compare as instants: one instant written as UTC and as local time is a tie.
    const DeletionRecord local("notes", "a", DateTime::utc(2024, 5, 1, 10));
    // The copy is rebuilt from the microsecond count alone, so it matches the UTC instant without
    // keeping how that instant was written.
    const DeletionRecord cloud("notes", "a",
                               DateTime::fromMicrosecondsSinceEpoch(local.deletedAt().microsecondsSinceEpoch()));
    EXPECT_EQ(mergeDeletions({local}, {cloud}), QList<DeletionRecord>{local});
}

// Traced: cloud memo "m" at hour 4 replaces the local one at hour 1. Memo "m2", updated at hour 1,
// falls to a cloud deletion at hour 1. Cloud reading marks replace the local "gen" 1 entry (hour 2
// beats hour 1) and add "exo". The last position and font size exist only locally and pass through
// unchanged.
TEST(MergeCloudIntoLocal, EveryCollectionAndTheLocalOnlyFields) {
    const VerseReference ref("gen", 1, "1");
    const Bookmark localBookmark(ref, std::nullopt, "b", at(2));
    const Bookmark deletedBookmark(ref, std::nullopt, "gone", at(2));
    const Underline cloudUnderline(ref, HighlightColor::blue, "u", at(3));
    const VerseMemo localMemo("m", ref, "old", at(1), at(1));
    const VerseMemo cloudMemo("m", ref, "new", at(1), at(4));
    const VerseMemo deletedMemo("m2", ref, "x", at(1), at(1));
    const ReadingPosition position("gen", 2, std::nullopt, 120.5, at(1));
    const ProfileData local({localBookmark, deletedBookmark}, {}, {localMemo, deletedMemo}, {},
                            {deleted("bookmarks", "gone", 2)}, {ReadingMark("gen", 1, true, at(1))}, position, 22);
    const CloudSnapshot cloud{
        .bookmarks = {},
        .underlines = {cloudUnderline},
        .memos = {cloudMemo},
        .notes = {},
        .deletions = {deleted("memos", "m2", 1)},
        .readingMarks = {ReadingMark("gen", 1, false, at(2)), ReadingMark("exo", 1, true, at(2))}};
    const ProfileData merged = mergeCloudIntoLocal(cloud, local);
    EXPECT_EQ(merged.bookmarks(), QList<Bookmark>{localBookmark});
    EXPECT_EQ(merged.underlines(), QList<Underline>{cloudUnderline});
    EXPECT_EQ(merged.memos(), QList<VerseMemo>{cloudMemo});
    EXPECT_EQ(merged.readingMarks(),
              (QList<ReadingMark>{ReadingMark("gen", 1, false, at(2)), ReadingMark("exo", 1, true, at(2))}));
    // Merged deletions keep the local record first and append the cloud-only one after it.
    EXPECT_EQ(merged.deletedItems(),
              (QList<DeletionRecord>{deleted("bookmarks", "gone", 2), deleted("memos", "m2", 1)}));
    EXPECT_EQ(merged.lastPosition(), position);
    EXPECT_EQ(merged.fontSize(), 22);

    // An empty snapshot only tidies the local data.
    EXPECT_EQ(mergeCloudIntoLocal({}, merged), merged);
}

}  // namespace
