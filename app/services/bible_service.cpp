/*
 * Holds the selected Bible translation and serves its index and chapters, loading Mongolian
 * records or English bundles off the UI thread and caching what it loads. A generation counter,
 * raised on each switch, lets loads started before a switch finish and return their data without
 * storing it for the newer translation. _load is the one path that fills the index, bundle and
 * catalog fields; loadIndex and _englishChapter both go through it. Book lookups read only an
 * index that is already loaded and return nothing otherwise.
 */
#include "services/bible_service.h"

#include "l10n/languages.h"
#include "services/bible_assets.h"
#include "services/english_bundles.h"
#include "services/off_thread.h"

namespace velorin {

namespace {

const QString kMongolian = QStringLiteral("qtz");

}  // namespace

BibleService::BibleService(QObject* parent) : Observable(parent), _translationId(kMongolian) {}

BibleService& BibleService::instance() {
    static BibleService service;
    return service;
}

QCoro::Task<void> BibleService::useTranslation(QString translationId) {
    const QString id = normalizeTranslation(translationId);
    // The id is normalized before the comparison; the same translation with an index already
    // loaded returns without notifying.
    if (id == _translationId && _index) co_return;
    _translationId = id;
    // All held data is dropped before the generation rises, so later reads never see the old
    // translation's index or chapters under the new id.
    _index.reset();
    _englishBundle.reset();
    _catalog.reset();
    _chapterCache.clear();
    const quint64 generation = ++_generation;
    co_await loadIndex();
    // A later switch tells the listeners itself.
    if (generation == _generation) notifyListeners();
}

QCoro::Task<std::shared_ptr<const BibleIndex>> BibleService::loadIndex() {
    // A copy: QCoro's co_return moves from a non-const lvalue, which would empty the field.
    if (_index) co_return std::shared_ptr<const BibleIndex>(_index);
    const Loaded loaded = co_await _load();
    co_return loaded.index;
}

QCoro::Task<BibleService::Loaded> BibleService::_load() {
    // The bundle returned with a held index is null for Mongolian.
    if (_index) co_return Loaded{_index, _englishBundle};
    const QString id = _translationId;
    const quint64 generation = _generation;
    auto assets = currentAssetBundle();

    if (id == kMongolian) {
        auto read = [assets] { return readMongolianIndex(*assets); };
        auto index = co_await runOffThread(std::move(read));
        // A load overtaken by a switch still returns its index to its own caller but does not
        // store it.
        if (generation == _generation) _index = index;
        co_return Loaded{index, nullptr};
    }

    std::shared_ptr<const JsonDocument> bundle = _englishBundle;
    std::shared_ptr<const JsonDocument> catalog = _catalog;
    if (!bundle) {
        bundle = co_await EnglishBundles::acquire(id);
        // The catalog is read after the bundle; a throw from either leaves both fields unset.
        catalog = co_await loadJsonAsset(englishCatalogPath(id));
        // Held together or not at all, so they always belong to one translation.
        if (generation == _generation) {
            _englishBundle = bundle;
            _catalog = catalog;
        }
    }
    // The documents are captured as shared pointers, so they stay alive during the build even if a
    // switch clears the fields.
    auto build = [bundle, catalog, id] { return std::make_shared<const BibleIndex>(buildEnglishIndex(*bundle, *catalog, id)); };
    auto index = co_await runOffThread(std::move(build));
    if (generation == _generation) _index = index;
    co_return Loaded{index, bundle};
}

QCoro::Task<std::shared_ptr<const Chapter>> BibleService::loadChapter(QString bookId, int chapter) {
    const QString id = _translationId;
    const quint64 generation = _generation;
    // Translation "qtz", book b and chapter 3 give the key "qtz:b:3". A cache hit returns without
    // a load.
    const QString key = id + QLatin1Char(':') + bookId + QLatin1Char(':') + QString::number(chapter);
    if (auto cached = _chapterCache.value(key)) co_return cached;

    std::shared_ptr<const Chapter> result;
    if (id == kMongolian) {
        auto assets = currentAssetBundle();
        auto read = [assets, bookId, chapter] { return readMongolianChapter(*assets, bookId, chapter); };
        result = co_await runOffThread(std::move(read));
    } else {
        result = co_await _englishChapter(bookId, chapter);
    }
    // A result from an older translation is returned but not cached, so the cache holds only
    // chapters of the current one.
    if (generation == _generation) _chapterCache.insert(key, result);
    co_return result;
}

QCoro::Task<std::shared_ptr<const Chapter>> BibleService::_englishChapter(QString bookId, int chapter) {
    // Index and bundle come from the same load, so the book code matches the text.
    const Loaded loaded = co_await _load();
    // When no book id matches, the upper-cased id serves as the code, so "gen" looks up "GEN_"
    // followed by the chapter number.
    QString code = bookId.toUpper();
    for (const BookMeta& book : loaded.index->books) {
        if (book.id == bookId) {
            code = book.code;
            break;
        }
    }
    co_return std::make_shared<const Chapter>(buildEnglishChapter(*loaded.bundle, code, chapter));
}

std::optional<BookMeta> BibleService::getBookById(const QString& bookId) const {
    if (!_index) return std::nullopt;
    for (const BookMeta& book : _index->books) {
        if (book.id == bookId) return book;
    }
    return std::nullopt;
}

QString BibleService::formatReference(const QString& bookId, int chapter, const QString& verse) const {
    const auto book = getBookById(bookId);
    // An unknown book or an unloaded index falls back to the raw id, giving for example "x 3:16".
    return (book ? book->shortName : bookId) + QLatin1Char(' ') + QString::number(chapter) + QLatin1Char(':') + verse;
}

QList<BookMeta> BibleService::oldTestamentBooks() const {
    QList<BookMeta> books;
    if (_index) std::copy_if(_index->books.begin(), _index->books.end(), std::back_inserter(books), isOldTestament);
    return books;
}

QList<BookMeta> BibleService::newTestamentBooks() const {
    QList<BookMeta> books;
    if (_index) std::copy_if(_index->books.begin(), _index->books.end(), std::back_inserter(books), isNewTestament);
    return books;
}

}  // namespace velorin
