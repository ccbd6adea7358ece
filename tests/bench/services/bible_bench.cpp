// Reading the Bible text on the generated assets: a translation switch, chapter builds and the
// book search must stay well inside a frame or two.
#include <benchmark/benchmark.h>

#include <QFileInfo>

#include "app_platform.h"
#include "l10n/book_names.h"
#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "services/bible_assets.h"
#include "services/bible_service.h"
#include "support/test_support.h"

using namespace velorin;

namespace {

// A registry of its own per benchmark, so no decoded bundle is shared between them.
struct GeneratedAssets {
    platform::PluginRegistry registry;
    std::shared_ptr<platform::FileAssetBundle> files;

    GeneratedAssets() : files(std::make_shared<platform::FileAssetBundle>(test::assetRoot())) {
        registry.setAssetBundle(files);
        setPlatformRegistry(&registry);
    }
    ~GeneratedAssets() { setPlatformRegistry(nullptr); }

    static bool present(benchmark::State& state) {
        if (QFileInfo::exists(test::assetRoot() + "/assets/bible/bsb/bsb.json.gz")) return true;
        state.SkipWithError("the generated assets are not built");
        return false;
    }
};

// Read the 1.3 MB bundle and the catalog entry, gunzip, parse, build the index: the whole switch
// as the service does it (decoding off the UI thread, one step at a time).
void BM_SwitchToEnglish(benchmark::State& state) {
    if (!GeneratedAssets::present(state)) return;
    GeneratedAssets assets;
    for (auto _ : state) {
        BibleService service;
        test::await(service.useTranslation("bsb"));
        benchmark::DoNotOptimize(service.index().get());
    }
}
BENCHMARK(BM_SwitchToEnglish)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chapter from a bundle in memory: John 3, and Psalm 119, the longest chapter (176 verses).
void BM_EnglishChapter(benchmark::State& state) {
    if (!GeneratedAssets::present(state)) return;
    GeneratedAssets assets;
    const auto bundle = readGzJsonAsset(*assets.files, englishBundlePath("bsb"));
    const QString code = state.range(0) == 0 ? "JHN" : "PSA";
    const int chapter = state.range(0) == 0 ? 3 : 119;
    for (auto _ : state) {
        const Chapter built = buildEnglishChapter(*bundle, code, chapter);
        benchmark::DoNotOptimize(built.verses.size());
    }
}
BENCHMARK(BM_EnglishChapter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MongolianChapter(benchmark::State& state) {
    if (!GeneratedAssets::present(state)) return;
    GeneratedAssets assets;
    for (auto _ : state) {
        const auto chapter = readMongolianChapter(*assets.files, "jhn", 3);
        benchmark::DoNotOptimize(chapter->verses.size());
    }
}
BENCHMARK(BM_MongolianChapter)->Unit(benchmark::kMicrosecond);

// The passage panel filters all 66 books of the Mongolian index on every keystroke; a query that
// matches nothing compares against every name.
void BM_BookSearch(benchmark::State& state) {
    if (!GeneratedAssets::present(state)) return;
    GeneratedAssets assets;
    const auto index = readMongolianIndex(*assets.files);
    const QString query = state.range(0) == 0 ? QStringLiteral("иоган") : QStringLiteral("xyz");
    for (auto _ : state) {
        int matches = 0;
        for (const BookMeta& book : index->books) matches += bookMatchesQuery(book, query);
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_BookSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
