/*
 * Checks the OSIS module-dump converter. convertOsisEntry turns one entry's markup into plain
 * verse text plus the titles that stand before that text. parseModuleDump reads a whole dump
 * fixture into books keyed by code, then chapters, then verses with their headings. Each table row
 * compares both the text and the heading list, so a change to either the cleaning or the title
 * placement fails the same row. The last test only checks that a dump with no canonical book, or
 * with nothing at all, throws ConversionError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bible_assets/io.h"
#include "bible_assets/osis_dump.h"
#include "bible_assets/text.h"
#include "support/test_support.h"

using namespace velorin::assets;

// Notes disappear together with everything inside them. The words on both sides still end up one
// space apart, and a space left before punctuation is removed: "two coins</q> <note>n</note> <q>?
// Not" becomes "two coins? Not".
TEST(ModuleDumpEntry, CleansTheMarkup) {
    // headings holds the titles convertOsisEntry reports for the entry, in order. Only the psalm
    // row expects any.
    struct Case {
        const char* name;
        const char* markup;
        const char* text;
        std::vector<std::string> headings;
    };
    // A title before any text becomes a heading. A title after the chapter's end mark is dropped
    // along with its words. Decimal and hexadecimal character references are decoded, while an
    // unknown named entity such as &bogus; stays as written.
    const Case cases[] = {
        {"note glued to the next word", "God<note placement=\"foot\">Or gods</note>created", "God created", {}},
        {"note glued through a word element", "said,<note>x</note><w lemma=\"strong:H1\">Let</w> us",
         "said, Let us", {}},
        {"note before a question mark", "two coins</q> <note>n</note> <q who=\"Jesus\">? Not", "two coins? Not", {}},
        {"note content with markup", "end.<note><reference>1.1 </reference>the <w>LORD</w></note>", "end.", {}},
        {"pilcrow", "\xC2\xB6 And <w lemma=\"strong:H0430\">God</w> said", "And God said", {}},
        {"stray USFM marks", "the \\nd <w>LORD</w>\\+nd*, because", "the LORD, because", {}},
        {"subscription after the chapter end",
         "Amen. <chapter eID=\"Rom.16\"/> <title>Written to the Romans from Corinthus.</title>", "Amen.", {}},
        {"title before the text", "<div sID=\"p\"/><title type=\"psalm\">A <w>Psalm</w> of David.</title> <lg/><l/>LORD, how",
         "LORD, how", {"A Psalm of David."}},
        {"title after the text is neither", "Take me away.<l/> <speaker>Friends</speaker> We will",
         "Take me away. We will", {}},
        {"entities and line elements", "Tom &amp; Jerry<lb/>next<l level=\"1\"/>line &#8212; &#x41;&bogus;",
         "Tom & Jerry next line \u2014 A&bogus;", {}},
        {"kept elements", "<transChange type=\"added\">was</transChange> <divineName>LORD</divineName><q who=\"Jesus\">’s</q>",
         "was LORD’s", {}},
        {"whitespace", "  a \n\t b  ", "a b", {}},
    };
    // SCOPED_TRACE tags each failure with the row's name, and EXPECT lets every row run even after
    // one fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = convertOsisEntry(c.markup);
        EXPECT_EQ(entry.text, c.text);
        EXPECT_EQ(entry.headings, c.headings);
    }
}

// bible.books iterates in alphabetical code order, which is why EXO comes before GEN in the
// expected list rather than in canonical order.
TEST(ModuleDump, ReadsTheCanonAndPlacesTitles) {
    const auto path = velorin::test::fixturePath("tools/module_dump.imp").toStdString();
    const auto bible = parseModuleDump(readFile(path), path);

    std::vector<std::string> codes;
    for (const auto& [code, chapters] : bible.books) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<std::string>{"EXO", "GEN", "PSA", "ROM"}));  // no Tobit, no module headers

    // at() throws if the book or chapter is missing, so a lost chapter fails loudly here instead
    // of reading as empty.
    const auto& genesis = bible.books.at("GEN").at(1);
    EXPECT_EQ(genesis.verses, (std::map<int, std::string>{
                                  {1, "In the beginning, God created the heavens & the earth."},
                                  {2, "And God said, Let there be light and there was light."},
                              }));  // the empty verse 3 leaves no text
    EXPECT_TRUE(genesis.headings.empty());  // the book title of Genesis 0:0 is no heading

    EXPECT_EQ(bible.books.at("EXO").at(17).verses.at(16),
              "For he said, Because the LORD hath sworn that the LORD will have war.");

    // Headings are (verse, text) pairs held in one ordered vector per chapter, so titles of
    // different verses share it in verse order.
    const auto& psalm = bible.books.at("PSA").at(3);
    // The chapter introduction's title goes to verse 1, before the verse's own title.
    EXPECT_EQ(psalm.headings, (std::vector<std::pair<int, std::string>>{
                                  {1, "BOOK 1"}, {1, "A Psalm of David."}, {2, "Friends"}}));
    EXPECT_EQ(psalm.verses.at(1), "LORD, how are they increased!");
    EXPECT_EQ(psalm.verses.at(2), "Many are they? Selah.");

    // Romans 16 ends in a subscription title after the chapter end mark, like the subscription row
    // above. Verse 27 keeps only "Amen." and the chapter gets no heading from the subscription.
    const auto& romans = bible.books.at("ROM").at(16);
    EXPECT_EQ(romans.verses.at(27), "To God only wise, be glory through Jesus Christ for ever. Amen.");
    EXPECT_TRUE(romans.headings.empty());
}

// A dump holding only a module heading and a non-canonical book leaves nothing to convert, and
// parseModuleDump throws instead of returning an empty bible. An empty input is rejected the same
// way.
TEST(ModuleDump, ADumpWithoutTheCanonFails) {
    EXPECT_THROW(parseModuleDump("$$$[ Module Heading ]\n\n$$$Tobit 1:1\nText\n", "empty.imp"), ConversionError);
    EXPECT_THROW(parseModuleDump("", "empty.imp"), ConversionError);
}
