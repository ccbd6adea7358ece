// What the bookmarks page derives from a profile: order, colour groups, dates, previews and the
// check of stored passages.
#include <gtest/gtest.h>

#include "services/bookmark_lists.h"

#include <ctime>

using namespace velorin;

namespace {

VerseReference ref(const QString& verse, int chapter = 3) { return VerseReference("jhn", chapter, verse); }

TEST(BookmarkOrder, NewestFirstByFullTimeWithTiesInStoredOrder) {
    // Same day, different years; and two bookmarks made in the same microsecond.
    const QList<Bookmark> stored{
        Bookmark(ref("1"), std::nullopt, QStringLiteral("old"), DateTime::local(2023, 3, 7, 9)),
        Bookmark(ref("2"), std::nullopt, QStringLiteral("new"), DateTime::local(2024, 3, 7, 8)),
        Bookmark(ref("3"), std::nullopt, QStringLiteral("tie-a"), DateTime::local(2023, 5, 1)),
        Bookmark(ref("4"), std::nullopt, QStringLiteral("tie-b"), DateTime::local(2023, 5, 1)),
        // A cloud time in UTC compares as an instant with the local ones.
        Bookmark(ref("5"), std::nullopt, QStringLiteral("utc"), DateTime::utc(2024, 3, 8)),
    };
    QStringList ids;
    for (const Bookmark& b : bookmarksNewestFirst(stored)) ids << b.id();
    EXPECT_EQ(ids, (QStringList{"utc", "new", "tie-a", "tie-b", "old"}));
}

// The instants used for sorting match the exact conversion, also on the days the clocks change.
TEST(StoredInstantsTest, MatchTheExactConversionAcrossClockChanges) {
    const QByteArray previous = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    struct Restore {
        QByteArray zone;
        bool had;
        ~Restore() {
            if (had) {
                qputenv("TZ", zone);
            } else {
                qunsetenv("TZ");
            }
            tzset();
        }
    } restore{previous, hadZone};
    for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "UTC"}) {
        qputenv("TZ", zone);
        tzset();
        StoredInstants instants;
        // Times the clocks skip or repeat have no one answer (the C library guesses), so none here.
        const DateTime times[] = {
            DateTime::local(2024, 3, 31, 1, 59, 59, 999, 999),
            DateTime::local(2024, 3, 31, 3, 0, 0, 0, 1),
            DateTime::local(2024, 10, 27, 0, 30),
            DateTime::local(2024, 10, 27, 23, 59),
            DateTime::local(2024, 4, 7, 0, 15),
            DateTime::local(2024, 4, 7, 12),
            DateTime::local(2024, 6, 1, 12, 0, 0, 5),
            DateTime::local(2024, 6, 1, 23, 59, 59),
            DateTime::local(2024, 6, 1),
            DateTime::utc(2024, 3, 31, 1, 30),
        };
        for (const DateTime& time : times)
            EXPECT_EQ(instants.of(time), time.microsecondsSinceEpoch()) << zone << " " << time.toIsoStdString();
    }
}

TEST(HighlightGroups, FollowTheFirstOccurrenceOfEachColour) {
    const QList<Underline> stored{
        Underline(ref("1"), HighlightColor::green, QStringLiteral("g1")),
        Underline(ref("2"), HighlightColor::yellow, QStringLiteral("y1")),
        Underline(ref("3"), HighlightColor::green, QStringLiteral("g2")),
        Underline(ref("4"), HighlightColor::orange, QStringLiteral("o1")),
    };
    const QList<HighlightGroup> groups = groupByColor(stored);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].color, HighlightColor::green);
    EXPECT_EQ(groups[1].color, HighlightColor::yellow);
    EXPECT_EQ(groups[2].color, HighlightColor::orange);
    ASSERT_EQ(groups[0].underlines.size(), 2);
    EXPECT_EQ(groups[0].underlines[0].id(), "g1");
    EXPECT_EQ(groups[0].underlines[1].id(), "g2");
    EXPECT_TRUE(groupByColor({}).isEmpty());
}

TEST(BookmarkDate, YearMonthDayWithPoints) {
    EXPECT_EQ(bookmarkDate(DateTime::local(2024, 3, 7, 23, 59)), "2024.03.07");
    EXPECT_EQ(bookmarkDate(DateTime::local(1999, 12, 31)), "1999.12.31");
    // A UTC time shows the local day it fell on.
    const DateTime utc = DateTime::utc(2024, 3, 7, 12);
    EXPECT_EQ(bookmarkDate(utc), bookmarkDate(DateTime::fromMicrosecondsSinceEpoch(utc.microsecondsSinceEpoch())));
}

TEST(VersePreview, MatchesTheLabelExactlyAndTakesTheLast) {
    auto verse = [](const QString& number, const QString& text) {
        Verse v;
        v.number = number;
        v.segments.append(VerseSegment{QStringLiteral("text"), text});
        return v;
    };
    Chapter chapter;
    chapter.number = 3;
    chapter.verses = {verse("1-2", "bridged"), verse("3", "three"), verse("4", "first four"), verse("4", "second four"),
                      verse("5", "five")};
    struct Case {
        const char* label;
        const char* preview;
    };
    for (const Case& c : {Case{"3", "three"}, Case{"4", "second four"}, Case{"1-2", "bridged"}, Case{"1", ""},
                          Case{"3-5", ""}, Case{"05", ""}, Case{"99", ""}}) {
        EXPECT_EQ(versePreview(chapter, QString::fromLatin1(c.label)), QString::fromUtf8(c.preview)) << c.label;
    }
}

TEST(PassageBook, OnlyBooksAndChaptersOfTheIndexOpen) {
    BibleIndex index;
    BookMeta john;
    john.id = "jhn";
    john.chapterCount = 21;
    index.books = {john};
    struct Case {
        const char* bookId;
        int chapter;
        bool opens;
    };
    for (const Case& c : {Case{"jhn", 1, true}, Case{"jhn", 21, true}, Case{"jhn", 22, false}, Case{"jhn", 0, false},
                          Case{"gen", 1, false}, Case{"../jhn", 1, false}, Case{"JHN", 1, false}}) {
        EXPECT_EQ(passageBook(&index, QString::fromLatin1(c.bookId), c.chapter).has_value(), c.opens)
            << c.bookId << " " << c.chapter;
    }
    EXPECT_FALSE(passageBook(nullptr, "jhn", 1));
}

}  // namespace
