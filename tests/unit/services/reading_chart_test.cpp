// Reading-chart counts and state: percent rounding, mark lookups, marking a whole book, and the
// index load with its failure and retry.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/memory_preference_store.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "services/reading_chart.h"
#include "support/test_support.h"
#include "unit/services/bible_fixture.h"

using namespace velorin;
using velorin::test::await;

namespace {

const QString kIndex = QStringLiteral("assets/bible/index.json");

BookMeta book(const QString& id, int order, int chapters) {
    BookMeta meta;
    meta.id = id;
    meta.order = order;
    meta.shortName = id;
    meta.chapterCount = chapters;
    return meta;
}

ReadingMark mark(const QString& bookId, int chapter, bool read = true) {
    return ReadingMark(bookId, chapter, read, DateTime::local(2024, 3, 5));
}

TEST(Percent, RoundsDownAndIsZeroWithoutChapters) {
    struct Case {
        int read, total;
        const char* text;
    };
    for (const Case& c : {Case{1, 3, "33%"}, Case{2, 3, "66%"}, Case{199, 200, "99%"}, Case{1, 200, "0%"},
                          Case{50, 50, "100%"}, Case{0, 0, "0%"}, Case{0, 1189, "0%"}, Case{1189, 1189, "100%"}}) {
        EXPECT_EQ(percentText(c.read, c.total), QString::fromLatin1(c.text)) << c.read << "/" << c.total;
    }
}

TEST(ReadMarks, TheFirstMarkOfAChapterDecidesAsTheProfileStoreDoes) {
    // A list that came from an old merge may hold two marks of one chapter.
    const ReadMarks marks({mark("gen", 1, false), mark("gen", 1, true), mark("gen", 2), mark("gen", 4), mark("exo", 3),
                           mark("gen", 60), mark("gen", 0)});
    EXPECT_FALSE(marks.isRead("gen", 1));
    EXPECT_TRUE(marks.isRead("gen", 2));
    EXPECT_FALSE(marks.isRead("gen", 3));
    EXPECT_FALSE(marks.isRead("lev", 1));
    const BookMeta genesis = book("gen", 1, 50);
    // Chapter 60 lies outside the book's 50 chapters and does not count.
    EXPECT_EQ(marks.readIn(genesis), 2);
    EXPECT_EQ(marks.nextUnread(genesis), 1);
    EXPECT_EQ(ReadMarks({mark("gen", 1), mark("gen", 2), mark("gen", 4)}).nextUnread(genesis), 3);
    EXPECT_EQ(ReadMarks({mark("obd", 1)}).nextUnread(book("obd", 31, 1)), std::nullopt);
    EXPECT_EQ(marks.chaptersToSet(book("gen", 1, 5), true), (QList<int>{1, 3, 5}));
    EXPECT_EQ(marks.chaptersToSet(book("gen", 1, 5), false), (QList<int>{2, 4}));
}

TEST(ChartCounts, SplitTheTestamentsAtOrder39) {
    const QList<BookMeta> books{book("gen", 1, 50), book("mal", 39, 4), book("mat", 40, 28), book("xyz", 41, 0)};
    const ChartProgress chart = computeChart(books, ReadMarks({mark("mal", 1), mark("mal", 2), mark("mat", 28)}));
    ASSERT_EQ(chart.oldTestament.books.size(), 2);
    ASSERT_EQ(chart.newTestament.books.size(), 2);
    EXPECT_EQ(chart.oldTestament.books[1].book.id, "mal");
    EXPECT_EQ(chart.oldTestament.read, 2);
    EXPECT_EQ(chart.oldTestament.total, 54);
    EXPECT_EQ(chart.newTestament.read, 1);
    EXPECT_EQ(chart.newTestament.total, 28);
    EXPECT_EQ(chart.read, 3);
    EXPECT_EQ(chart.total, 82);
    // A book without chapters is complete at 0 %.
    const BookProgress empty = chart.newTestament.books[1];
    EXPECT_TRUE(empty.complete());
    EXPECT_EQ(empty.percent(), 0);
    EXPECT_TRUE(computeChart({book("mat", 40, 28)}, {}).oldTestament.books.isEmpty());
}

class ReadingChartTest : public test::BibleFixture {
protected:
    void SetUp() override {
        test::BibleFixture::SetUp();
        await(profiles.initialize());
        await([](ProfileService* service) -> QCoro::Task<> {
            const UserProfile profile = co_await service->createProfile(QStringLiteral("Reader"));
            co_await service->selectProfile(profile.id());
        }(&profiles));
    }

    platform::MemoryPreferenceStore store;
    ProfileService profiles{store};
    BibleService bible;
};

TEST_F(ReadingChartTest, MarkingAllIsOneChangeOfOnlyTheMissingChaptersInAscendingOrder) {
    await(bible.loadIndex());
    ReadingChart chart(profiles, bible);
    ASSERT_EQ(chart.indexState(), ReadingChart::IndexState::ready);
    await(profiles.setChapterRead("jhn", 1, true));
    await(profiles.setChapterRead("jhn", 3, true));
    const int before = static_cast<int>(profiles.profileData()->readingMarks().size());
    QList<int> seen;  // the chart's count at each notification: the ticks all land at once
    QObject::connect(&chart, &Observable::changed, [&] { seen << chart.bookProgress("jhn")->read; });
    int writes = store.writeCount();

    await(chart.setAll("jhn", true));
    EXPECT_EQ(store.writeCount() - writes, 1);
    EXPECT_EQ(seen, QList<int>{21});
    const auto marks = profiles.profileData()->readingMarks();
    ASSERT_EQ(marks.size(), before + 19);
    QList<int> written;
    for (qsizetype i = before; i < marks.size(); ++i) written << marks[i].chapter();
    QList<int> expected{2};
    for (int n = 4; n <= 21; ++n) expected << n;
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(chart.bookProgress("jhn")->complete());
    // All share one time, as one change.
    EXPECT_EQ(marks[before].updatedAt(), marks.last().updatedAt());

    // Clearing writes an unread mark for each read chapter; chapters already unread get none.
    writes = store.writeCount();
    await(chart.setAll("jhn", false));
    EXPECT_EQ(store.writeCount() - writes, 1);
    EXPECT_EQ(profiles.profileData()->readingMarks().size(), before + 19);
    EXPECT_EQ(chart.bookProgress("jhn")->read, 0);
    EXPECT_FALSE(profiles.isChapterRead("jhn", 1));

    await(chart.toggle("jhn", 5));
    EXPECT_TRUE(profiles.isChapterRead("jhn", 5));
    await(chart.toggle("jhn", 5));
    EXPECT_FALSE(profiles.isChapterRead("jhn", 5));
}

// A full or read-only disk: the chart and the profile go back to what is stored, and the
// profile store says so once (the shell turns that into one sentence).
TEST_F(ReadingChartTest, AFailedWriteLeavesMemoryAndChartAsStored) {
    await(bible.loadIndex());
    ReadingChart chart(profiles, bible);
    await(profiles.setChapterRead("jhn", 1, true));
    const ProfileData stored = *profiles.profileData();
    QSignalSpy notSaved(&profiles, &ProfileService::changeNotSaved);
    store.setFailWrites(true);

    for (const bool value : {true, false}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(await(chart.setAll("jhn", value)), std::exception);
        EXPECT_EQ(*profiles.profileData(), stored);
        EXPECT_EQ(chart.bookProgress("jhn")->read, 1);
    }
    EXPECT_THROW(await(chart.toggle("jhn", 1)), std::exception);
    EXPECT_TRUE(profiles.isChapterRead("jhn", 1));
    EXPECT_THROW(await(profiles.addBookmark(VerseReference("jhn", 3, "16"))), std::exception);
    EXPECT_TRUE(profiles.bookmarks().isEmpty());
    EXPECT_EQ(notSaved.count(), 4);

    // The next long press does what the screen shows.
    store.setFailWrites(false);
    await(chart.toggle("jhn", 1));
    EXPECT_FALSE(profiles.isChapterRead("jhn", 1));
}

TEST_F(ReadingChartTest, WithoutProfileDataEveryChapterIsUnreadAndMarkingDoesNothing) {
    await(bible.loadIndex());
    await(profiles.logout());
    ReadingChart chart(profiles, bible);
    await(chart.setAll("gen", true));
    EXPECT_EQ(chart.progress().read, 0);
    EXPECT_EQ(chart.progress().total, 50 + 40 + 150 + 21);
}

TEST_F(ReadingChartTest, TheIndexIsAskedForOnceWhileItLoads) {
    assets->hold(kIndex);
    ReadingChart chart(profiles, bible);
    EXPECT_EQ(chart.indexState(), ReadingChart::IndexState::loading);
    // Every change of the profile rebuilds the page meanwhile.
    for (int i = 0; i < 5; ++i) await(profiles.setChapterRead("gen", i + 1, true));
    assets->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.indexState() == ReadingChart::IndexState::ready; }, 5000));
    EXPECT_EQ(assets->reads(kIndex), 1);
    EXPECT_EQ(chart.progress().read, 5);
    EXPECT_EQ(chart.progress().oldTestament.books.size(), 3);
    EXPECT_EQ(chart.progress().newTestament.books.size(), 1);
}

TEST_F(ReadingChartTest, AFailedIndexLoadEndsInTheFailedStateUntilRetried) {
    assets->hide(kIndex);
    ReadingChart chart(profiles, bible);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.indexState() == ReadingChart::IndexState::failed; }, 5000));
    // Rebuilds do not hammer the failing asset; only a retry asks again.
    await(profiles.setChapterRead("gen", 1, true));
    QTest::qWait(20);
    EXPECT_EQ(chart.indexState(), ReadingChart::IndexState::failed);
    EXPECT_EQ(assets->reads(kIndex), 1);

    assets->show(kIndex);
    chart.retry();
    // Loading or, on a machine that answers at once, already ready: a retry never stays failed.
    EXPECT_NE(chart.indexState(), ReadingChart::IndexState::failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.indexState() == ReadingChart::IndexState::ready; }, 20000));
    EXPECT_EQ(chart.progress().read, 1);
}

}  // namespace
