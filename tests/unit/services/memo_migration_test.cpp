/*
 * Checks how memos in profile data turn into notes. migrateMemosToNotes makes one note per memo
 * with non-blank text, gives it an id of "memo-" plus the memo id, and builds its title from a
 * reference formatter. It returns nullopt when there is nothing to add: every memo is blank,
 * already migrated or recorded as a deleted note. Most tests run it again on its own output to
 * show a second pass settles, and they check that the memos themselves stay in the result.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "services/memo_migration.h"
#include "unit/models/record_printers.h"

using namespace velorin;

namespace {

// Fixed times let the tests compare a note's createdAt and updatedAt exactly with the memo's.
const DateTime created = DateTime::local(2020, 1, 2, 3, 4, 5, 6);
const DateTime updated = DateTime::local(2021, 1, 2, 3, 4, 5, 6, 7);

// The default reference gen 1:1 is what the title check without a formatter relies on.
VerseMemo memo(const QString& id, const QString& content, const VerseReference& ref = VerseReference("gen", 1, "1")) {
    return VerseMemo(id, ref, content, created, updated);
}

// The memos, notes and deletions fill the third to fifth constructor slots; every other part is
// left empty.
ProfileData withMemos(QList<VerseMemo> memos, QList<Note> notes = {}, QList<DeletionRecord> deleted = {}) {
    return ProfileData({}, {}, std::move(memos), std::move(notes), std::move(deleted), {}, std::nullopt);
}

// Upper-cases the book id, so jhn 3 "16" gives "JHN 3:16"; the title assertions depend on this
// exact form.
QString upper(const VerseReference& r) { return r.bookId().toUpper() + " " + QString::number(r.chapter()) + ":" + r.verse(); }

TEST(MemoMigration, MakesOneNotePerMemoWithText) {
    // The second memo holds only spaces, a newline and a tab, so it counts as blank and yields no
    // note.
    const ProfileData data = withMemos({memo("7", "Hello", VerseReference("jhn", 3, "16")), memo("8", " \n\t")});
    const auto migrated = migrateMemosToNotes(data, upper);
    ASSERT_TRUE(migrated.has_value());
    ASSERT_EQ(migrated->notes().size(), 1);
    const Note& note = migrated->notes().first();
    EXPECT_EQ(note.id(), "memo-7");
    EXPECT_EQ(note.title(), "JHN 3:16");
    // The content is the formatted reference, a newline, then the memo text.
    EXPECT_EQ(note.content(), "JHN 3:16\nHello");
    EXPECT_EQ(note.linkedVerses(), QList<VerseReference>{VerseReference("jhn", 3, "16")});
    EXPECT_TRUE(note.spans().isEmpty());
    EXPECT_FALSE(note.ink().has_value());
    EXPECT_EQ(note.createdAt(), created);
    EXPECT_EQ(note.updatedAt(), updated);
    // The memos stay for the cloud merge; a second run adds nothing.
    EXPECT_EQ(migrated->memos(), data.memos());
    EXPECT_FALSE(migrateMemosToNotes(*migrated, upper).has_value());
}

TEST(MemoMigration, NothingToDo) {
    EXPECT_FALSE(migrateMemosToNotes(ProfileData(), upper).has_value());
    // A profile whose only memo is blank has nothing to migrate, the same as an empty profile.
    EXPECT_FALSE(migrateMemosToNotes(withMemos({memo("1", "   ")}), upper).has_value());
    // A deleted migrated note never comes back.
    EXPECT_FALSE(migrateMemosToNotes(withMemos({memo("1", "x")}, {}, {DeletionRecord("notes", "memo-1", updated)}), upper)
                     .has_value());
    // A deletion of another kind does not block it.
    EXPECT_TRUE(migrateMemosToNotes(withMemos({memo("1", "x")}, {}, {DeletionRecord("bookmarks", "memo-1", updated)}), upper)
                    .has_value());
}

TEST(MemoMigration, OnlyTheUnmigratedMemoIsAppended) {
    const Note existing("mine", "mine");
    // This note already carries the id memo-1, so memo 1 counts as migrated; only memo 2 should be
    // added.
    const Note done("old", "old", {.id = "memo-1"});
    // Passing nullptr as the formatter exercises the fallback title built from the raw book id.
    const auto migrated = migrateMemosToNotes(withMemos({memo("1", "a"), memo("2", "b")}, {existing, done}), nullptr);
    ASSERT_TRUE(migrated.has_value());
    ASSERT_EQ(migrated->notes().size(), 3);
    // Existing notes keep their positions and the new note goes on the end.
    EXPECT_EQ(migrated->notes()[0], existing);
    EXPECT_EQ(migrated->notes()[1], done);
    EXPECT_EQ(migrated->notes()[2].id(), "memo-2");
    // Without a formatter the book id stands for the name.
    EXPECT_EQ(migrated->notes()[2].title(), "gen 1:1");
}

TEST(MemoMigration, MemosSharingAnIdGetDistinctNotes) {
    // Three non-blank memos share the id "7" or own "7-2", and one "7" memo is blank. The second
    // "7" memo must get a numbered id other than memo-7-2, because that id belongs to the memo
    // whose own id is "7-2".
    const ProfileData data = withMemos({memo("7", "a"), memo("7", "b"), memo("7-2", "c"), memo("7", "  ")});
    const auto migrated = migrateMemosToNotes(data, upper);
    ASSERT_TRUE(migrated.has_value());
    QSet<QString> ids;
    for (const Note& note : migrated->notes()) ids.insert(note.id());
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(migrated->notes().size(), 3);
    EXPECT_TRUE(ids.contains("memo-7"));
    EXPECT_TRUE(ids.contains("memo-7-2"));  // the memo whose own id is 7-2
    // The numbered ids count as migrated, so a second pass adds nothing.
    EXPECT_FALSE(migrateMemosToNotes(*migrated, upper).has_value());
}

TEST(MemoMigration, NumberedIdsCountUpAndSkipPlainIdsOfOtherMemos) {
    // Many memos on one id: numbers follow in order, past the one a memo holds as its own id.
    QList<VerseMemo> memos;
    // Trace: the six "7" memos take memo-7, then memo-7-2, skip 3 (owned by memo "7-3"), and go on
    // with 4, 5, 6 and 7. The "7-3" memo comes last in the input, so its note memo-7-3 is appended
    // last.
    for (int i = 0; i < 6; ++i) memos.append(memo("7", QString::number(i)));
    memos.append(memo("7-3", "own"));
    const auto migrated = migrateMemosToNotes(withMemos(memos), nullptr);
    ASSERT_TRUE(migrated.has_value());
    QStringList ids;
    for (const Note& note : migrated->notes()) ids.append(note.id());
    EXPECT_EQ(ids, QStringList({"memo-7", "memo-7-2", "memo-7-4", "memo-7-5", "memo-7-6", "memo-7-7", "memo-7-3"}));
    EXPECT_FALSE(migrateMemosToNotes(*migrated, nullptr).has_value());
}

}  // namespace
