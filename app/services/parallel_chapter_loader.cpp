#include "services/parallel_chapter_loader.h"

#include "app_platform.h"
#include "services/bible_assets.h"
#include "services/english_bundles.h"
#include "services/guarded_task.h"
#include "services/off_thread.h"

namespace velorin {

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
    std::shared_ptr<const JsonDocument> bundle;
    if (auto it = _bundles.find(translationId); it != _bundles.end() && it->second.source.lock() == source) {
        if (std::shared_ptr<const PlainChapters> chapters = it->second.chapters) {
            auto unpack = [chapters, code, chapter] { return std::make_shared<const Chapter>(chapters->chapter(code, chapter)); };
            co_return co_await runOffThread(std::move(unpack));
        }
        bundle = it->second.bundle;
    }
    if (!bundle) {
        // Held by the text service already, acquire hands back the same copy without reading.
        bundle = co_await EnglishBundles::acquire(translationId);
        _bundles[translationId] = Held{source, bundle, nullptr};
        runGuarded("Packing a parallel text", [translationId] { return _pack(translationId); });
    }
    // Built off the UI thread: the decoded bundle is read-only and shared. Only the work holds
    // it, so it is freed once its compact form replaces it, however long this task is kept.
    auto build = [bundle = std::move(bundle), code, chapter] {
        return std::make_shared<const Chapter>(buildEnglishChapter(*bundle, code, chapter, EnglishChapterForm::Plain));
    };
    co_return co_await runOffThread(std::move(build));
}

bool ParallelChapterLoader::holdsDecodedBundle(const QString& translationId) {
    const auto it = _bundles.find(translationId);
    return it != _bundles.end() && it->second.bundle;
}

QCoro::Task<> ParallelChapterLoader::_pack(QString translationId) {
    std::shared_ptr<const JsonDocument> bundle = _bundles.at(translationId).bundle;
    const JsonDocument* const packing = bundle.get();
    auto pack = [bundle = std::move(bundle)] { return PlainChapters::fromBundle(*bundle); };
    std::shared_ptr<const PlainChapters> chapters;
    try {
        chapters = co_await runOffThread(std::move(pack));
    } catch (const std::exception& e) {
        // A damaged chapter stays a failure of that chapter alone: keep reading from the bundle.
        qCWarning(velorinLog) << "Parallel text" << translationId << "kept whole:" << e.what();
        co_return;
    }
    const auto it = _bundles.find(translationId);
    if (it == _bundles.end() || it->second.bundle.get() != packing) co_return;  // replaced meanwhile
    it->second.chapters = std::move(chapters);
    it->second.bundle.reset();
}

}  // namespace velorin
