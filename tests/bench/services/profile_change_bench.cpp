// One change of a large profile in the real SQLite preference store, as the reader makes it: the
// time the UI thread spends on it (the reported time) and, as a counter, how long until the
// store's writer thread has it on disk.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "platform/sqlite_preference_store.h"
#include "services/profile_service.h"
#include "support/large_profile.h"
#include "support/test_support.h"

using namespace velorin;

namespace {

void BM_OneBookmarkToggledUiThread(benchmark::State& state) {
    QTemporaryDir dir;
    platform::SqlitePreferenceStore file(dir.filePath("prefs.sqlite3"));
    test::writeLargeProfile(file, static_cast<int>(state.range(0)));
    ProfileService profiles(file);
    test::await(profiles.initialize());
    const VerseReference verse(QStringLiteral("jhn"), 3, QStringLiteral("16"));
    double onDiskNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (const auto bookmark = profiles.getBookmark(verse)) {
            test::await(profiles.removeBookmark(bookmark->id()));
        } else {
            test::await(profiles.addBookmark(verse));
        }
        const qint64 uiThread = clock.nsecsElapsed();
        if (!file.flushLater()) state.SkipWithError("not written");
        onDiskNs += static_cast<double>(clock.nsecsElapsed());
        state.SetIterationTime(static_cast<double>(uiThread) / 1e9);
    }
    state.counters["on_disk_ms"] = onDiskNs / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_OneBookmarkToggledUiThread)->Arg(10'000)->Arg(50'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
