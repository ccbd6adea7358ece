// Checks the Bible assets the build generated from the real sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "bible_assets/books.h"
#include "bible_assets/io.h"
#include "bible_assets/usfm.h"
#include "support/test_support.h"

using namespace velorin::assets;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Generated assets live under assets/bible below the test asset root. Each English translation has
// a folder named by its id, holding a gzip-compressed JSON bundle and a catalog entry.
fs::path bibleDir() { return fs::path(velorin::test::assetRoot().toStdString()) / "assets" / "bible"; }

const Json& bundle(const std::string& id) {
    static std::map<std::string, Json> cache;  // each bundle is decoded once for all tests
    auto found = cache.find(id);
    if (found == cache.end()) {
        // Each bundle is read, gunzipped and parsed once per id; a parse failure throws out of the
        // first test that asks for it.
        found = cache.emplace(id, Json::parse(gunzip(readFile(bibleDir() / id / (id + ".json.gz"))))).first;
    }
    // The returned reference stays valid because std::map never moves stored elements when others
    // are inserted.
    return found->second;
}

// Expected facts for one English translation: its id, the catalog's shortTitle, and its totals of
// non-empty verses and of headings.
struct English {
    const char* id;
    const char* shortTitle;
    int verses;
    int headings;
};

// Lets GoogleTest print a parameter by its id in failure messages.
void PrintTo(const English& english, std::ostream* out) { *out << english.id; }

class GeneratedEnglishBundle : public testing::TestWithParam<English> {};

}  // namespace

TEST_P(GeneratedEnglishBundle, HoldsTheWholeCanon) {
    const auto& p = GetParam();
    const auto& b = bundle(p.id);
    std::set<std::string> codes;
    int chapters = 0;
    int verses = 0;
    // Chapter keys look like JHN_3. The book code is everything before the last underscore, and
    // each code must name a canon book.
    for (const auto& [key, chapter] : b.at("chapters").items()) {
        const auto code = key.substr(0, key.rfind('_'));
        ASSERT_NE(bookByCode(code), nullptr) << key;
        codes.insert(code);
        ++chapters;
        for (const auto& [number, text] : chapter.items()) {
            const auto& s = text.get_ref<const std::string&>();
            // Empty verse strings are skipped, so the verse totals count only verses with text.
            if (s.empty()) continue;
            ++verses;
            // Nothing of the sources' markup or layout may reach the reader.
            if (s.find_first_of("<>\\\t\n") != std::string::npos || s.find("\xC2\xB6") != std::string::npos ||
                s.find("  ") != std::string::npos || s.front() == ' ' || s.back() == ' ') {
                // Text failing any check (angle brackets, backslash, tab, newline, the escaped
                // byte pair, doubled or edge spaces) is reported with its chapter and verse, and
                // the loop goes on.
                ADD_FAILURE() << key << ":" << number << " " << s;
            }
        }
    }
    // 66 books and 1189 chapters make up the whole canon, so any missing or extra chapter key
    // fails here.
    EXPECT_EQ(codes.size(), 66u);
    EXPECT_EQ(chapters, 1189);
    EXPECT_EQ(verses, p.verses);

    int headings = 0;
    // Headings map a chapter key to a list, and the total counts list entries over all chapters.
    for (const auto& [key, list] : b.at("headings").items()) headings += static_cast<int>(list.size());
    EXPECT_EQ(headings, p.headings);

    EXPECT_NE(b.at("chapters").at("JHN_3").at("16").get<std::string>().find("God so loved the world"), std::string::npos);

    // The catalog entry must carry the translation's short title and list all 66 books.
    const auto catalog = Json::parse(readFile(bibleDir() / p.id / "catalog_entry.json"));
    EXPECT_EQ(catalog.at("shortTitle"), p.shortTitle);
    EXPECT_EQ(catalog.at("books").size(), 66u);
}

// The last argument names each instance by the translation id, e.g. HoldsTheWholeCanon/kjv.
INSTANTIATE_TEST_SUITE_P(Translations, GeneratedEnglishBundle,
                         testing::Values(English{"kjv", "KJV", 31102, 138}, English{"web", "WEB", 31095, 171},
                                         English{"bsb", "BSB", 31086, 3238}),
                         [](const auto& info) { return std::string(info.param.id); });

// Verses where a clean-up rule or an upstream defect shows.
TEST(GeneratedEnglishText, VersesWhereTheSourcesNeededCare) {
    // A case gives a translation, chapter key, verse number as text and the exact verse string
    // expected.
    struct Case {
        const char* id;
        const char* chapter;
        const char* verse;
        const char* text;
    };
    const Case cases[] = {
        {"kjv", "GEN_1", "6", "And God said, Let there be a firmament in the midst of the waters, and let it divide the waters from the waters."},
        {"kjv", "EXO_17", "16", "For he said, Because the LORD hath sworn that the LORD will have war with Amalek from generation to generation."},
        {"kjv", "ROM_16", "27", "To God only wise, be glory through Jesus Christ for ever. Amen."},
        {"web", "GEN_1", "1", "In the beginning, God created the heavens and the earth."},
        {"web", "REV_22", "21", "The grace of the Lord Jesus Christ be with all the saints. Amen."},
        {"bsb", "PSA_1", "1", "Blessed is the man who does not walk in the counsel of the wicked, or set foot on the path of sinners, or sit in the seat of mockers."},
        {"bsb", "EPH_3", "14", "... for this reason I bow my knees before the Father,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.chapter + ":" + c.verse);
        // Exact equality shows the clean-up left each sentence whole, with no stray markup or
        // spacing.
        EXPECT_EQ(bundle(c.id).at("chapters").at(c.chapter).at(c.verse), c.text);
    }
    // Each heading is a pair of a verse number and the heading text. PSA_42 holds two headings at
    // verse 1, kept in order.
    EXPECT_EQ(bundle("kjv").at("headings").at("PSA_119").at(0), Json::array({1, "\xD7\x90 ALEPH."}));
    EXPECT_EQ(bundle("web").at("headings").at("PSA_42"),
              Json::parse(R"([[1, "BOOK 2"], [1, "For the Chief Musician. A contemplation by the sons of Korah."]])"));
}

// Reads the index, checks its books against the canon table in order, and checks its stats against
// the chapter files actually on disk.
TEST(GeneratedMongolianText, IndexListsTheCanonAndCountsTheChapterFiles) {
    const auto index = Json::parse(readFile(bibleDir() / "index.json"));
    for (const char* key : {"name", "copyright"}) {
        EXPECT_NE(index.at(key).get<std::string>().find("not the licensed translation"), std::string::npos) << key;
    }
    const auto& books = index.at("books");
    ASSERT_EQ(books.size(), 66u);
    int chapterTotal = 0;
    for (std::size_t i = 0; i < books.size(); ++i) {
        // Books must appear in canon order, matching canonBooks entry by entry in code, id, order
        // and short name.
        const auto& info = canonBooks()[i];
        EXPECT_EQ(books[i].at("code"), std::string(info.code));
        EXPECT_EQ(books[i].at("id"), std::string(info.id));
        EXPECT_EQ(books[i].at("order"), info.order);
        EXPECT_EQ(books[i].at("shortName"), std::string(info.mongolianShort));
        chapterTotal += books[i].at("chapterCount").get<int>();
    }
    EXPECT_EQ(chapterTotal, 1189);
    // Index 18 is the 19th book, Psalms, with 150 chapters.
    EXPECT_EQ(books[18].at("chapterCount"), 150);
    for (int i : {1, 45, 46}) {  // exo, 1co, 2co: the blank must not break
        // These three short names must contain the escaped two-byte sequence searched for.
        EXPECT_NE(books[i].at("shortName").get<std::string>().find("\xC2\xA0"), std::string::npos) << books[i];
    }

    // The stats describe the chapter files that exist.
    int chapters = 0, verses = 0, footnotes = 0, crossRefs = 0;
    std::set<std::string> withText;
    for (const auto& book : books) {
        const auto folder = bibleDir() / book.at("id").get<std::string>();
        // Books without a folder have no chapter files, so they add nothing to the stats.
        if (!fs::exists(folder)) continue;
        for (const auto& file : fs::directory_iterator(folder)) {
            // Each file's stem is its chapter number, so 3.json is chapter 3; a name that is not
            // numeric makes stoi throw.
            const int number = std::stoi(file.path().stem().string());
            EXPECT_GE(number, 1);
            EXPECT_LE(number, book.at("chapterCount").get<int>());
            const auto chapter = Json::parse(readFile(file.path()));
            EXPECT_EQ(chapter.at("number"), number);
            ++chapters;
            withText.insert(book.at("id"));
            for (const auto& verse : chapter.at("verses")) {
                const auto range = verseRange(verse.at("number").get<std::string>());
                ASSERT_TRUE(range) << verse;
                // A verse number may cover a range, so a verse spanning first to last adds last -
                // first + 1 to the count.
                verses += range->last - range->first + 1;
                for (const auto& segment : verse.at("segments")) {
                    // Footnotes are counted from segments with a footnote key and from headings
                    // with a note key. Cross references come from segments with a crossRef key.
                    footnotes += segment.contains("footnote");
                    crossRefs += segment.contains("crossRef");
                }
                for (const auto& heading : verse.value("headings", Json::array())) footnotes += heading.contains("note");
            }
        }
    }
    const auto& stats = index.at("stats");
    EXPECT_EQ(stats.at("chapterCount"), chapters);
    // bookCount counts books with at least one chapter file, not the 66 listed in the index.
    EXPECT_EQ(stats.at("bookCount"), withText.size());
    EXPECT_EQ(stats.at("verseCount"), verses);
    EXPECT_EQ(stats.at("footnoteCount"), footnotes);
    EXPECT_EQ(stats.at("crossRefCount"), crossRefs);
    // Requiring this file stops the stats check from passing when no chapter files exist.
    EXPECT_TRUE(fs::exists(bibleDir() / "jhn" / "3.json"));
}
