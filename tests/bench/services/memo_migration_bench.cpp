// The memo migration on a profile whose memos all share one id (8,000 of them), as a broken
// older client could leave it; the migration runs on every load.
#include <benchmark/benchmark.h>

#include "services/memo_migration.h"

using namespace velorin;

namespace {

void BM_MemoMigrationSharedIds(benchmark::State& state) {
    const DateTime at = DateTime::local(2021, 5, 6, 7, 8, 9);
    QList<VerseMemo> memos;
    for (int i = 0; i < state.range(0); ++i)
        memos.append(VerseMemo("7", VerseReference("gen", 1, QString::number(i % 31 + 1)), "text", at, at));
    const ProfileData data({}, {}, memos, {}, {}, {}, std::nullopt);
    for (auto _ : state) {
        auto migrated = migrateMemosToNotes(data, nullptr);
        benchmark::DoNotOptimize(migrated);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MemoMigrationSharedIds)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
