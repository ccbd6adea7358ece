#include "services/parallel_chapter_loader.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QTimer>

#include "app_platform.h"
#include "platform/asset_bundle.h"
#include "services/bible_assets.h"
#include "services/english_bundles.h"
#include "services/english_stream.h"
#include "services/guarded_task.h"
#include "services/off_thread.h"

namespace velorin {

namespace {

constexpr int kPackDelayMs = 500;

// The packing's scratch (inflated text, parsers, books before compression) goes back to the system
// rather than staying with the worker thread's heap.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

struct Stored {
    QByteArray bytes;
    QString path;  // the path read, for messages
};

// The bundle as stored; when a ".gz" asset cannot be read, the same path without ".gz".
Stored readStored(const platform::AssetBundle& assets, const QString& path) {
    try {
        return {assets.load(path), path};
    } catch (const std::exception&) {
        if (!path.endsWith(QLatin1String(".gz"))) throw;
        return {assets.load(path.chopped(3)), path.chopped(3)};
    }
}

}  // namespace

std::map<QString, ParallelChapterLoader::Held> ParallelChapterLoader::_bundles;

QCoro::Task<std::shared_ptr<const Chapter>> ParallelChapterLoader::load(std::optional<QString> bookCode, QString bookId,
                                                                        int chapter, QString translationId) {
    if (translationId == QLatin1String("qtz")) {
        // Not cached: each call reads the file again.
        auto assets = currentAssetBundle();
        auto read = [assets, bookId, chapter] { return readMongolianChapter(*assets, bookId, chapter); };
        co_return co_await runOffThread(std::move(read));
    }
    if (!isEnglishTranslation(translationId)) co_return std::shared_ptr<const Chapter>();

    const QString code = bookCode.value_or(bookId.toUpper());
    const std::shared_ptr<const platform::AssetBundle> source = platformRegistry().assetBundle();
    if (auto it = _bundles.find(translationId); it != _bundles.end() && it->second.source.lock() == source) {
        if (std::shared_ptr<const PlainChapters> chapters = it->second.chapters) {
            auto unpack = [chapters, code, chapter] { return std::make_shared<const Chapter>(chapters->chapter(code, chapter)); };
            co_return co_await runOffThread(std::move(unpack));
        }
        if (std::shared_ptr<const JsonDocument> bundle = it->second.bundle) {
            // Only the work holds the decoded bundle, so it is freed once the compact form
            // replaces it, however long this task is kept.
            auto build = [bundle = std::move(bundle), code, chapter] {
                return std::make_shared<const Chapter>(
                    buildEnglishChapter(*bundle, code, chapter, EnglishChapterForm::Plain));
            };
            co_return co_await runOffThread(std::move(build));
        }
        // Still being packed: the chapter comes from the stored bytes (shared, read-only).
        auto read = [stored = it->second.stored, path = it->second.path, code, chapter] {
            return std::make_shared<const Chapter>(english_stream::plainChapter(stored, code, chapter, path));
        };
        co_return co_await runOffThread(std::move(read));
    }

    if (std::shared_ptr<const JsonDocument> bundle = EnglishBundles::held(translationId)) {
        // Decoded for the text service already: shared, not read again.
        _bundles[translationId] = Held{source, bundle, {}, {}, nullptr};
        runGuarded("Packing a parallel text", [translationId] { return _pack(translationId); });
        auto build = [bundle = std::move(bundle), code, chapter] {
            return std::make_shared<const Chapter>(buildEnglishChapter(*bundle, code, chapter, EnglishChapterForm::Plain));
        };
        co_return co_await runOffThread(std::move(build));
    }

    // The first chapter of a translation: only the part of the bundle up to that chapter is
    // inflated, and nothing of it is decoded but the chapter itself.
    struct First {
        Stored stored;
        std::shared_ptr<const Chapter> chapter;
    };
    auto read = [source, path = englishBundlePath(translationId), code, chapter] {
        if (!source) throw std::logic_error("asset bundle not set");
        First first{readStored(*source, path), nullptr};
        first.chapter = std::make_shared<const Chapter>(
            english_stream::plainChapter(first.stored.bytes, code, chapter, first.stored.path));
        return first;
    };
    First first = co_await runOffThread(std::move(read));
    if (auto it = _bundles.find(translationId); it == _bundles.end() || it->second.source.lock() != source) {
        _bundles[translationId] = Held{source, nullptr, first.stored.bytes, first.stored.path, nullptr};
        // Packed a moment later: the column is laid out and painted first, without the packing's
        // processor time and scratch memory beside it. Chapters read meanwhile come from the bytes.
        QTimer::singleShot(kPackDelayMs, [translationId] {
            runGuarded("Packing a parallel text", [translationId] { return _pack(translationId); });
        });
    }
    co_return first.chapter;
}

bool ParallelChapterLoader::holdsWholeBundle(const QString& translationId) {
    const auto it = _bundles.find(translationId);
    return it != _bundles.end() && (it->second.bundle || !it->second.stored.isNull());
}

QCoro::Task<> ParallelChapterLoader::_pack(QString translationId) {
    const Held& held = _bundles.at(translationId);
    const QByteArray stored = held.stored;
    const JsonDocument* const packing = held.bundle.get();
    auto pack = [bundle = held.bundle, stored, path = held.path] {
        auto chapters = bundle ? PlainChapters::fromBundle(*bundle) : PlainChapters::fromStoredBundle(stored, path);
        releaseFreedMemory();
        return chapters;
    };
    std::shared_ptr<const PlainChapters> chapters;
    try {
        chapters = co_await runOffThread(std::move(pack));
    } catch (const std::exception& e) {
        // A damaged chapter stays a failure of that chapter alone: keep reading from the bytes.
        qCWarning(velorinLog) << "Parallel text" << translationId << "kept whole:" << e.what();
        co_return;
    }
    const auto it = _bundles.find(translationId);
    if (it == _bundles.end() || it->second.bundle.get() != packing || it->second.stored.constData() != stored.constData())
        co_return;  // replaced meanwhile
    it->second.chapters = std::move(chapters);
    it->second.bundle.reset();
    it->second.stored = QByteArray();
}

}  // namespace velorin
