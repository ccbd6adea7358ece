#include "services/parallel_chapter_loader.h"

#include "services/bible_assets.h"
#include "services/english_bundles.h"
#include "services/off_thread.h"

namespace velorin {

std::map<QString, std::shared_ptr<const JsonDocument>> ParallelChapterLoader::_bundles;

QCoro::Task<std::shared_ptr<const Chapter>> ParallelChapterLoader::load(std::optional<QString> bookCode, QString bookId,
                                                                        int chapter, QString translationId) {
    if (translationId == QLatin1String("qtz")) {
        // Not cached: each call reads the file again.
        auto assets = currentAssetBundle();
        auto read = [assets, bookId, chapter] { return readMongolianChapter(*assets, bookId, chapter); };
        co_return co_await runOffThread(std::move(read));
    }
    if (!isEnglishTranslation(translationId)) co_return std::shared_ptr<const Chapter>();

    // Held here already, acquire hands back the same copy without reading.
    std::shared_ptr<const JsonDocument> bundle = co_await EnglishBundles::acquire(translationId);
    _bundles[translationId] = bundle;
    const QString code = bookCode.value_or(bookId.toUpper());
    // Built off the UI thread: the decoded bundle is read-only and shared.
    auto build = [bundle, code, chapter] {
        return std::make_shared<const Chapter>(buildEnglishChapter(*bundle, code, chapter, EnglishChapterForm::Plain));
    };
    co_return co_await runOffThread(std::move(build));
}

}  // namespace velorin
