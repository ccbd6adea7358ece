/*
 * Drives BibleService over the fixture Bible, whose asset bundle counts reads per path and can
 * hide or hold assets. This lets the tests prove what is read, cached and dropped. The service
 * holds a translation id, the index loaded for it and a chapter cache, plus a decoded bundle and
 * catalog entry for English ids. useTranslation replaces these and emits changed once per
 * effective switch. The tests show unknown ids falling back to qtz, failed loads keeping the
 * requested id without caching, bad book ids reaching no path, a stale switch losing to a newer
 * one, and the parallel loader sharing the decoded bundle.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/bible_assets.h"
#include "services/bible_service.h"
#include "unit/services/bible_fixture.h"
#include "services/parallel_chapter_loader.h"

using namespace velorin;
using velorin::test::await;

namespace {

// Asset paths whose reads the fixture counts or hides: Genesis 1 is a per-chapter file read for
// qtz, while English ids use one bundle plus a catalog entry.
const QString kIndex = QStringLiteral("assets/bible/index.json");
const QString kGenesis1 = QStringLiteral("assets/bible/gen/1.json");
const QString kBsbBundle = QStringLiteral("assets/bible/bsb/bsb.json.gz");
const QString kBsbCatalog = QStringLiteral("assets/bible/bsb/catalog_entry.json");
const QString kKjvBundle = QStringLiteral("assets/bible/kjv/kjv.json.gz");

using BibleServiceTest = test::BibleFixture;

// A new service holds the default id but reads no asset until asked; formatReference falls back to
// the raw book id with chapter:verse.
TEST_F(BibleServiceTest, StartsInMongolianWithNothingLoaded) {
    BibleService service;
    EXPECT_EQ(service.translationId(), "qtz");
    EXPECT_FALSE(service.index());
    EXPECT_EQ(service.formatReference("psa", 23, "1"), "psa 23:1");
    EXPECT_FALSE(service.getBookById("psa"));
    EXPECT_TRUE(service.oldTestamentBooks().isEmpty());
    EXPECT_TRUE(service.newTestamentBooks().isEmpty());
    EXPECT_EQ(assets->totalReads(), 0);
}

TEST_F(BibleServiceTest, SwitchLoadsTheIndexAndNotifiesOnce) {
    BibleService service;
    QSignalSpy changed(&service, &Observable::changed);

    // Unknown ids become the Mongolian translation.
    await(service.useTranslation("krv"));
    EXPECT_EQ(service.translationId(), "qtz");
    ASSERT_TRUE(service.index());
    EXPECT_EQ(changed.count(), 1);
    // With the index loaded, psa is formatted with its book name, while rev still formats with its
    // raw id in the fixture index.
    EXPECT_EQ(service.formatReference("psa", 23, "1"), "Дуулал 23:1");
    EXPECT_EQ(service.formatReference("rev", 1, "1-2"), "rev 1:1-2");
    EXPECT_EQ(service.getBookById("jhn")->order, 43);

    // Current and loaded: nothing happens.
    await(service.useTranslation("qtz"));
    EXPECT_EQ(changed.count(), 1);
    // The index was read once, and loadIndex returns the held pointer without another read.
    EXPECT_EQ(assets->reads(kIndex), 1);
    EXPECT_EQ(await(service.loadIndex()), service.index());
    EXPECT_EQ(assets->reads(kIndex), 1);

    await(service.useTranslation("bsb"));
    EXPECT_EQ(changed.count(), 2);
    // Switching to an English id loads its bundle and catalog and builds an index with version BSB
    // and the 39/27 split.
    EXPECT_EQ(service.index()->version, "BSB");
    EXPECT_EQ(service.oldTestamentBooks().size(), 39);
    EXPECT_EQ(service.newTestamentBooks().size(), 27);
    EXPECT_EQ(service.newTestamentBooks().front().id, "mat");
    EXPECT_EQ(service.formatReference("psa", 23, "1"), "Psalm 23:1");
    EXPECT_TRUE(service.englishBundle());
    EXPECT_TRUE(service.catalog());

    // Back to Mongolian: the English data goes with the switch.
    await(service.useTranslation("qtz"));
    EXPECT_FALSE(service.englishBundle());
    EXPECT_FALSE(service.catalog());
    // The qtz index is read a second time: it was dropped at the bsb switch and is not kept per
    // translation.
    EXPECT_EQ(assets->reads(kIndex), 2);
}

TEST_F(BibleServiceTest, CurrentIdWithoutAnIndexLoadsAndNotifies) {
    BibleService service;
    QSignalSpy changed(&service, &Observable::changed);
    // An id equal to the current one still loads when no index is held, and that counts as a
    // change.
    await(service.useTranslation("qtz"));
    EXPECT_TRUE(service.index());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(BibleServiceTest, ChaptersAreCachedUntilTheNextSwitch) {
    BibleService service;
    const auto first = await(service.loadChapter("gen", 1));
    // The same pointer comes back, and the chapter file is read only once.
    EXPECT_EQ(await(service.loadChapter("gen", 1)), first);
    EXPECT_EQ(assets->reads(kGenesis1), 1);
    EXPECT_EQ(first->verses.size(), 3);

    await(service.useTranslation("bsb"));
    await(service.useTranslation("qtz"));
    const auto again = await(service.loadChapter("gen", 1));
    // A switch clears the chapter cache even on the way back to the same id, so a new object and a
    // second read result.
    EXPECT_NE(again, first);
    EXPECT_EQ(assets->reads(kGenesis1), 2);
}

TEST_F(BibleServiceTest, EnglishChaptersComeFromTheBundle) {
    BibleService service;
    await(service.useTranslation("bsb"));
    // After the switch, chapters come from the bundle already held, so the total read count does
    // not change.
    const int reads = assets->totalReads();
    const auto genesis = await(service.loadChapter("gen", 1));
    QStringList numbers;
    for (const Verse& verse : genesis->verses) numbers << verse.number;
    // Verse numbers keep ranges such as 2-3 as one string.
    EXPECT_EQ(numbers, (QStringList{"1", "2-3", "10"}));
    EXPECT_EQ(genesis->verses[0].headings.size(), 2);
    // A chapter or book absent from the bundle gives an empty chapter, not an error.
    EXPECT_TRUE(await(service.loadChapter("exo", 1))->verses.isEmpty());
    EXPECT_TRUE(await(service.loadChapter("nope", 1))->verses.isEmpty());
    EXPECT_EQ(assets->totalReads(), reads);

    // Only the uncompressed twin of the web bundle ships in the fixture.
    await(service.useTranslation("web"));
    EXPECT_EQ(await(service.loadChapter("jhn", 3))->verses[0].plainText(), "For God so loved the world (web).");
}

TEST_F(BibleServiceTest, FailedLoadsKeepTheIdAndAreTriedAgain) {
    BibleService service;
    QSignalSpy changed(&service, &Observable::changed);
    assets->hide(kKjvBundle);
    // The hidden bundle makes the switch throw, yet the id is kept and no signal is sent, so the
    // later loadIndex retries and succeeds.
    EXPECT_THROW(await(service.useTranslation("kjv")), platform::AssetError);
    EXPECT_EQ(service.translationId(), "kjv");
    EXPECT_FALSE(service.index());
    EXPECT_EQ(changed.count(), 0);
    assets->show(kKjvBundle);
    EXPECT_EQ(await(service.loadIndex())->version, "KJV");

    // A missing catalog entry leaves neither half of the English data held.
    assets->hide(kBsbCatalog);
    // Only the catalog is hidden; after the failure, neither the bundle nor the catalog is held.
    EXPECT_THROW(await(service.useTranslation("bsb")), platform::AssetError);
    EXPECT_FALSE(service.englishBundle());
    EXPECT_FALSE(service.catalog());
    assets->show(kBsbCatalog);
    await(service.useTranslation("bsb"));
    EXPECT_EQ(service.index()->version, "BSB");

    // A chapter that failed is not cached.
    await(service.useTranslation("qtz"));
    assets->hide(kGenesis1);
    // The failed read is not cached, so after show the same call reads the file again.
    EXPECT_THROW(await(service.loadChapter("gen", 1)), platform::AssetError);
    assets->show(kGenesis1);
    EXPECT_EQ(await(service.loadChapter("gen", 1))->number, 1);
}

TEST_F(BibleServiceTest, UnknownBookIdsNeverReachAPath) {
    BibleService service;
    // Ids with path parts, the upper-case code and an empty string are rejected by both the
    // service and the parallel loader, with no asset read.
    for (const char* id : {"../index", "gen/../../etc", "GEN", ""}) {
        EXPECT_THROW(await(service.loadChapter(QString::fromUtf8(id), 1)), platform::AssetError) << id;
        EXPECT_THROW(await(ParallelChapterLoader::load(std::nullopt, QString::fromUtf8(id), 1, "qtz")), platform::AssetError)
            << id;
    }
    EXPECT_EQ(assets->totalReads(), 0);
}

TEST_F(BibleServiceTest, AnOverlappedSwitchDoesNotMixTranslations) {
    BibleService service;
    QSignalSpy changed(&service, &Observable::changed);
    // The bsb load finishes only after the later switch to kjv has completed.
    assets->hold(kBsbBundle);
    auto toBsb = service.useTranslation("bsb");
    // This chapter request is issued while the bsb switch is still pending.
    auto bsbChapter = service.loadChapter("jhn", 3);
    await(service.useTranslation("kjv"));
    EXPECT_EQ(service.index()->version, "KJV");
    // Only the completed kjv switch has notified.
    EXPECT_EQ(changed.count(), 1);

    assets->release();
    // The held bsb switch completes now but does not replace the kjv state.
    await(std::move(toBsb));
    // The late request still gets the translation it asked for...
    EXPECT_EQ(await(std::move(bsbChapter))->verses[0].plainText(), "For God so loved the world (bsb).");
    // ...but nothing of it is held, and no second notification tells of a switch that lost.
    EXPECT_EQ(service.translationId(), "kjv");
    EXPECT_EQ(service.index()->version, "KJV");
    EXPECT_EQ(changed.count(), 1);
    // The held English data belongs to kjv: an index built from it with id kjv carries the
    // fixture's kjv name.
    EXPECT_EQ(buildEnglishIndex(*service.englishBundle(), *service.catalog(), "kjv").name, "Fixture King James");
    EXPECT_EQ(await(service.loadChapter("jhn", 3))->verses[0].plainText(), "For God so loved the world (kjv).");
}

TEST_F(BibleServiceTest, ServiceAndParallelLoaderShareOneDecodedBundle) {
    BibleService service;
    await(service.useTranslation("bsb"));
    // The loader reuses the service's decoded bsb bundle, so the gzip file was read only once.
    await(ParallelChapterLoader::load("GEN", "gen", 1, "bsb"));
    EXPECT_EQ(assets->reads(kBsbBundle), 1);

    // The loader keeps only its compact form once built: the service reads the bundle again
    // when it comes back after a switch, the loader never does.
    for (int i = 0; i < 6000 && !ParallelChapterLoader::isPacked("bsb"); ++i) test::spin(5);
    await(service.useTranslation("qtz"));
    await(service.useTranslation("bsb"));
    // The service's return to bsb reads the bundle a second time.
    EXPECT_EQ(assets->reads(kBsbBundle), 2);
    await(ParallelChapterLoader::load("GEN", "gen", 1, "bsb"));
    // The loader answers from its packed form, so the count stays at 2.
    EXPECT_EQ(assets->reads(kBsbBundle), 2);
}

}  // namespace
