/*
 * Locates the Bible assets, reads them on the calling thread or off the UI thread, and turns an
 * English translation bundle into a BibleIndex and Chapter records. The path helpers check ids
 * before building paths under the bible folder. readJsonAsset and readGzJsonAsset load bytes from
 * an AssetBundle and parse them, and readRecord wraps the record parse so that format errors carry
 * the file path. The load coroutines capture the current bundle and run the same reads through
 * runOffThread. buildEnglishIndex counts chapters and non-empty verses and lists the books in USFM
 * code order, while both chapter builders share chapterFromVerses to sort verses and attach
 * headings and bridge labels.
 */
#include "services/bible_assets.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <vector>

#include "app_platform.h"
#include "models/asset_json.h"
#include "services/off_thread.h"

namespace velorin {

using namespace assetjson;

namespace {

const QString kBibleFolder = QStringLiteral("assets/bible/");

// Parses the whole key as a decimal int. An empty key, a key that does not start with a number, an
// out-of-range value or trailing characters all go to fail with the key; for example, from_chars
// stops at 'a' in "3a".
int verseNumber(std::string_view key) {
    int number = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (key.empty() || error != std::errc() || end != key.data() + key.size()) fail(key, "is not a verse number");
    return number;
}

// Heading texts are texts in practice; anything else shows as its JSON.
QString textForm(const element& value) {
    std::string_view s;
    if (value.get(s) == simdjson::SUCCESS) return text(s);
    // A heading holding the number 5, for example, shows as the text "5".
    return QString::fromStdString(simdjson::minify(value));
}

}  // namespace

// Throws std::logic_error when the platform registry holds no bundle, so the bundle must be set
// before the first read or load.
std::shared_ptr<const platform::AssetBundle> currentAssetBundle() {
    auto bundle = platformRegistry().assetBundle();
    if (!bundle) throw std::logic_error("asset bundle not set");
    return bundle;
}

bool isEnglishTranslation(const QString& translationId) {
    return translationId == QLatin1String("bsb") || translationId == QLatin1String("web") ||
           translationId == QLatin1String("kjv");
}

QString bibleIndexPath() { return kBibleFolder + QStringLiteral("index.json"); }

QString mongolianChapterPath(const QString& bookId, int chapter) {
    if (!isKnownBookId(bookId)) throw platform::AssetError("unknown book id: " + bookId.toStdString());
    // The chapter number is not checked: a known book id b with chapter 3 gives
    // "assets/bible/b/3.json".
    return kBibleFolder + bookId + QLatin1Char('/') + QString::number(chapter) + QStringLiteral(".json");
}

QString englishBundlePath(const QString& translationId) {
    if (!isEnglishTranslation(translationId))
        throw platform::AssetError("no bundle for translation: " + translationId.toStdString());
    // For "kjv" this gives "assets/bible/kjv/kjv.json.gz".
    return kBibleFolder + translationId + QLatin1Char('/') + translationId + QStringLiteral(".json.gz");
}

QString englishCatalogPath(const QString& translationId) {
    if (!isEnglishTranslation(translationId))
        throw platform::AssetError("no catalog entry for translation: " + translationId.toStdString());
    return kBibleFolder + translationId + QStringLiteral("/catalog_entry.json");
}

std::shared_ptr<const JsonDocument> readJsonAsset(const platform::AssetBundle& assets, const QString& path) {
    return JsonDocument::parse(assets.load(path), path);
}

std::shared_ptr<const JsonDocument> readGzJsonAsset(const platform::AssetBundle& assets, const QString& path) {
    QByteArray bytes;
    // Tracks the path that was actually loaded, so the parse is told which file its bytes came
    // from.
    QString read = path;
    try {
        bytes = assets.load(path);
    } catch (const std::exception&) {
        // Any failed read of a ".gz" asset gets one more try without the suffix.
        if (!path.endsWith(QLatin1String(".gz"))) throw;
        // chopped(3) drops ".gz", so "kjv/kjv.json.gz" becomes "kjv/kjv.json". A failure of this
        // second load propagates to the caller.
        read = path.chopped(3);
        bytes = assets.load(read);
    }
    // parseMaybeGzip takes both the gzip bytes of the first path and the plain bytes of the
    // fallback.
    return JsonDocument::parseMaybeGzip(bytes, read);
}

namespace {

// Record faults name the file they were found in.
template <typename Record>
std::shared_ptr<const Record> readRecord(const platform::AssetBundle& assets, const QString& path) {
    // Errors thrown by readJsonAsset pass unchanged; only a BibleFormatError from fromJson gets
    // the path prefix.
    const auto document = readJsonAsset(assets, path);
    try {
        return std::make_shared<const Record>(Record::fromJson(document->root()));
    } catch (const BibleFormatError& error) {
        // The new error reads, for example, "assets/bible/index.json: " followed by the original
        // message.
        throw BibleFormatError(path.toStdString() + ": " + error.what());
    }
}

}  // namespace

std::shared_ptr<const BibleIndex> readMongolianIndex(const platform::AssetBundle& assets) {
    return readRecord<BibleIndex>(assets, bibleIndexPath());
}

// mongolianChapterPath throws AssetError for an unknown book id before any bytes are read.
std::shared_ptr<const Chapter> readMongolianChapter(const platform::AssetBundle& assets, const QString& bookId, int chapter) {
    return readRecord<Chapter>(assets, mongolianChapterPath(bookId, chapter));
}

QCoro::Task<std::shared_ptr<const JsonDocument>> loadJsonAsset(QString path) {
    auto assets = currentAssetBundle();
    // The bundle pointer and the path are captured by value, so the lambda keeps them valid on the
    // worker thread while this coroutine is suspended.
    auto read = [assets, path] { return readJsonAsset(*assets, path); };
    co_return co_await runOffThread(std::move(read));
}

QCoro::Task<std::shared_ptr<const JsonDocument>> loadGzJsonAsset(QString path) {
    auto assets = currentAssetBundle();
    auto read = [assets, path] { return readGzJsonAsset(*assets, path); };
    co_return co_await runOffThread(std::move(read));
}

BibleIndex buildEnglishIndex(const JsonDocument& bundleDocument, const JsonDocument& catalogDocument,
                             const QString& translationId) {
    const object bundle = bundleDocument.root();
    const object catalog = catalogDocument.root();

    // Every chapter key counts, also keys of books outside the 66.
    std::unordered_map<std::string_view, int> chaptersPerCode;
    int chapterCount = 0;
    int verseCount = 0;
    // Each chapter key is split at its last underscore, so "GEN_1" counts toward the code "GEN". A
    // key with no underscore fails.
    for (auto [key, verses] : requireObject(bundle, "chapters")) {
        const size_t underscore = key.rfind('_');
        if (underscore == std::string_view::npos) fail(key, "is not a chapter key");
        ++chaptersPerCode[key.substr(0, underscore)];
        ++chapterCount;
        for (auto [verseKey, verseText] : asObject(verses, key)) {
            // Only verses with non-empty text count, which matches chapterFromVerses dropping
            // empty verses.
            if (!asString(verseText, verseKey).empty()) ++verseCount;
        }
    }

    BibleIndex index;
    const object names = requireObject(catalog, "books");
    // Books follow the usfmBookCodes order, with order starting at 1 and the id being the
    // lowercased code.
    const QStringList& codes = usfmBookCodes();
    index.books.reserve(codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString& code = codes[i];
        const std::string codeUtf8 = code.toStdString();
        BookMeta book;
        book.code = code;
        book.id = code.toLower();
        book.order = int(i + 1);
        // The first entry of the names array gives the short name and the last gives the long
        // name, so a one-entry array uses the same text for both and an empty array fails. A book
        // missing from the catalog's books uses its code for both names.
        if (auto bookNames = optionalArray(names, codeUtf8)) {
            if (bookNames->size() == 0) fail(codeUtf8, "has no names");
            book.shortName = text(asString(bookNames->at(0).value_unsafe(), codeUtf8));
            book.longName = text(asString(bookNames->at(bookNames->size() - 1).value_unsafe(), codeUtf8));
        } else {
            book.shortName = code;
            book.longName = code;
        }
        const auto count = chaptersPerCode.find(codeUtf8);
        // A code with no chapter keys in the bundle gets a chapterCount of 0.
        book.chapterCount = count == chaptersPerCode.end() ? 0 : count->second;
        index.books.append(book);
    }

    const auto shortTitle = optionalString(catalog, "shortTitle");
    // Without a catalog shortTitle, the version is the upper-cased id, so "web" gives "WEB".
    index.version = shortTitle ? text(*shortTitle) : translationId.toUpper();
    index.name = text(requireString(bundle, "title"));
    index.copyright = text(requireString(bundle, "copyright"));

    const auto license = optionalString(bundle, "license");
    index.license.type = license ? text(*license) : QStringLiteral("Public Domain");
    index.license.note = index.version == QLatin1String("KJV")
        ? QStringLiteral("In the United Kingdom the King James Version text is under Crown copyright, protected "
                         "by royal letters patent (Crown patent).")
        : QStringLiteral("Public domain. The text is stored as published and is not edited.");
    const auto licenseUrl = optionalString(bundle, "licenseUrl");
    index.license.url = licenseUrl ? text(*licenseUrl) : QString();
    const auto website = optionalString(bundle, "website");
    index.license.publisherUrl = website ? text(*website) : QString();

    // bookCount is fixed at 66, even though chapterCount and verseCount can include keys of other
    // books. Footnotes are not counted.
    index.stats.bookCount = 66;
    index.stats.chapterCount = chapterCount;
    index.stats.verseCount = verseCount;
    index.stats.footnoteCount = 0;
    return index;
}

namespace {

// A chapter from its verses object (keys are verse numbers), with the headings and bridge labels
// of the full form when given.
Chapter chapterFromVerses(const object& verses, int number, const std::optional<array>& headings,
                          const std::optional<object>& bridges) {
    Chapter chapter;
    chapter.number = number;
    struct Entry {
        int number;
        std::string_view key;
        std::string_view text;
    };
    std::vector<Entry> entries;
    entries.reserve(verses.size());
    // Each key must parse as a verse number and each value must be a string; either fault throws.
    for (auto [verseKey, verseText] : verses) entries.push_back({verseNumber(verseKey), verseKey, asString(verseText, verseKey)});
    // Verses sort by number rather than by key text, so the keys "10", "2" and "1" come out as 1,
    // 2, 10. Because the sort is stable, equal numbers keep their document order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });

    chapter.verses.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries) {
        // Empty verse texts are dropped, so a chapter can have fewer verses than keys.
        if (entry.text.empty()) continue;
        Verse verse;
        // When bridges maps this verse key to a label, that label becomes the verse number;
        // otherwise the key text is used as stored.
        const auto label = bridges ? optionalString(*bridges, entry.key) : std::nullopt;
        verse.number = text(label ? *label : entry.key);
        verse.segments.append(VerseSegment{QStringLiteral("text"), text(entry.text), std::nullopt});
        if (headings) {
            // The whole headings array is scanned for every verse, and all entries whose number
            // matches attach in array order.
            for (element item : *headings) {
                array pair;
                // An entry needs a verse number and a text; shorter ones give no heading.
                if (item.get(pair) != simdjson::SUCCESS || pair.size() < 2) continue;
                int64_t at = 0;
                const element first = pair.at(0).value_unsafe();
                // Only an INT64 first element matches, so a number stored as the string "3" or the
                // double 3.0 never attaches.
                if (first.type() != element_type::INT64 || first.get(at) != simdjson::SUCCESS || at != entry.number)
                    continue;
                verse.headings.append(VerseHeading{QStringLiteral("s"), textForm(pair.at(1).value_unsafe()), std::nullopt});
            }
        }
        chapter.verses.append(std::move(verse));
    }
    return chapter;
}

}  // namespace

Chapter buildEnglishChapter(const JsonDocument& bundleDocument, const QString& bookCode, int number,
                            EnglishChapterForm form) {
    const object bundle = bundleDocument.root();
    // "GEN" and 1 give the key "GEN_1". A bundle without a chapters object throws from
    // requireObject, while a missing key gives a chapter with its number and no verses.
    const std::string key = (bookCode + QLatin1Char('_') + QString::number(number)).toStdString();
    const auto verses = optionalObject(requireObject(bundle, "chapters"), key);
    if (!verses) {
        Chapter chapter;
        chapter.number = number;
        return chapter;
    }
    std::optional<array> headings;
    std::optional<object> bridges;
    // Only the Full form reads headings and bridges; either top-level object, or its entry for
    // this key, may be absent.
    if (form == EnglishChapterForm::Full) {
        if (auto all = optionalObject(bundle, "headings")) headings = optionalArray(*all, key);
        if (auto all = optionalObject(bundle, "bridges")) bridges = optionalObject(*all, key);
    }
    return chapterFromVerses(*verses, number, headings, bridges);
}

Chapter buildPlainChapter(const JsonDocument& verses, int number) {
    // No headings or bridges are passed, so the verse numbers are the keys as stored.
    return chapterFromVerses(verses.root(), number, std::nullopt, std::nullopt);
}

}  // namespace velorin
