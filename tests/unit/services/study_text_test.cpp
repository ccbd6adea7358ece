/*
 * Tests three study-text helpers through tables of inputs and expected results. The first merges
 * two lists of reading marks so each chapter keeps its newest mark. The second turns a verse label
 * into a numeric sort key. The third builds a copyable block of verses that ends with a reference
 * line. The mark cases fix tie-breaking, comparison of instants across time zones, and dates
 * before year 1. The key and block cases pin how bridges, letter suffixes, leading blanks and
 * overflowing digit runs are read.
 */
#include <gtest/gtest.h>

#include <limits>

#include "services/study_text.h"
#include "unit/models/record_printers.h"

using namespace velorin;
using namespace velorin::study_text;

namespace {

// Both times are local 09:00 on consecutive days, so a mark stamped tuesday is newer than one
// stamped monday.
const DateTime monday = DateTime::local(2024, 3, 4, 9, 0, 0);
const DateTime tuesday = DateTime::local(2024, 3, 5, 9, 0, 0);

// The merged list keeps the order in which each book and chapter was first seen, local list first,
// but holds the newest mark for it.
TEST(MergeReadingMarks, NewestMarkPerChapterInFirstSeenOrder) {
    const ReadingMark localGen1("gen", 1, true, monday);
    const ReadingMark cloudGen1("gen", 1, false, tuesday);
    // Trace: gen 1 comes first (local, Monday), then gen 2, then exo 1 from the cloud. The cloud's
    // Tuesday gen 1 then replaces the local gen 1 in its first-seen slot.
    EXPECT_EQ(mergeReadingMarks({localGen1, ReadingMark("gen", 2, true, monday)}, {ReadingMark("exo", 1, true, monday), cloudGen1}),
              (QList<ReadingMark>{cloudGen1, ReadingMark("gen", 2, true, monday), ReadingMark("exo", 1, true, monday)}));

    // A tie keeps the mark seen first: the local one, or the earlier one of a list.
    const ReadingMark cloudTie("gen", 1, false, monday);
    EXPECT_EQ(mergeReadingMarks({localGen1}, {cloudTie}), QList<ReadingMark>{localGen1});
    // With an empty local list, two equal-time marks for one chapter inside a single list resolve
    // to the earlier entry.
    EXPECT_EQ(mergeReadingMarks({}, {cloudTie, localGen1}), QList<ReadingMark>{cloudTie});
    // Within one list, a later but newer entry still wins: cloudGen1 (Tuesday) displaces localGen1
    // (Monday).
    EXPECT_EQ(mergeReadingMarks({localGen1, cloudGen1}, {}), QList<ReadingMark>{cloudGen1});

    // Times compare as instants: 09:00 UTC on Tuesday is after any local time of Monday.
    const ReadingMark utcMark("gen", 1, false, DateTime::utc(2024, 3, 5, 9, 0, 0));
    EXPECT_EQ(mergeReadingMarks({localGen1}, {utcMark}), QList<ReadingMark>{utcMark});

    // Dates before year 1 (year 0 exists here) still compare by when they were.
    const ReadingMark yearZero("gen", 1, true, DateTime::local(0, 6, 1));
    const ReadingMark yearMinusOne("gen", 1, false, DateTime::local(-1, 6, 1));
    const ReadingMark yearOne("gen", 1, false, DateTime::local(1, 6, 1));
    // Year -1 precedes year 0, which precedes year 1. The newer mark wins whichever list holds it,
    // so the order is checked both ways.
    EXPECT_EQ(mergeReadingMarks({yearMinusOne}, {yearZero}), QList<ReadingMark>{yearZero});
    EXPECT_EQ(mergeReadingMarks({yearZero}, {yearMinusOne}), QList<ReadingMark>{yearZero});
    EXPECT_EQ(mergeReadingMarks({yearZero}, {yearOne}), QList<ReadingMark>{yearOne});
}

TEST(VerseSortKey, Table) {
    const struct {
        QString label;
        std::int64_t key;
    } cases[] = {
        {" 7 ", 7}, {"1-2", 1}, {"12-13", 12}, {"5a", 5}, {"a5", 0}, {"", 0}, {"-3", 0}, {"007", 7},
        {QString::fromUtf8("\u00a012"), 12},
        // A long run of digits saturates instead of overflowing.
        {QString(40, QLatin1Char('9')), std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::numeric_limits<std::int64_t>::max()},
    };
    // The key is the number at the start of the label once leading whitespace is trimmed, with
    // anything after the digits ignored. So "1-2" gives 1, "5a" gives 5 and "007" gives 7, while a
    // label not starting with a digit ("a5", "-3", empty) gives 0. One past the int64 maximum also
    // clamps to the maximum rather than wrapping.
    for (const auto& c : cases) EXPECT_EQ(verseSortKey(c.label), c.key) << c.label.toStdString();
}

// Each verse becomes a line made of its label, one space and its trimmed text. Lines are ordered
// by sort key, and equal keys keep their input order. A final line of the dash prefix, book,
// chapter and covered range ends the block.
TEST(CopyVerseBlock, Table) {
    const QString dash = QString::fromUtf8("\u2014 ");
    const struct {
        const char* name;
        QList<VerseText> verses;
        QString text;
    } cases[] = {
        {"sorted", {{"17", "Not to condemn. "}, {"16", " For God"}}, "16 For God\n17 Not to condemn.\n" + dash + "John 3:16-17"},
        {"single", {{"5", "Truly"}}, "5 Truly\n" + dash + "John 3:5"},
        {"none", {}, dash + "John 3:"},
        {"gapCovered", {{"5", "e"}, {"2", "b"}, {"3", "c"}}, "2 b\n3 c\n5 e\n" + dash + "John 3:2-5"},
        {"equalKeysKeepOrder", {{"4b", "y"}, {"4a", "x"}}, "4b y\n4a x\n" + dash + "John 3:4"},
        // A bridged verse covers up to its upper end.
        {"singleBridge", {{"1-2", "In the beginning"}}, "1-2 In the beginning\n" + dash + "John 3:1-2"},
        {"lastIsBridge", {{"25-26", "z"}, {"1", "a"}}, "1 a\n25-26 z\n" + dash + "John 3:1-26"},
        {"hugeLabel", {{QString(30, QLatin1Char('9')), "x"}}, QString(30, QLatin1Char('9')) + " x\n" + dash + "John 3:9223372036854775807"},
    };
    // The range runs from the smallest key to the largest upper end. With no verses nothing
    // follows the colon, a single verse prints only its number, and "gapCovered" prints 2-5
    // although verse 4 is absent. The huge label's key saturates, so its range prints the int64
    // maximum.
    for (const auto& c : cases) EXPECT_EQ(copyVerseBlock("John", 3, c.verses), c.text) << c.name;
}

}  // namespace
