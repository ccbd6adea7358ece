#include <gtest/gtest.h>

#include "services/bible_service.h"
#include "services/parallel_chapter_loader.h"
#include "unit/services/bible_fixture.h"

using namespace velorin;
using velorin::test::await;

namespace {

using ParallelChapterLoaderTest = test::BibleFixture;

QStringList numbers(const Chapter& chapter) {
    QStringList list;
    for (const Verse& verse : chapter.verses) list << verse.number;
    return list;
}

TEST_F(ParallelChapterLoaderTest, TranslationsWithoutTextGiveNothingAndReadNothing) {
    for (const char* id : {"krv", "", "BSB", "qtz:"}) {
        EXPECT_EQ(await(ParallelChapterLoader::load(std::nullopt, "gen", 1, QString::fromUtf8(id))), nullptr) << id;
    }
    EXPECT_EQ(assets->totalReads(), 0);
}

TEST_F(ParallelChapterLoaderTest, MongolianChaptersAreReadOnEveryCall) {
    const auto chapter = await(ParallelChapterLoader::load(std::nullopt, "gen", 1, "qtz"));
    EXPECT_EQ(chapter->verses[0].plainText(), QString("Эхэнд") + QChar(0x00A0) + "Бурхан тэнгэрийг");
    await(ParallelChapterLoader::load(std::nullopt, "gen", 1, "qtz"));
    EXPECT_EQ(assets->reads("assets/bible/gen/1.json"), 2);
}

TEST_F(ParallelChapterLoaderTest, EnglishChaptersHaveNoBridgesOrHeadings) {
    BibleService service;
    await(service.useTranslation("bsb"));
    const auto main = await(service.loadChapter("gen", 1));
    const auto parallel = await(ParallelChapterLoader::load("GEN", "gen", 1, "bsb"));
    EXPECT_EQ(numbers(*main), (QStringList{"1", "2-3", "10"}));
    EXPECT_EQ(numbers(*parallel), (QStringList{"1", "2", "10"}));
    EXPECT_EQ(main->verses[0].headings.size(), 2);
    for (const Verse& verse : parallel->verses) EXPECT_TRUE(verse.headings.isEmpty());
    EXPECT_EQ(parallel->verses[2].plainText(), "Ten~words.");

    // No code: the upper-case id; a given code wins over the id.
    EXPECT_EQ(numbers(*await(ParallelChapterLoader::load(std::nullopt, "gen", 1, "bsb"))), numbers(*parallel));
    EXPECT_EQ(await(ParallelChapterLoader::load("PSA", "gen", 23, "bsb"))->verses.size(), 2);
    EXPECT_TRUE(await(ParallelChapterLoader::load(std::nullopt, "exo", 1, "bsb"))->verses.isEmpty());
}

// A failed read is tried again; once packed, the text is kept and the bundle not read again.
TEST_F(ParallelChapterLoaderTest, BundleIsKeptOnceLoadedAndRetriedAfterAFailure) {
    const QString bundle = QStringLiteral("assets/bible/kjv/kjv.json.gz");
    assets->hide(bundle);
    EXPECT_THROW(await(ParallelChapterLoader::load(std::nullopt, "jhn", 3, "kjv")), platform::AssetError);
    EXPECT_FALSE(ParallelChapterLoader::isPacked("kjv"));
    assets->show(bundle);
    EXPECT_EQ(await(ParallelChapterLoader::load(std::nullopt, "jhn", 3, "kjv"))->verses[0].plainText(),
              "For God so loved the world (kjv).");
    for (int i = 0; i < 6000 && !ParallelChapterLoader::isPacked("kjv"); ++i) test::spin(5);
    EXPECT_EQ(assets->reads(bundle), 3);  // the failed read, the chapter, the packing
    EXPECT_EQ(await(ParallelChapterLoader::load(std::nullopt, "jhn", 3, "kjv"))->verses[0].plainText(),
              "For God so loved the world (kjv).");
    EXPECT_EQ(assets->reads(bundle), 3);
}

// Once its compact form is built the chapters come from it: the same as those read from the
// bundle before, and the bundle is not read again.
TEST_F(ParallelChapterLoaderTest, CompactFormGivesTheSameChaptersAndReplacesTheBundle) {
    struct Case {
        std::optional<QString> code;
        const char* bookId;
        int chapter;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "gen", 1},  // keys sorted as numbers, empty texts left out
        {"PSA", "gen", 23},        // the given code wins
        {std::nullopt, "jhn", 3},
        {std::nullopt, "exo", 1},  // absent: no verses
        {std::nullopt, "gen", 3},  // a book the bundle has, a chapter it lacks
        {"XXX", "gen", 1},         // a code outside the canon
    };
    auto loadAll = [&] {
        std::vector<std::pair<QStringList, QStringList>> shown;
        for (const Case& c : cases) {
            const auto chapter = await(ParallelChapterLoader::load(c.code, c.bookId, c.chapter, "bsb"));
            EXPECT_EQ(chapter->number, c.chapter);
            QStringList texts;
            for (const Verse& verse : chapter->verses) texts << verse.plainText();
            shown.emplace_back(numbers(*chapter), texts);
        }
        return shown;
    };
    const auto fromBundle = loadAll();
    for (int i = 0; i < 6000 && !ParallelChapterLoader::isPacked("bsb"); ++i) test::spin(5);
    ASSERT_TRUE(ParallelChapterLoader::isPacked("bsb"));
    const int readsWhenPacked = assets->reads("assets/bible/bsb/bsb.json.gz");
    EXPECT_EQ(loadAll(), fromBundle);
    EXPECT_EQ(fromBundle[0].first, (QStringList{"1", "2", "10"}));
    EXPECT_EQ(fromBundle[5].second, QStringList{"Outside the canon."});
    EXPECT_EQ(assets->reads("assets/bible/bsb/bsb.json.gz"), readsWhenPacked);
}

}  // namespace
