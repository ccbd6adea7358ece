/*
 * Picks a random verse with text for a daily notification. It draws a book from a fixed weighted
 * table, then a chapter within that book's count, then one non-empty verse of that chapter, and
 * draws a fresh book and chapter up to kTries times. The "qtz" translation reads the Mongolian
 * chapter and index off the UI thread through runOffThread; other translations read a JSON bundle
 * and an optional catalog entry. Two process-wide caches hold English bundles and Mongolian short
 * book names, and each is refilled when platformRegistry() returns a different asset bundle from
 * the one it recorded.
 */
#include "services/verse_picker.h"

#include <QHash>
#include <QRandomGenerator>
#include <array>
#include <map>
#include <memory>
#include <simdjson.h>

#include "app_platform.h"
#include "l10n/languages.h"
#include "models/asset_json.h"
#include "models/bible.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "services/bible_assets.h"
#include "services/english_bundles.h"
#include "services/off_thread.h"

namespace velorin {

namespace {

struct Weight {
    const char* book;
    int weight;
};

// The weights must add up to kWeightSum. pickEncouragingBook draws r in [0, 102) and walks this
// list in order, so "psa" takes r 0 to 49, "pro" takes 50 to 79, and so on down to "1th" at 101.
constexpr std::array<Weight, 12> kWeights{{{"psa", 50},
                                           {"pro", 30},
                                           {"isa", 4},
                                           {"mat", 4},
                                           {"jhn", 4},
                                           {"rom", 3},
                                           {"php", 2},
                                           {"ecc", 1},
                                           {"jas", 1},
                                           {"1pe", 1},
                                           {"1jn", 1},
                                           {"1th", 1}}};
constexpr int kWeightSum = 102;
constexpr int kTries = 12;

// A book not in the table counts as one chapter, so the caller's draw 1 + random(1) gives chapter
// 1.
int chapterCount(const QString& book) {
    static const QHash<QString, int> counts{{"psa", 150}, {"pro", 31}, {"isa", 66}, {"mat", 28},
                                            {"jhn", 21},  {"rom", 16}, {"php", 4},  {"ecc", 12},
                                            {"jas", 5},   {"1pe", 5},  {"1jn", 5},  {"1th", 5}};
    return counts.value(book, 1);
}

// Caches for the whole process; each entry remembers the asset bundle it came from, since
// tests swap asset bundles.
struct EnglishEntry {
    std::weak_ptr<const platform::AssetBundle> source;
    std::shared_ptr<const JsonDocument> bundle;
    std::shared_ptr<const JsonDocument> catalog;  // none when the catalog entry could not be read
};

std::map<QString, EnglishEntry>& englishBundles() {
    static std::map<QString, EnglishEntry> cache;
    return cache;
}

struct NameCache {
    std::weak_ptr<const platform::AssetBundle> source;
    QHash<QString, QString> names;  // "qtz:<book id>" -> short name
};

NameCache& bookNames() {
    static NameCache cache;
    return cache;
}

// Rethrows the captured exception to tell a missing asset (platform::AssetError) apart from any
// other failure. Callers turn the first into an empty result and rethrow the rest.
bool isMissing(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::AssetError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A failed bundle load is not cached, so the next pick tries again. A failed catalog load is
// cached as a null catalog, so book names stay as codes until the asset bundle changes.
QCoro::Task<std::optional<EnglishEntry>> englishBundle(QString translation) {
    const auto source = platformRegistry().assetBundle();
    if (auto it = englishBundles().find(translation);
        it != englishBundles().end() && it->second.source.lock() == source) {
        // A copy: QCoro's co_return moves from a non-const lvalue, which would empty the cache.
        EnglishEntry cached = it->second;
        co_return cached;
    }
    EnglishEntry entry{source, nullptr, nullptr};
    try {
        entry.bundle = co_await EnglishBundles::acquire(translation);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Daily verse bundle unavailable:" << translation << e.what();
        co_return std::nullopt;
    }
    try {
        const QString path = englishCatalogPath(translation);
        entry.catalog = co_await loadJsonAsset(path);
    } catch (const std::exception& e) {
        qCInfo(velorinLog) << "Daily verse catalog entry unavailable:" << translation << e.what();
    }
    englishBundles()[translation] = entry;
    co_return entry;
}

// Takes the first element of books[code] in the catalog: a string is returned as text, any other
// JSON value as its minified form. A missing catalog, key or array, or an empty array, gives the
// code itself.
QString englishBookName(const EnglishEntry& entry, const QString& code) {
    using namespace assetjson;
    if (!entry.catalog) return code;
    object books;
    if (entry.catalog->root().at_key("books").get(books) != simdjson::SUCCESS) return code;
    array names;
    if (books.at_key(code.toStdString()).get(names) != simdjson::SUCCESS || names.size() == 0) return code;
    const element first = names.at(0).value_unsafe();
    std::string_view s;
    if (first.get(s) == simdjson::SUCCESS) return text(s);
    return QString::fromStdString(simdjson::minify(first));
}

QCoro::Task<QString> mongolianBookName(QString book) {
    const auto source = platformRegistry().assetBundle();
    NameCache& cache = bookNames();
    // A different or released asset bundle empties the whole name cache before the lookup.
    if (cache.source.lock() != source) cache = NameCache{source, {}};
    const QString key = QStringLiteral("qtz:") + book;
    if (auto it = cache.names.constFind(key); it != cache.names.constEnd()) co_return *it;
    std::shared_ptr<const BibleIndex> index;
    std::exception_ptr failure;
    try {
        auto read = [source] { return readMongolianIndex(*source); };
        index = co_await runOffThread(std::move(read));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A missing index returns the plain id and caches nothing, so a later call reads again.
        if (isMissing(failure)) co_return book;
        std::rethrow_exception(failure);
    }
    // Only a book found in the index is cached, with an empty short name falling back to the id.
    // An id absent from the index returns the id uncached.
    for (const BookMeta& meta : index->books) {
        if (meta.id != book) continue;
        const QString name = meta.shortName.isEmpty() ? book : meta.shortName;
        bookNames().names.insert(key, name);
        co_return name;
    }
    co_return book;
}

QCoro::Task<std::optional<DailyVerse>> pickInChapter(QString book, int chapter, const VerseRandom& random,
                                                     QString requested) {
    const QString translation = normalizeTranslation(requested);
    if (translation == QLatin1String("qtz")) {
        const auto source = platformRegistry().assetBundle();
        std::shared_ptr<const Chapter> read;
        std::exception_ptr failure;
        try {
            auto load = [source, book, chapter] { return readMongolianChapter(*source, book, chapter); };
            read = co_await runOffThread(std::move(load));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (isMissing(failure)) co_return std::nullopt;
            std::rethrow_exception(failure);
        }
        // Verses whose plain text is empty are never offered, so random draws only among readable
        // ones.
        QList<const Verse*> withText;
        for (const Verse& verse : read->verses)
            if (!verse.plainText().isEmpty()) withText.append(&verse);
        if (withText.isEmpty()) co_return std::nullopt;
        const Verse* verse = withText.at(random(int(withText.size())));
        const QString number = verse->number;
        const QString text = verse->plainText();
        const QString name = co_await mongolianBookName(book);
        co_return DailyVerse{translation, book, name, chapter, number, text};
    }

    const std::optional<EnglishEntry> entry = co_await englishBundle(translation);
    if (!entry) co_return std::nullopt;
    using namespace assetjson;
    const QString code = book.toUpper();
    object chapters;
    object verses;
    if (entry->bundle->root().at_key("chapters").get(chapters) != simdjson::SUCCESS) co_return std::nullopt;
    // Chapters are keyed by upper-case code and number; for example, book "jhn" with chapter 3
    // gives "JHN_3".
    const std::string key = (code + QLatin1Char('_') + QString::number(chapter)).toStdString();
    if (chapters.at_key(key).get(verses) != simdjson::SUCCESS) co_return std::nullopt;
    // These views point into entry->bundle, which the local entry keeps alive until the DailyVerse
    // is built.
    QList<std::pair<std::string_view, std::string_view>> candidates;
    for (auto [verseKey, value] : verses) {
        std::string_view s;
        // Only non-empty string values count, and the verse label is the key the text is stored
        // under.
        if (value.get(s) == simdjson::SUCCESS && !s.empty()) candidates.append({verseKey, s});
    }
    if (candidates.isEmpty()) co_return std::nullopt;
    const auto& [label, verseText] = candidates.at(random(int(candidates.size())));
    co_return DailyVerse{translation, book, englishBookName(*entry, code), chapter, text(label), text(verseText)};
}

}  // namespace

VerseRandom makeVerseRandom() {
    // The shared_ptr lets every copy of the returned function advance the same generator, so
    // copies do not repeat each other's draws.
    auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::system()->generate());
    return [generator](int bound) { return bound <= 0 ? 0 : int(generator->bounded(bound)); };
}

QString pickEncouragingBook(const VerseRandom& random) {
    int r = random(kWeightSum);
    for (const Weight& w : kWeights) {
        r -= w.weight;
        if (r < 0) return QString::fromLatin1(w.book);
    }
    // Reached only when random returns kWeightSum or more, which is outside its stated range.
    return QStringLiteral("psa");
}

QCoro::Task<std::optional<DailyVerse>> pickDailyVerse(VerseRandom random, QString translation) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString book = pickEncouragingBook(random);
        const int chapter = 1 + random(chapterCount(book));
        // Exceptions from the Mongolian path (an asset that is present but unreadable) are not
        // caught here, and they end the whole pick.
        std::optional<DailyVerse> verse = co_await pickInChapter(book, chapter, random, translation);
        if (verse) co_return verse;
    }
    co_return std::nullopt;
}

}  // namespace velorin
