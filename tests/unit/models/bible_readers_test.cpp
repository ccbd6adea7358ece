/*
 * Tests reading Bible data from assets: the Mongolian index and chapter readers against fixture
 * files, the strict fromJson checks on chapter and index records, and the loader that accepts
 * plain or gzip JSON. MemoryAssets is an asset bundle whose files a test places by path. parse
 * turns an nlohmann record into a JsonDocument, so the fromJson tests can feed it records altered
 * by RFC 6902 patches. Broken content must throw BibleFormatError, while a missing asset throws
 * platform::AssetError, and the tests keep those two failures apart.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "models/bible.h"
#include "platform/file_asset_bundle.h"
#include "services/bible_assets.h"
#include "support/test_support.h"

using namespace velorin;
using nlohmann::ordered_json;

namespace {

const QChar nbsp(0x00A0);

// Holds asset bytes by exact path; a path not in files throws AssetError, so a test models a
// missing file just by leaving it out.
class MemoryAssets : public platform::AssetBundle {
public:
    QHash<QString, QByteArray> files;
    QByteArray load(const QString& path) const override {
        if (!files.contains(path)) throw platform::AssetError("asset not found: " + path.toStdString());
        return files.value(path);
    }
};

platform::FileAssetBundle fixtureAssets() { return platform::FileAssetBundle(test::fixturePath("bible")); }

// Serialises the record with dump and parses the bytes again; callers hold the returned pointer at
// least through the expression that reads root().
std::shared_ptr<const JsonDocument> parse(const ordered_json& json) {
    return JsonDocument::parse(QByteArray::fromStdString(json.dump()), "test");
}

// Index-level strings such as version, name and license note keep their tildes as stored, while
// the expected book names carry no-break spaces.
TEST(MongolianReaders, IndexTitlesLoseGuillemetsAndIndexTextsStayAsStored) {
    const auto index = readMongolianIndex(fixtureAssets());
    EXPECT_EQ(index->version, "MNB~T");
    EXPECT_EQ(index->name, "Ариун~Библи");
    EXPECT_EQ(index->copyright, "© Fixture");
    EXPECT_EQ(index->license.note, "Fixture~note");
    EXPECT_EQ(index->license.validFrom, "2020-01-01");
    // The file gives no addresses: the build's two defaults fill them.
    EXPECT_TRUE(index->license.url.startsWith("https://"));
    EXPECT_TRUE(index->license.publisherUrl.startsWith("https://"));
    EXPECT_NE(index->license.url, index->license.publisherUrl);

    // The fixture lists four books; order is 1-based, so books[1] is the second book, with order
    // 2.
    ASSERT_EQ(index->books.size(), 4);
    const BookMeta& exo = index->books[1];
    EXPECT_EQ(exo.code, "EXO");
    EXPECT_EQ(exo.id, "exo");
    EXPECT_EQ(exo.order, 2);
    EXPECT_EQ(exo.shortName, QString("Чөлөөлөгдсөн") + nbsp + "нь");
    EXPECT_EQ(exo.longName, QString("Чөлөөлөгдсөн") + nbsp + "нь");
    EXPECT_EQ(index->books[0].longName, "Эхлэл ном");
    EXPECT_EQ(index->books[3].longName, QString("Иоганы") + nbsp + "сайн мэдээ");
    EXPECT_EQ(index->books[3].chapterCount, 21);

    // The stats are read as stored, not counted from the books: 66 books and 1189 chapters against
    // the four listed.
    EXPECT_EQ(index->stats.verseCount, 31102);
    EXPECT_EQ(index->stats.bookCount, 66);
    EXPECT_EQ(index->stats.chapterCount, 1189);
    EXPECT_EQ(index->stats.footnoteCount, 12);
}

TEST(MongolianReaders, ChapterTextsReadInDisplayForm) {
    const auto chapter = readMongolianChapter(fixtureAssets(), "gen", 1);
    EXPECT_EQ(chapter->number, 1);
    ASSERT_EQ(chapter->verses.size(), 3);

    const Verse& first = chapter->verses[0];
    EXPECT_EQ(first.number, "1");
    ASSERT_EQ(first.headings.size(), 1);
    EXPECT_EQ(first.headings[0].type, "s");
    EXPECT_EQ(first.headings[0].text, QString("Дэлхий") + nbsp + "ертөнц");
    EXPECT_EQ(first.headings[0].note, QString("тэмдэглэл") + nbsp + "1");
    // Segment 1 carries the footnote and segment 0 none; heading, note and footnote texts hold
    // no-break spaces, yet the caller keeps its tilde.
    ASSERT_EQ(first.segments.size(), 3);
    ASSERT_TRUE(first.segments[1].footnote);
    EXPECT_EQ(first.segments[1].footnote->caller, "a~");  // callers stay as stored
    EXPECT_EQ(first.segments[1].footnote->text, QString("Хөл") + nbsp + "тэмдэглэл");
    EXPECT_FALSE(first.segments[0].footnote);
    // Only "text" segments make the plain text.
    EXPECT_EQ(first.plainText(), QString("Эхэнд") + nbsp + "Бурхан тэнгэрийг");

    // Verse numbers are strings, so a span such as 2-3 survives as one verse number.
    EXPECT_EQ(chapter->verses[1].number, "2-3");
    EXPECT_TRUE(chapter->verses[1].headings.isEmpty());  // null headings
    EXPECT_TRUE(chapter->verses[2].headings.isEmpty());  // absent headings
    EXPECT_TRUE(chapter->verses[2].plainText().isEmpty());
}

TEST(MongolianReaders, UnknownBookIdFailsLikeAMissingAsset) {
    // Upper-case, empty, path-like and unknown ids all throw AssetError, the same error as a
    // chapter file that is absent, as chapter 2 shows next.
    for (const char* id : {"../index", "GEN", "", "gen/../jhn", "xyz"}) {
        EXPECT_THROW(readMongolianChapter(fixtureAssets(), QString::fromUtf8(id), 1), platform::AssetError) << id;
    }
    EXPECT_THROW(readMongolianChapter(fixtureAssets(), "gen", 2), platform::AssetError);
}

// Each case breaks one rule of a valid record; the whole read must fail.
struct BrokenCase {
    const char* name;
    const char* patch;  // RFC 6902
};

TEST(MongolianReaders, ChapterFailsOnAnyMissingKeyOrWrongType) {
    const ordered_json valid = ordered_json::parse(R"({
        "number": 1, "introduction": "intro",
        "verses": [{"number": "1", "headings": [{"type": "s", "text": "h", "note": "n"}],
                    "segments": [{"type": "text", "text": "t", "footnote": {"caller": "a", "text": "f"},
                                  "crossRef": {"caller": "b", "reference": "r"}}]}]})");
    // The unpatched record must pass, so any throw below comes from the one patch of that case.
    ASSERT_NO_THROW(Chapter::fromJson(parse(valid)->root()));
    // Integer fields reject a whole float such as 1.0 and a number written as text; headings may
    // be null or absent, as the fixture test shows, but an object in their place fails.
    const BrokenCase cases[] = {
        {"verse number as a JSON number", R"([{"op":"replace","path":"/verses/0/number","value":1}])"},
        {"chapter number 1.0", R"([{"op":"replace","path":"/number","value":1.0}])"},
        {"chapter number as text", R"([{"op":"replace","path":"/number","value":"1"}])"},
        {"no verses", R"([{"op":"remove","path":"/verses"}])"},
        {"verse not an object", R"([{"op":"replace","path":"/verses/0","value":"1"}])"},
        {"no segments", R"([{"op":"remove","path":"/verses/0/segments"}])"},
        {"segment without type", R"([{"op":"remove","path":"/verses/0/segments/0/type"}])"},
        {"segment text null", R"([{"op":"replace","path":"/verses/0/segments/0/text","value":null}])"},
        {"footnote without caller", R"([{"op":"remove","path":"/verses/0/segments/0/footnote/caller"}])"},
        {"footnote not an object", R"([{"op":"replace","path":"/verses/0/segments/0/footnote","value":"f"}])"},
        {"cross reference without reference", R"([{"op":"remove","path":"/verses/0/segments/0/crossRef/reference"}])"},
        {"headings not an array", R"([{"op":"replace","path":"/verses/0/headings","value":{}}])"},
        {"heading text a number", R"([{"op":"replace","path":"/verses/0/headings/0/text","value":3}])"},
        {"heading note a number", R"([{"op":"replace","path":"/verses/0/headings/0/note","value":3}])"},
        {"introduction a number", R"([{"op":"replace","path":"/introduction","value":3}])"},
    };
    for (const auto& c : cases) {
        // patch returns a patched copy and leaves valid unchanged, so the cases do not pile up.
        const auto document = parse(valid.patch(ordered_json::parse(c.patch)));
        EXPECT_THROW(Chapter::fromJson(document->root()), BibleFormatError) << c.name;
    }
}

TEST(MongolianReaders, IndexFailsOnAnyMissingKeyOrWrongType) {
    const ordered_json valid = ordered_json::parse(R"({
        "version": "v", "name": "n", "nameLocal": "l", "copyright": "c",
        "license": {"type": "t", "note": "n", "validFrom": "", "validTo": "", "url": "u", "publisherUrl": "p"},
        "books": [{"code": "GEN", "id": "gen", "order": 1, "shortName": "s", "longName": "l", "chapterCount": 50}],
        "stats": {"verseCount": 1, "bookCount": 1, "chapterCount": 1, "footnoteCount": 0, "crossRefCount": 0,
                  "verseMarkerCount": 0}})");
    // Addresses given in the record are kept as is, unlike the fixture where the defaults fill
    // them.
    const auto index = BibleIndex::fromJson(parse(valid)->root());
    EXPECT_EQ(index.license.url, "u");
    EXPECT_EQ(index.license.publisherUrl, "p");
    // 4294967296 is 2 to the 32nd, beyond a 32-bit int, so order must fit an int; the last case
    // shows that an optional book field still fails when its type is wrong.
    const BrokenCase cases[] = {
        {"nameLocal missing", R"([{"op":"remove","path":"/nameLocal"}])"},
        {"crossRefCount missing", R"([{"op":"remove","path":"/stats/crossRefCount"}])"},
        {"order 1.0", R"([{"op":"replace","path":"/books/0/order","value":1.0}])"},
        {"order beyond int", R"([{"op":"replace","path":"/books/0/order","value":4294967296}])"},
        {"chapterCount as text", R"([{"op":"replace","path":"/books/0/chapterCount","value":"50"}])"},
        {"book not an object", R"([{"op":"replace","path":"/books/0","value":"gen"}])"},
        {"books an object", R"([{"op":"replace","path":"/books","value":{}}])"},
        {"licence without validTo", R"([{"op":"remove","path":"/license/validTo"}])"},
        {"licence url a number", R"([{"op":"replace","path":"/license/url","value":1}])"},
        {"verseMarkerCount 1.5", R"([{"op":"replace","path":"/stats/verseMarkerCount","value":1.5}])"},
        {"stats missing", R"([{"op":"remove","path":"/stats"}])"},
        {"introduction a number", R"([{"op":"add","path":"/books/0/introduction","value":1}])"},
    };
    for (const auto& c : cases) {
        const auto document = parse(valid.patch(ordered_json::parse(c.patch)));
        EXPECT_THROW(BibleIndex::fromJson(document->root()), BibleFormatError) << c.name;
    }
}

TEST(JsonAssets, MalformedBytesFailTheRead) {
    const QByteArray object = R"({"a":"b"})";
    // The gzip trailer ends with a four-byte CRC-32 and a four-byte length, so index size-6 falls
    // in the CRC and XOR 0x55 changes it while the data stays intact.
    QByteArray corrupt = test::gzip(object);
    corrupt[corrupt.size() - 6] = char(corrupt[corrupt.size() - 6] ^ 0x55);  // CRC no longer matches
    // Input starting with the bytes 1f 8b is taken as gzip and must decode fully; the rest must be
    // a single well-formed UTF-8 JSON object with nothing after it, so arrays, bare strings and
    // empty input fail too.
    const std::pair<const char*, QByteArray> cases[] = {
        {"gzip magic then garbage", QByteArray("\x1f\x8b\x08\x00garbage-garbage-garbage")},
        {"truncated gzip", test::gzip(object).left(12)},
        {"gzip with a bad checksum", corrupt},
        {"data after the gzip stream", test::gzip(object) + "x"},
        {"the gzip magic alone", QByteArray("\x1f\x8b")},
        {"malformed UTF-8 in a string", QByteArray("{\"a\":\"\xc3\x28\"}")},
        {"malformed UTF-8 inside gzip", test::gzip(QByteArray("{\"a\":\"\xff\"}"))},
        {"malformed JSON", QByteArray("{\"a\":}")},
        {"trailing content", QByteArray("{\"a\":1} {}")},
        {"top-level array", QByteArray("[1,2]")},
        {"top-level text", QByteArray("\"text\"")},
        {"empty", QByteArray()},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_THROW(JsonDocument::parseMaybeGzip(bytes, "test"), BibleFormatError) << name;
    }
}

TEST(JsonAssets, GzipOfSeveralMembersReadsAsTheirJoinedText) {
    // Members may split anywhere, even inside a string; an empty member is allowed too.
    const QByteArray bytes = test::gzip(R"({"title":"Бур)") + test::gzip("") + test::gzip(R"(хан","n":3})");
    // The members' output is joined before parsing, so the string split across the first and last
    // member reads whole.
    const auto document = JsonDocument::parseMaybeGzip(bytes, "test");
    std::string_view title;
    ASSERT_EQ(document->root()["title"].get(title), simdjson::SUCCESS);
    EXPECT_EQ(title, "Бурхан");
    EXPECT_EQ(int64_t(document->root()["n"]), 3);
    // Bytes after the last member fail the read, as with a single member above.
    EXPECT_THROW(JsonDocument::parseMaybeGzip(bytes + "junk", "test"), BibleFormatError);
}

TEST(JsonAssets, GzipLoaderFallsBackToTheUncompressedTwinOnly) {
    // Each folder models one case: web has only the uncompressed twin, bsb a real gzip, kjv plain
    // JSON under the gz name, and bad a broken gzip beside a good twin.
    MemoryAssets assets;
    const QByteArray bundle = R"({"title":"plain"})";
    assets.files["assets/bible/web/web.json"] = bundle;
    assets.files["assets/bible/bsb/bsb.json.gz"] = test::gzip(R"({"title":"packed"})");
    assets.files["assets/bible/kjv/kjv.json.gz"] = bundle;  // uncompressed under the .gz name
    assets.files["assets/bible/bad/bad.json.gz"] = QByteArray("\x1f\x8b\x08broken");
    assets.files["assets/bible/bad/bad.json"] = bundle;

    auto title = [](const std::shared_ptr<const JsonDocument>& document) {
        return std::string(document->root()["title"].get_string().value());
    };
    // Asked for the gz name, the load for web fails, so the reader falls back to the path without
    // .gz.
    EXPECT_EQ(title(readGzJsonAsset(assets, "assets/bible/web/web.json.gz")), "plain");
    EXPECT_EQ(title(readGzJsonAsset(assets, "assets/bible/bsb/bsb.json.gz")), "packed");
    EXPECT_EQ(title(readGzJsonAsset(assets, "assets/bible/kjv/kjv.json.gz")), "plain");
    // The twin is for a failed read only, not for a bundle that does not decode.
    EXPECT_THROW(readGzJsonAsset(assets, "assets/bible/bad/bad.json.gz"), BibleFormatError);
    // With neither file present the load error surfaces as AssetError, also for a path without
    // .gz.
    EXPECT_THROW(readGzJsonAsset(assets, "assets/bible/none/none.json.gz"), platform::AssetError);
    EXPECT_THROW(readGzJsonAsset(assets, "assets/bible/none/none.json"), platform::AssetError);
}

}  // namespace
