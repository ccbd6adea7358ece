// The asset build converts every source on each change of one, so the converters must stay fast.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bible_assets/english.h"
#include "bible_assets/io.h"
#include "bible_assets/osis_dump.h"
#include "bible_assets/usfm.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace velorin::assets;

namespace {

// USFM parsing, bundle JSON and gzip of the whole BSB, from files already in memory.
void BM_ConvertBsb(benchmark::State& state) {
    const fs::path folder = velorin::test::fixturePath("../../bible-src/bsb").toStdString();
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".usfm") files.emplace_back(entry.path().string(), readFile(entry.path()));
    }
    std::sort(files.begin(), files.end());
    for (auto _ : state) {
        std::vector<UsfmBook> books;
        for (const auto& [name, text] : files) books.push_back(parseUsfm(text, name));
        const auto gz = gzipCompress(bundleJson(englishFromUsfm(books), bsbEdition()).dump());
        benchmark::DoNotOptimize(gz.data());
    }
}
BENCHMARK(BM_ConvertBsb)->Unit(benchmark::kMillisecond);

// Markup clean-up of the KJV's mod2imp export (the build writes it into tools/sword/).
void BM_ParseKjvDump(benchmark::State& state) {
    const auto path = fs::path(velorin::test::binDir().toStdString()) / ".." / "tools" / "sword" / "engKJV2006eb.imp";
    if (!fs::exists(path)) {
        state.SkipWithError("the KJV export is not built");
        return;
    }
    const auto dump = readFile(path);
    for (auto _ : state) {
        auto bible = parseModuleDump(dump, path.string());
        benchmark::DoNotOptimize(bible.books.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dump.size()));
}
BENCHMARK(BM_ParseKjvDump)->Unit(benchmark::kMillisecond);

}  // namespace
