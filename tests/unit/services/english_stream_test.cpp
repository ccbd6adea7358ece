// Chapters read from a bundle's stored bytes must be the ones the decoded bundle gives, wherever
// the inflated text happens to be cut, and a bundle that is not one must fail the read.
#include <gtest/gtest.h>

#include "services/bible_assets.h"
#include "services/english_stream.h"
#include "services/plain_chapters.h"
#include "support/test_support.h"

using namespace velorin;

namespace {

// Texts that look like structure, a key written with an escape, a repeated key, members around
// "chapters" that nest, and a book whose chapters do not stand together.
const QByteArray kBundle = R"({"title":"T \"chapters\": {\"GEN_1\":{}}","headings":{"GEN_1":[[1,"{[\"x"]]},
 "chapters" : {
  "GEN_1" : {"2":"Second \\ with \"quotes\" and } { ] [ , :","1":"First.","3":""},
  "GEN_2":{"1":"Gen 2."}, "PSA_1":{"1":"Blessed"},
  "GEN\u005f3":{"10":"Ten","9":"Nine"},
  "GEN_1":{"1":"A repeat is not read."},
  "GEN_01":{"1":"Not reachable."}, "GEN_4":{"1":"Four"}
 },
 "bridges":{"GEN_1":{"1":"1-2"}}, "tail":[{"a":[1,2,{"b":"}"}]}]})";

QStringList shown(const Chapter& chapter) {
    QStringList out;
    for (const Verse& verse : chapter.verses) out << verse.number + QLatin1Char(' ') + verse.plainText();
    return out;
}

TEST(EnglishStream, ChaptersMatchTheDecodedBundleWhereverTheTextIsCut) {
    const auto decoded = JsonDocument::parse(kBundle, "test");
    const std::pair<const char*, int> chapters[] = {{"GEN", 1}, {"GEN", 2}, {"GEN", 3}, {"GEN", 4},
                                                    {"PSA", 1}, {"GEN", 5}, {"EXO", 1}};
    // Each cut is a gzip member boundary, so the text arrives in two pieces split there.
    for (qsizetype cut = 0; cut <= kBundle.size(); ++cut) {
        const QByteArray stored = test::gzip(kBundle.left(cut)) + test::gzip(kBundle.mid(cut));
        for (const auto& [code, number] : chapters) {
            const Chapter expected = buildEnglishChapter(*decoded, code, number, EnglishChapterForm::Plain);
            const Chapter read = english_stream::plainChapter(stored, code, number, "test");
            ASSERT_EQ(shown(read), shown(expected)) << code << number << " cut at " << cut;
            ASSERT_EQ(read.number, number);
        }
    }
    // Plain JSON reads the same.
    EXPECT_EQ(shown(english_stream::plainChapter(kBundle, "GEN", 1, "test")),
              (QStringList{"1 First.", R"(2 Second \ with "quotes" and } { ] [ , :)"}));
}

TEST(EnglishStream, CompactFormFromStoredBytesMatchesTheOneFromTheDecodedBundle) {
    const auto fromBundle = PlainChapters::fromBundle(*JsonDocument::parse(kBundle, "test"));
    const auto fromStored = PlainChapters::fromStoredBundle(test::gzip(kBundle), "test");
    for (const char* code : {"GEN", "PSA", "EXO"})
        for (int number = 0; number <= 5; ++number)
            EXPECT_EQ(shown(fromStored->chapter(code, number)), shown(fromBundle->chapter(code, number)))
                << code << number;
    EXPECT_EQ(shown(fromStored->chapter("GEN", 4)), QStringList{"1 Four"});
}

TEST(EnglishStream, BytesThatAreNotABundleFailTheRead) {
    const QByteArray good = test::gzip(kBundle);
    const std::pair<const char*, QByteArray> cases[] = {
        {"not gzip, not JSON", QByteArray("garbage")},
        {"a top-level array", QByteArray(R"([{"chapters":{}}])")},
        {"no chapters", QByteArray(R"({"title":"x"})")},
        {"chapters not an object", QByteArray(R"({"chapters":[{"GEN_1":{}}]})")},
        {"the text ends inside the chapters", test::gzip(R"({"chapters":{"EXO_1":{"1":"x"})")},
        {"brackets that do not match", QByteArray(R"({"chapters":{"EXO_1":{"1":"x"]}})")},
        {"truncated gzip", good.left(12)},
        {"the wanted chapter is not an object", QByteArray(R"({"chapters":{"GEN_1":"text"}})")},
        {"the wanted chapter is malformed", QByteArray(R"({"chapters":{"GEN_1":{"1":}}})")},
        {"malformed UTF-8 in the wanted chapter", QByteArray("{\"chapters\":{\"GEN_1\":{\"1\":\"\xc3\x28\"}}}")},
        {"a verse key that is not a number", QByteArray(R"({"chapters":{"GEN_1":{"v1":"x"}}})")},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_THROW(english_stream::plainChapter(bytes, "GEN", 1, "test"), BibleFormatError) << name;
        EXPECT_THROW(PlainChapters::fromStoredBundle(bytes, "test"), BibleFormatError) << name;
    }
    // A damaged chapter after the wanted one is not read for it; packing reads every chapter.
    const QByteArray laterDamage = R"({"chapters":{"GEN_1":{"1":"x"},"GEN_2":{"1":}}})";
    EXPECT_EQ(shown(english_stream::plainChapter(laterDamage, "GEN", 1, "test")), QStringList{"1 x"});
    EXPECT_THROW(PlainChapters::fromStoredBundle(laterDamage, "test"), BibleFormatError);
}

}  // namespace
