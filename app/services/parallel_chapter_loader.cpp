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

// One chapter in the plain form from the stored bundle, inflated only as far as that chapter.
std::shared_ptr<const Chapter> readPlainChapter(const std::shared_ptr<const platform::AssetBundle>& source,
                                                const QString& path, const QString& code, int chapter) {
    if (!source) throw std::logic_error("asset bundle not set");
    const Stored stored = readStored(*source, path);
    return std::make_shared<const Chapter>(english_stream::plainChapter(stored.bytes, code, chapter, stored.path));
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
        // Not packed yet: the chapter is read from the stored bundle again (the file is fresh in
        // the system's cache), as the first one was.
        auto read = [source, path = englishBundlePath(translationId), code, chapter] {
            return readPlainChapter(source, path, code, chapter);
        };
        co_return co_await runOffThread(std::move(read));
    }

    if (std::shared_ptr<const JsonDocument> bundle = EnglishBundles::held(translationId)) {
        // Decoded for the text service already: shared, not read again.
        _bundles[translationId] = Held{source, bundle, nullptr, false};
        runGuarded("Packing a parallel text", [translationId] { return _pack(translationId); });
        auto build = [bundle = std::move(bundle), code, chapter] {
            return std::make_shared<const Chapter>(buildEnglishChapter(*bundle, code, chapter, EnglishChapterForm::Plain));
        };
        co_return co_await runOffThread(std::move(build));
    }

    // The first chapter of a translation: only the part of the bundle up to that chapter is
    // inflated, and nothing of it is decoded but the chapter itself.
    auto read = [source, path = englishBundlePath(translationId), code, chapter] {
        return readPlainChapter(source, path, code, chapter);
    };
    std::shared_ptr<const Chapter> first = co_await runOffThread(std::move(read));
    if (auto it = _bundles.find(translationId); it == _bundles.end() || it->second.source.lock() != source) {
        _bundles[translationId] = Held{source, nullptr, nullptr, false};
        // Packed a moment later, from the bundle read once more: the column is laid out and
        // painted first, without the packing's processor time and memory beside it, and nothing
        // of the bundle is held meanwhile.
        QTimer::singleShot(kPackDelayMs, [translationId] {
            runGuarded("Packing a parallel text", [translationId] { return _pack(translationId); });
        });
    }
    co_return first;
}

bool ParallelChapterLoader::isPacked(const QString& translationId) {
    const auto it = _bundles.find(translationId);
    return it != _bundles.end() && it->second.chapters && it->second.source.lock() == platformRegistry().assetBundle();
}

QCoro::Task<> ParallelChapterLoader::_pack(QString translationId) {
    Held& held = _bundles.at(translationId);
    const std::shared_ptr<const platform::AssetBundle> source = held.source.lock();
    // Once per entry: a start that an earlier entry of the same text scheduled finds it done or going.
    if (!source || held.chapters || held.packing) co_return;
    held.packing = true;
    const JsonDocument* const packing = held.bundle.get();
    auto pack = [bundle = held.bundle, source, path = englishBundlePath(translationId)] {
        std::shared_ptr<const PlainChapters> chapters;
        if (bundle) {
            chapters = PlainChapters::fromBundle(*bundle);
        } else {
            const Stored stored = readStored(*source, path);
            chapters = PlainChapters::fromStoredBundle(stored.bytes, stored.path);
        }
        releaseFreedMemory();
        return chapters;
    };
    std::shared_ptr<const PlainChapters> chapters;
    try {
        chapters = co_await runOffThread(std::move(pack));
    } catch (const std::exception& e) {
        // A damaged chapter stays a failure of that chapter alone: keep reading from the bundle.
        qCWarning(velorinLog) << "Parallel text" << translationId << "kept whole:" << e.what();
    }
    const auto it = _bundles.find(translationId);
    if (it == _bundles.end() || it->second.source.lock() != source || it->second.bundle.get() != packing)
        co_return;  // replaced meanwhile
    it->second.packing = false;
    if (!chapters) co_return;
    it->second.chapters = std::move(chapters);
    it->second.bundle.reset();
}

}  // namespace velorin
