/*
 * Exercises the Mongolian converter, from USFM books and an edition JSON file to the chapter and
 * index files it writes. The anonymous-namespace helpers read the John fixture through parseUsfm
 * and the edition through parseMongolianEdition. chapterJson renders one parsed chapter,
 * checkAndCount validates books against the canon and counts them, and indexJson joins the
 * edition's statements, the canon's book list and those counts. writeMongolian runs the whole path
 * into a directory, and its test checks which existing files it removes and which it keeps.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include "bible_assets/io.h"
#include "bible_assets/mongolian.h"
#include "bible_assets/text.h"
#include "bible_assets/usfm.h"
#include "support/test_support.h"

using namespace velorin::assets;
using Json = nlohmann::ordered_json;

namespace {

// The converters take std::string paths, and the path becomes the source name in their error
// messages.
std::string fixture(const char* name) { return velorin::test::fixturePath(name).toStdString(); }

UsfmBook fixtureBook() {
    const auto path = fixture("tools/mn/43-JHN.usfm");
    return parseUsfm(readFile(path), path);
}

MongolianEdition fixtureEdition() {
    const auto path = fixture("tools/mn/translation.json");
    return parseMongolianEdition(readFile(path), path);
}

}  // namespace

// The whole chapter is compared as one JSON document, so any missing or extra key fails. Notes
// become segments of their own with empty text, the bridge keeps "1-2" as a string label, and each
// note's caller is kept as written.
TEST(MongolianConverter, ChapterKeepsHeadingsNotesBridgesAndIntroductions) {
    const auto book = fixtureBook();
    ASSERT_EQ(book.chapters.size(), 1u);
    const auto chapter = chapterJson(book.chapters[0]);

    const auto expected = Json::parse(R"json({
      "number": 3,
      "introduction": "Бүлгийн товч.",
      "verses": [
        {"number": "1-2",
         "headings": [{"type": "s", "text": "Есүс ба Никодем", "note": "Гарчгийн тайлбар."},
                      {"type": "r", "text": "(Иоган 7:50)"}],
         "segments": [
           {"type": "text", "text": "Никодем гэдэг хүн"},
           {"type": "footnote", "text": "", "footnote": {"caller": "a", "text": "Эхний тайлбар."}},
           {"type": "text", "text": " шөнө ирэв."},
           {"type": "crossRef", "text": "", "crossRef": {"caller": "", "reference": "Иоган 7:50; 19:39"}}]},
        {"number": "3",
         "segments": [
           {"type": "text", "text": "Есүс~Христ хариулав."},
           {"type": "footnote", "text": "", "footnote": {"caller": "*", "text": "Одтой тайлбар."}},
           {"type": "text", "text": " Хоёр дахь мөр"},
           {"type": "footnote", "text": "", "footnote": {"caller": "b", "text": "Хоёр дахь тайлбар."}}]}
      ]})json");
    // On failure, dump(1) prints the converted chapter indented, so the differing part can be
    // found.
    EXPECT_EQ(chapter, expected) << chapter.dump(1);
    EXPECT_EQ(book.introduction, "Танилцуулга\nНомын танилцуулга энд.");
    // One heading in the fixture never reaches a verse and is counted in droppedHeadings rather
    // than vanishing without trace.
    EXPECT_EQ(book.droppedHeadings, 1);
}

// Verses are counted by range but markers one per \v. Here "1-2" and "3" are 2 markers giving 3
// verses.
TEST(MongolianConverter, IndexListsAllBooksWithStatsOfWhatWasConverted) {
    const std::vector<UsfmBook> books{fixtureBook()};
    const auto stats = checkAndCount(books);
    EXPECT_EQ(stats.verseCount, 3);  // the bridge 1-2 holds two verses
    EXPECT_EQ(stats.verseMarkerCount, 2);
    EXPECT_EQ(stats.bookCount, 1);
    EXPECT_EQ(stats.chapterCount, 1);
    EXPECT_EQ(stats.footnoteCount, 4);  // three in verses, one as the heading's note
    EXPECT_EQ(stats.crossRefCount, 1);

    // The index lists all 66 canonical books although only John was converted. Entry 1 is Exodus
    // with order 2 and a chapterCount of 40, taken from the canon since Exodus is not among the
    // books. Entry 42 is John, which carries the parsed introduction.
    const auto index = indexJson(fixtureEdition(), books, stats);
    EXPECT_EQ(index["nameLocal"], "Туршилтын эх");
    EXPECT_EQ(index["license"], Json::parse(R"({"type": "Test", "note": "For tests.", "validFrom": "2015",
                                                "validTo": "", "publisherUrl": "https://example.org/"})"));
    ASSERT_EQ(index["books"].size(), 66u);
    EXPECT_EQ(index["books"][1], Json::parse(R"({"code": "EXO", "id": "exo", "order": 2,
        "shortName": "Чөлөөлөгдсөн\u00a0нь", "longName": "Мосегийн хоёрдугаар ном «Чөлөөлөгдсөн\u00a0нь»",
        "chapterCount": 40})"));
    EXPECT_EQ(index["books"][42]["introduction"], "Танилцуулга\nНомын танилцуулга энд.");
    // The stats object repeats the checkAndCount result unchanged.
    EXPECT_EQ(index["stats"], Json::parse(R"({"verseCount": 3, "bookCount": 1, "chapterCount": 1,
        "footnoteCount": 4, "crossRefCount": 1, "verseMarkerCount": 2})"));
}

// parseUsfm accepts every one of these sources, since it runs outside EXPECT_THROW. So these rules
// live only in checkAndCount: known book codes, chapters within the book's canonical count, and no
// duplicate book or chapter across all the sources given.
TEST(MongolianConverter, RejectsBooksOutsideTheCanon) {
    struct Case {
        const char* name;
        std::vector<const char*> sources;
    };
    const Case cases[] = {
        {"unknown book", {"\\id TOB\n\\c 1\n\\v 1 a\n"}},
        {"chapter past the book's end", {"\\id JUD\n\\c 2\n\\v 1 a\n"}},
        {"book twice", {"\\id JUD\n\\c 1\n\\v 1 a\n", "\\id JUD\n\\c 1\n\\v 2 b\n"}},
        {"chapter twice", {"\\id JUD\n\\c 1\n\\v 1 a\n\\c 1\n\\v 2 b\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UsfmBook> books;
        for (const auto* source : c.sources) books.push_back(parseUsfm(source, "case.usfm"));
        EXPECT_THROW(checkAndCount(books), ConversionError);
    }
}

// In order, the edition texts are rejected for being a top-level array, lacking nameLocal, having
// a license without validTo, having a license field holding a number, having a license given as a
// plain string, and not parsing as JSON.
TEST(MongolianConverter, EditionFileMustCarryTheIndexStatements) {
    const char* broken[] = {
        "[]",
        R"({"version": "v", "name": "n", "copyright": "c", "license": {"type": "t", "note": "n", "validFrom": "", "validTo": ""}})",
        R"({"version": "v", "name": "n", "nameLocal": "l", "copyright": "c", "license": {"type": "t", "note": "n", "validFrom": ""}})",
        R"({"version": "v", "name": "n", "nameLocal": "l", "copyright": "c", "license": {"type": "t", "note": "n", "validFrom": "", "validTo": "", "url": 3}})",
        R"({"version": "v", "name": "n", "nameLocal": "l", "copyright": "c", "license": "Public Domain"})",
        "{",
    };
    for (const auto* json : broken) {
        SCOPED_TRACE(json);
        EXPECT_THROW(parseMongolianEdition(json, "translation.json"), ConversionError);
    }
}

// A chapter file already sitting under a book folder is deleted even though this run converts no
// such book. A folder the converter never writes, here bsb with its catalog entry, is left
// untouched.
TEST(MongolianConverter, WritingReplacesChaptersOfAnEarlierSource) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::filesystem::path bible = temp.path().toStdString();
    writeFileAtomic(bible / "rev" / "5.json", "{}");             // left by another source folder
    writeFileAtomic(bible / "bsb" / "catalog_entry.json", "{}");  // not the Mongolian converter's

    // The fixture holds only John 3, so jhn/3.json and an index with one chapter are the outputs
    // checked below.
    writeMongolian({fixtureBook()}, fixtureEdition(), bible);

    EXPECT_FALSE(std::filesystem::exists(bible / "rev" / "5.json"));
    EXPECT_TRUE(std::filesystem::exists(bible / "bsb" / "catalog_entry.json"));
    const auto chapter = Json::parse(readFile(bible / "jhn" / "3.json"));
    EXPECT_EQ(chapter["number"], 3);
    const auto index = Json::parse(readFile(bible / "index.json"));
    EXPECT_EQ(index["stats"]["chapterCount"], 1);
}
