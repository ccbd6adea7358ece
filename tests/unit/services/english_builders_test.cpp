#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/file_asset_bundle.h"
#include "services/bible_assets.h"
#include "support/test_support.h"

using namespace velorin;
using nlohmann::ordered_json;

namespace {

struct English {
    std::shared_ptr<const JsonDocument> bundle;
    std::shared_ptr<const JsonDocument> catalog;
};

English fixture(const QString& id) {
    const platform::FileAssetBundle assets(test::fixturePath("bible"));
    return {readGzJsonAsset(assets, englishBundlePath(id)), readJsonAsset(assets, englishCatalogPath(id))};
}

std::shared_ptr<const JsonDocument> parse(const ordered_json& json) {
    return JsonDocument::parse(QByteArray::fromStdString(json.dump()), "test");
}

QStringList numbers(const Chapter& chapter) {
    QStringList list;
    for (const Verse& verse : chapter.verses) list << verse.number;
    return list;
}

QStringList headings(const Verse& verse) {
    QStringList list;
    for (const VerseHeading& heading : verse.headings) {
        EXPECT_EQ(heading.type, "s");
        EXPECT_FALSE(heading.note);
        list << heading.text;
    }
    return list;
}

TEST(EnglishIndex, BuildsAll66BooksFromBundleAndCatalog) {
    const English bsb = fixture("bsb");
    const BibleIndex index = buildEnglishIndex(*bsb.bundle, *bsb.catalog, "bsb");

    ASSERT_EQ(index.books.size(), 66);
    EXPECT_EQ(std::count_if(index.books.begin(), index.books.end(), isOldTestament), 39);
    EXPECT_EQ(std::count_if(index.books.begin(), index.books.end(), isNewTestament), 27);
    const BookMeta& psa = index.books[18];
    EXPECT_EQ(psa.code, "PSA");
    EXPECT_EQ(psa.id, "psa");
    EXPECT_EQ(psa.order, 19);
    EXPECT_EQ(psa.shortName, "Psalm");  // first and last of the catalog's names
    EXPECT_EQ(psa.longName, "The Book of Psalms");
    EXPECT_EQ(psa.chapterCount, 1);
    EXPECT_EQ(index.books[0].chapterCount, 2);
    // A book the catalog does not name goes by its code; one without chapters has none.
    const BookMeta& exo = index.books[1];
    EXPECT_EQ(exo.shortName, "EXO");
    EXPECT_EQ(exo.longName, "EXO");
    EXPECT_EQ(exo.chapterCount, 0);
    EXPECT_EQ(index.books[65].id, "rev");
    EXPECT_EQ(index.books[8].code, "1SA");

    EXPECT_EQ(index.version, "BSB");
    EXPECT_EQ(index.name, "Fixture Standard Bible");
    EXPECT_EQ(index.copyright, "Fixture copyright");
    EXPECT_EQ(index.license.type, "CC0 1.0");
    EXPECT_EQ(index.license.note, "Public domain. The text is stored as published and is not edited.");
    EXPECT_EQ(index.license.url, "https://example.org/cc0");
    EXPECT_EQ(index.license.publisherUrl, "https://example.org/bsb");
    EXPECT_EQ(index.license.validFrom, "");
    EXPECT_EQ(index.license.validTo, "");
    // Every chapter key counts, XXX_1 too; empty verse texts do not.
    EXPECT_EQ(index.stats.bookCount, 66);
    EXPECT_EQ(index.stats.chapterCount, 5);
    EXPECT_EQ(index.stats.verseCount, 8);
    EXPECT_EQ(index.stats.footnoteCount, 0);
}

TEST(EnglishIndex, DefaultsWhenOptionalKeysAreMissing) {
    const English kjv = fixture("kjv");
    const BibleIndex kjvIndex = buildEnglishIndex(*kjv.bundle, *kjv.catalog, "kjv");
    EXPECT_EQ(kjvIndex.version, "KJV");
    EXPECT_EQ(kjvIndex.license.type, "Public Domain");  // null counts as absent
    EXPECT_EQ(kjvIndex.license.note, "In the United Kingdom the King James Version text is under Crown copyright, "
                                     "protected by royal letters patent (Crown patent).");
    EXPECT_EQ(kjvIndex.license.url, "");
    EXPECT_EQ(kjvIndex.license.publisherUrl, "");

    // web's catalog has no short title: the id in capitals; a one-name array is both names.
    const platform::FileAssetBundle assets(test::fixturePath("bible"));
    const auto webBundle = readGzJsonAsset(assets, englishBundlePath("web"));
    const BibleIndex webIndex = buildEnglishIndex(*webBundle, *readJsonAsset(assets, englishCatalogPath("web")), "web");
    EXPECT_EQ(webIndex.version, "WEB");
    EXPECT_EQ(webIndex.books[42].shortName, "John");
    EXPECT_EQ(webIndex.books[42].longName, "John");
}

TEST(EnglishChapter, SortsVersesAndAppliesBridgesAndHeadings) {
    const English bsb = fixture("bsb");
    const Chapter chapter = buildEnglishChapter(*bsb.bundle, "GEN", 1);
    EXPECT_EQ(chapter.number, 1);
    // Keys "10", "2", "1" in integer order; the empty verse 3 leaves no verse; "2" shows its bridge.
    EXPECT_EQ(numbers(chapter), (QStringList{"1", "2-3", "10"}));
    // Texts stay as stored: no display form for English.
    EXPECT_EQ(chapter.verses[2].plainText(), "Ten~words.");
    ASSERT_EQ(chapter.verses[2].segments.size(), 1);
    EXPECT_EQ(chapter.verses[2].segments[0].type, "text");
    // In array order; [5], [], a loose text and a verse number given as text give no heading;
    // a heading text that is not text shows as such.
    EXPECT_EQ(headings(chapter.verses[0]), (QStringList{"The Creation", "Second heading"}));
    EXPECT_EQ(headings(chapter.verses[1]), (QStringList{"7"}));
    EXPECT_EQ(headings(chapter.verses[2]), (QStringList{"Tenth~day"}));

    // The parallel columns' form: keys as numbers, no headings.
    const Chapter plain = buildEnglishChapter(*bsb.bundle, "GEN", 1, EnglishChapterForm::Plain);
    EXPECT_EQ(numbers(plain), (QStringList{"1", "2", "10"}));
    for (const Verse& verse : plain.verses) EXPECT_TRUE(verse.headings.isEmpty());

    EXPECT_TRUE(buildEnglishChapter(*bsb.bundle, "EXO", 1).verses.isEmpty());
    EXPECT_TRUE(buildEnglishChapter(*bsb.bundle, "GEN", 3).verses.isEmpty());
}

TEST(EnglishBuilders, FailOnMalformedBundles) {
    const ordered_json bundle = ordered_json::parse(R"({
        "title": "t", "copyright": "c",
        "chapters": {"GEN_1": {"1": "a", "2": "b"}},
        "headings": {"GEN_1": [[1, "h"]]}, "bridges": {"GEN_1": {"1": "1-2"}}})");
    const ordered_json catalog = ordered_json::parse(R"({"books": {"GEN": ["Gen", "Genesis"]}})");
    ASSERT_NO_THROW(buildEnglishIndex(*parse(bundle), *parse(catalog), "bsb"));
    ASSERT_NO_THROW(buildEnglishChapter(*parse(bundle), "GEN", 1));

    struct Case {
        const char* name;
        const char* bundlePatch;
        const char* catalogPatch;
        bool index;  // which builder must fail
    };
    const Case cases[] = {
        {"chapter key without underscore", R"([{"op":"add","path":"/chapters/GEN1","value":{}}])", "[]", true},
        {"verse text a number", R"([{"op":"replace","path":"/chapters/GEN_1/2","value":2}])", "[]", true},
        {"chapter not an object", R"([{"op":"add","path":"/chapters/EXO_1","value":[]}])", "[]", true},
        {"no chapters", R"([{"op":"remove","path":"/chapters"}])", "[]", true},
        {"no title", R"([{"op":"remove","path":"/title"}])", "[]", true},
        {"copyright a number", R"([{"op":"replace","path":"/copyright","value":1}])", "[]", true},
        {"licence a number", R"([{"op":"add","path":"/license","value":1}])", "[]", true},
        {"catalog without books", "[]", R"([{"op":"remove","path":"/books"}])", true},
        {"catalog names empty", "[]", R"([{"op":"replace","path":"/books/GEN","value":[]}])", true},
        {"catalog name a number", "[]", R"([{"op":"replace","path":"/books/GEN","value":["Gen", 1]}])", true},
        {"catalog names a text", "[]", R"([{"op":"replace","path":"/books/GEN","value":"Gen"}])", true},
        {"short title a number", "[]", R"([{"op":"add","path":"/shortTitle","value":1}])", true},
        {"verse key not a number", R"([{"op":"add","path":"/chapters/GEN_1/x","value":"c"}])", "[]", false},
        {"verse key 1.5", R"([{"op":"add","path":"/chapters/GEN_1/1.5","value":"c"}])", "[]", false},
        {"verse text a number", R"([{"op":"replace","path":"/chapters/GEN_1/2","value":2}])", "[]", false},
        {"chapter not an object", R"([{"op":"replace","path":"/chapters/GEN_1","value":"a"}])", "[]", false},
        {"headings not an object", R"([{"op":"replace","path":"/headings","value":[]}])", "[]", false},
        {"chapter headings not an array", R"([{"op":"replace","path":"/headings/GEN_1","value":{}}])", "[]", false},
        {"bridge label a number", R"([{"op":"replace","path":"/bridges/GEN_1/1","value":12}])", "[]", false},
    };
    for (const Case& c : cases) {
        const auto brokenBundle = parse(bundle.patch(ordered_json::parse(c.bundlePatch)));
        const auto brokenCatalog = parse(catalog.patch(ordered_json::parse(c.catalogPatch)));
        if (c.index) {
            EXPECT_THROW(buildEnglishIndex(*brokenBundle, *brokenCatalog, "bsb"), BibleFormatError) << c.name;
        } else {
            EXPECT_THROW(buildEnglishChapter(*brokenBundle, "GEN", 1), BibleFormatError) << c.name;
        }
    }
}

}  // namespace
