/*
 * Tests the USFM parser and the English bundle path built on it. parseUsfm turns source text into
 * a UsfmBook with chapters, verse-marker and dropped-heading counts. englishFromUsfm maps the
 * books to chapters of numbered verses, headings and bridges. bundleJson and catalogJson then
 * render that result, or the edition alone, as JSON. verseRange and plainText are checked on their
 * own, and malformed sources must throw ConversionError whose message starts with the source name
 * and line.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bible_assets/english.h"
#include "bible_assets/io.h"
#include "bible_assets/text.h"
#include "bible_assets/usfm.h"
#include "support/test_support.h"

using namespace velorin::assets;

namespace {

std::string fixture(const char* name) { return velorin::test::fixturePath(name).toStdString(); }

using Headings = std::vector<std::pair<int, std::string>>;

}  // namespace

// The fixture keeps the vendored files' byte-order mark, CRLF line ends and their known defects.
TEST(UsfmEnglish, ConvertsBsbStyleSourceWithItsDefects) {
    const auto path = fixture("tools/bsb_psalms.usfm");
    const auto book = parseUsfm(readFile(path), path);
    EXPECT_EQ(book.code, "PSA");
    // Psalm 1 has no \v 1, so fewer markers are counted than verses are produced.
    EXPECT_EQ(book.verseMarkers, 5);
    EXPECT_EQ(book.droppedHeadings, 1);  // "The Son" closes chapter 2 with no verse after it

    const auto bible = englishFromUsfm({book});
    const auto& psalms = bible.books.at("PSA");
    // ASSERT here because the at() calls below would throw on a missing chapter.
    ASSERT_EQ(psalms.size(), 3u);

    const auto& first = psalms.at(1);
    // No \v 1: the text before \v 2 is verse 1, and the chapter's headings stand before it.
    EXPECT_EQ(first.verses.at(1), "Blessed is the man who does not walk in the counsel of the wicked.");
    EXPECT_EQ(first.verses.at(2), "But his delight is in the Law of the LORD, and on His law he meditates day and night.");
    EXPECT_EQ(first.headings, (Headings{{1, "BOOK I"}, {1, "The Two Paths"}}));  // \mr and \r are not headings

    const auto& second = psalms.at(2);
    EXPECT_EQ(second.headings, (Headings{{1, "For the choirmaster."}}));
    EXPECT_EQ(second.verses.at(1), "Why do the nations rage?");
    EXPECT_EQ(second.verses.at(2), "The kings of the earth take their stand. Then they say,");
    // The bridge's text is stored under its first verse, 2, and bridges keeps the label "2-3"
    // under that same key.
    EXPECT_EQ(second.bridges, (std::map<int, std::string>{{2, "2-3"}}));
    EXPECT_EQ(second.verses.at(14), "... for this reason I bow my knees.");  // written "\v 14..."

    EXPECT_EQ(psalms.at(3).headings, (Headings{{1, "A Morning Prayer"}}));
    EXPECT_EQ(psalms.at(3).verses.at(1), "O LORD, how my foes have increased!");
}

// In the bundle, chapters are keyed BOOK_chapter with verse numbers as string keys. Headings are
// [verse, text] arrays, and bridges keep the label under the first verse.
TEST(UsfmEnglish, BundleAndCatalogFollowTheBundleFormat) {
    const auto path = fixture("tools/bsb_psalms.usfm");
    const auto bundle = bundleJson(englishFromUsfm({parseUsfm(readFile(path), path)}), bsbEdition());
    EXPECT_EQ(bundle["title"], "Berean Standard Bible");
    EXPECT_EQ(bundle["chapters"]["PSA_2"]["14"], "... for this reason I bow my knees.");
    EXPECT_EQ(bundle["headings"]["PSA_1"][0], nlohmann::ordered_json::array({1, "BOOK I"}));
    EXPECT_EQ(bundle["bridges"]["PSA_2"]["2"], "2-3");
    // Verse keys in numeric order, not text order.
    std::vector<std::string> keys;
    // items() walks the object as stored, so the keys come out 1, 2, 14, where sorting by text
    // would give 1, 14, 2.
    for (const auto& item : bundle["chapters"]["PSA_2"].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "14"}));

    // catalogJson needs only the edition, so it works without any converted book. Here the first
    // name is the short one and the last is the full title.
    const auto catalog = catalogJson(kjvEdition());
    EXPECT_EQ(catalog["shortTitle"], "KJV");
    ASSERT_EQ(catalog["books"].size(), 66u);
    EXPECT_EQ(catalog["books"]["1SA"].front(), "1 Samuel");
    EXPECT_EQ(catalog["books"]["GEN"].back(), "The First Book of Moses, Called Genesis");
}

// The leading number is the start of the range and a number after a dash is the end. Letter
// suffixes are ignored, a missing end gives a one-verse range, and a label that does not start
// with a digit yields nullopt: "4b-6" gives 4 to 6, while "5-" gives 5 to 5.
TEST(UsfmParser, VerseLabels) {
    struct Case {
        const char* label;
        std::optional<std::pair<int, int>> range;
    };
    const Case cases[] = {
        {"7", std::pair{7, 7}},     {"1-2", std::pair{1, 2}}, {"3a", std::pair{3, 3}},
        {"4b-6", std::pair{4, 6}},  {"5-", std::pair{5, 5}},  {"x1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto range = verseRange(c.label);
        ASSERT_EQ(range.has_value(), c.range.has_value());
        if (range) {
            EXPECT_EQ(std::pair(range->first, range->last), *c.range);
        }
    }
}

// Attributes after the bar in \w are dropped and the nested \+nd keeps its words. \va and its
// content vanish entirely, leaving one space each side: "beginning\+nd*\va 2\va* was." reads
// "beginning was.".
TEST(UsfmParser, CharacterMarkersKeepTheirContentAndDropTheirAttributes) {
    const auto book = parseUsfm("\\id JHN\n\\c 1\n\\p\n\\v 1 \\w In|lemma=\"x\"\\w* the \\+nd beginning\\+nd*\\va 2\\va* was.\n",
                                "inline");
    ASSERT_EQ(book.chapters.at(0).verses.size(), 1u);
    EXPECT_EQ(plainText(book.chapters[0].verses[0]), "In the beginning was.");
}

TEST(UsfmParser, MalformedSourcesFailWithTheirPlace) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"\\id GEN\n\\c\n", "bad.usfm:2: a \\v or \\c marker without a number"},
        {"\\id GEN\n\\c 1\n\\p\n\\v text\n", "bad.usfm:4: a \\v or \\c marker without a number"},
        {"\\id GEN\n\\c 1\n\\v 1 a \\f + \\ft open note\n\\v 2 b\n", "bad.usfm:4: a note is not closed"},
        {"\\id GEN\n\\c 1\n\\v 1 a \\f + \\ft open note\n", "bad.usfm:4: a note is not closed"},
        {"\\c 1\n\\v 1 text\n", "bad.usfm:3: no \\id line"},
        {"\\id GEN\n\\v 1 text\n", "bad.usfm:2: a verse before the first chapter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // ADD_FAILURE flags a row that parsed without throwing. Any exception type other than
        // ConversionError escapes and fails the whole test.
        try {
            parseUsfm(c.source, "bad.usfm");
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
