// The generated assets of the build, read the way the app reads them.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "services/bible_assets.h"
#include "services/bible_service.h"
#include "services/parallel_chapter_loader.h"
#include "services/english_stream.h"
#include "services/plain_chapters.h"
#include "unit/services/bible_fixture.h"

using namespace velorin;
using velorin::test::await;

namespace {

// Runs against the build's generated assets instead of the fixture Bible, and skips every test
// when their index file is absent.
class GeneratedAssetsTest : public test::BibleFixture {
protected:
    void SetUp() override {
        // The base SetUp is not called, so the fixture root is never installed; useAssetRoot sets
        // up the registry directly.
        if (!QFileInfo::exists(test::assetRoot() + "/assets/bible/index.json")) GTEST_SKIP() << "no generated assets";
        useAssetRoot(test::assetRoot());
    }
};

TEST_F(GeneratedAssetsTest, EveryTranslationHasTheWholeCanon) {
    BibleService service;
    for (const char* id : {"qtz", "bsb", "web", "kjv"}) {
        SCOPED_TRACE(id);
        await(service.useTranslation(id));
        ASSERT_EQ(service.translationId(), id);
        const auto index = service.index();
        // Every translation lists 66 books, which the service splits into 39 and 27.
        ASSERT_EQ(index->books.size(), 66);
        EXPECT_EQ(service.oldTestamentBooks().size(), 39);
        EXPECT_EQ(service.newTestamentBooks().size(), 27);
        for (qsizetype i = 0; i < index->books.size(); ++i) {
            const BookMeta& book = index->books[i];
            // Books come in canonical order: order is the one-based position, the code matches the
            // USFM list at the same index, and the id is its lower-case form.
            EXPECT_EQ(book.order, i + 1);
            EXPECT_EQ(book.code, usfmBookCodes()[i]);
            EXPECT_EQ(book.id, book.code.toLower());
            EXPECT_FALSE(book.shortName.isEmpty());
            EXPECT_GT(book.chapterCount, 0) << book.id.toStdString();
        }
        // The chapter total and the upper-case version are checked only for the ids other than
        // qtz.
        if (QString(id) != "qtz") {
            EXPECT_EQ(index->stats.chapterCount, 1189);
            EXPECT_EQ(index->version, QString(id).toUpper());
        }
    }
}

TEST_F(GeneratedAssetsTest, John316InEveryEnglishTranslation) {
    BibleService service;
    for (const char* id : {"bsb", "web", "kjv"}) {
        SCOPED_TRACE(id);
        await(service.useTranslation(id));
        const auto chapter = await(service.loadChapter("jhn", 3));
        // Verse numbers are strings, so the search compares against 16 as text.
        const auto verse = std::find_if(chapter->verses.begin(), chapter->verses.end(),
                                        [](const Verse& v) { return v.number == "16"; });
        ASSERT_NE(verse, chapter->verses.end());
        EXPECT_TRUE(verse->plainText().contains("God so loved the world")) << verse->plainText().toStdString();
        EXPECT_EQ(service.formatReference("jhn", 3, "16"), "John 3:16");

        // The parallel loader reads the same chapter with nullopt as its first argument. Verse 16
        // is entry index 15, and its text must equal the service's.
        const auto parallel = await(ParallelChapterLoader::load(std::nullopt, "jhn", 3, id));
        ASSERT_GE(parallel->verses.size(), 16);
        EXPECT_EQ(parallel->verses[15].number, "16");
        EXPECT_EQ(parallel->verses[15].plainText(), verse->plainText());
    }
}

// The compact form the parallel columns read, packed from the decoded bundle or straight from its
// stored bytes, and a chapter read from those bytes hold every chapter as the bundle gives it.
TEST_F(GeneratedAssetsTest, CompactEnglishTextsMatchTheirBundles) {
    BibleService service;
    for (const char* id : {"bsb", "web", "kjv"}) {
        SCOPED_TRACE(id);
        await(service.useTranslation(id));
        const QString path = englishBundlePath(id);
        // Both the raw gzip bytes and the decoded bundle are kept, so the compact form can be
        // built from each and the two builders compared.
        const QByteArray stored = assets->load(path);
        const auto bundle = readGzJsonAsset(*assets, path);
        const auto packed = PlainChapters::fromBundle(*bundle);
        const auto packedFromStored = PlainChapters::fromStoredBundle(stored, path);
        // The compact form stays under 3 MiB, and both builders produce the same size.
        EXPECT_LT(packed->packedSize(), 3 * 1024 * 1024);
        EXPECT_EQ(packedFromStored->packedSize(), packed->packedSize());
        int verses = 0;
        for (const BookMeta& book : service.index()->books) {
            for (int n = 1; n <= book.chapterCount + 1; ++n) {  // one past the end: no verses
                const Chapter expected = buildEnglishChapter(*bundle, book.code, n, EnglishChapterForm::Plain);
                std::vector<Chapter> read{packed->chapter(book.code, n), packedFromStored->chapter(book.code, n)};
                // Streaming every chapter would inflate the bundle a thousand times: the first and
                // the last of each book.
                if (n == 1 || n == book.chapterCount) read.push_back(english_stream::plainChapter(stored, book.code, n, path));
                for (const Chapter& actual : read) {
                    ASSERT_EQ(actual.verses.size(), expected.verses.size()) << book.code.toStdString() << " " << n;
                    for (qsizetype v = 0; v < expected.verses.size(); ++v) {
                        EXPECT_EQ(actual.verses[v].number, expected.verses[v].number);
                        EXPECT_EQ(actual.verses[v].plainText(), expected.verses[v].plainText());
                    }
                }
                // Only the first reader's verses are added, so each verse is counted once per
                // translation; a total above 30000 shows the whole canon was walked.
                verses += int(read.front().verses.size());
            }
        }
        EXPECT_GT(verses, 30000);
    }
}

}  // namespace
