// The large-profile generator that benchmarks and looks rely on: stable, loadable, as large as asked.
#include <gtest/gtest.h>

#include <QSet>

#include "models/bible.h"
#include "platform/memory_preference_store.h"
#include "services/profile_service.h"
#include "support/large_profile.h"
#include "support/test_support.h"

namespace velorin {
namespace {

// The same seed must give byte-equal JSON and a different seed must change it, so the output
// depends only on the seed and the count.
TEST(LargeProfile, SameSeedGivesTheSameStoredTextAndAnotherSeedDiffers) {
    const QString first = test::makeLargeProfile(2000, 7).toJsonText();
    EXPECT_EQ(first, test::makeLargeProfile(2000, 7).toJsonText());
    EXPECT_NE(first, test::makeLargeProfile(2000, 8).toJsonText());
}

TEST(LargeProfile, HoldsTheItemsAskedForWithUniqueKeys) {
    // Zero covers the empty profile, and 10000 is large enough that every one of the 66 books is
    // expected to appear.
    for (const int items : {0, 100, 10000}) {
        SCOPED_TRACE(items);
        const ProfileData data = test::makeLargeProfile(items);
        const test::LargeProfileCounts counts = test::largeProfileCounts(items);
        // The requested count is split across the four kinds with nothing lost or added.
        EXPECT_EQ(data.bookmarks().size() + data.underlines().size() + data.readingMarks().size() + data.notes().size(),
                  items);
        EXPECT_EQ(data.notes().size(), counts.notes);
        QSet<QString> marks, verses, ids;
        QSet<QString> books;
        for (const ReadingMark& mark : data.readingMarks()) {
            // Reading marks are expected never to fall on the "psa" book.
            EXPECT_NE(mark.bookId(), QStringLiteral("psa"));
            books.insert(mark.bookId());
            marks.insert(mark.id());
        }
        for (const Underline& underline : data.underlines()) {
            books.insert(underline.reference().bookId());
            verses.insert(underline.reference().id());
            ids.insert(underline.id());
        }
        for (const Bookmark& bookmark : data.bookmarks()) ids.insert(bookmark.id());
        // Every book id used by marks and underlines must be one the Bible model knows.
        for (const QString& id : books) EXPECT_TRUE(isKnownBookId(id)) << id.toStdString();
        if (items == 10000) {
            EXPECT_EQ(books.size(), 66);
        }
        // A set as large as its list proves the keys hold no duplicates. Underline and bookmark
        // ids share one set, so no id may repeat across those two kinds.
        EXPECT_EQ(marks.size(), data.readingMarks().size());
        EXPECT_EQ(verses.size(), data.underlines().size());
        EXPECT_EQ(ids.size(), data.underlines().size() + data.bookmarks().size());
    }
}

// Checks that a profile written straight into the store is picked up as active and that initialize
// writes nothing more.
TEST(LargeProfile, WrittenProfileStartsActiveWithoutAnyWrite) {
    platform::MemoryPreferenceStore store;
    ProfileService first(store);
    test::await(first.initialize());
    const UserProfile small = test::await(first.createProfile(QStringLiteral("Small")));

    const UserProfile large = test::writeLargeProfile(store, 3000, 3);
    // The write count is taken after the large profile is written, so any write made by the second
    // service's initialize would show up in the comparison.
    const int writes = store.writeCount();
    ProfileService service(store);
    test::await(service.initialize());

    EXPECT_EQ(store.writeCount(), writes);
    ASSERT_TRUE(service.activeProfile());
    EXPECT_EQ(service.activeProfile()->id(), large.id());
    EXPECT_EQ(service.profiles().size(), 2);
    // The small profile created first stays first in the list after the large one is added.
    EXPECT_EQ(service.profiles().first().id(), small.id());
    // The stored data must read back equal to a freshly generated profile with the same count and
    // seed.
    EXPECT_EQ(*service.profileData(), test::makeLargeProfile(3000, 3));
}

}  // namespace
}  // namespace velorin
