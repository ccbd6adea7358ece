// The UI thread's longest wait while the SQLite preference store writes a large value on its
// writer thread: the reported time is the longest single call of the UI thread (a plain write, a
// read, the key list) made every few milliseconds until the large value is on disk.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>

#include "platform/sqlite_preference_store.h"
#include "services/profile_service.h"

using namespace velorin;

namespace {

void BM_UiThreadLongestWaitDuringLargeWrite(benchmark::State& state) {
    QTemporaryDir dir;
    platform::SqlitePreferenceStore file(dir.filePath("prefs.sqlite3"));
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    const QString dataKey = ProfileService::dataKey(QStringLiteral("large"));
    double totalWrite = 0;
    int round = 0;
    for (auto _ : state) {
        std::atomic<bool> written = false;
        QElapsedTimer writeClock;
        writeClock.start();
        // A profile of this size with its photos, made and written on the writer thread.
        file.setUtf8StringLater(
            dataKey, [bytes, round] { return QByteArray(bytes, char('a' + round % 26)); },
            [&](std::exception_ptr) { written = true; });
        ++round;
        qint64 longest = 0;
        int i = 0;
        while (!written) {
            QElapsedTimer clock;
            clock.start();
            // What a profile switch does meanwhile.
            file.setString(ProfileService::activeProfileKey, QString::number(++i));
            benchmark::DoNotOptimize(file.getString(ProfileService::activeProfileKey));
            benchmark::DoNotOptimize(file.keys());
            longest = std::max(longest, clock.nsecsElapsed());
            QThread::msleep(5);
        }
        if (!file.flushLater()) state.SkipWithError("not written");
        totalWrite += static_cast<double>(writeClock.nsecsElapsed());
        state.SetIterationTime(static_cast<double>(longest) / 1e9);
    }
    state.counters["write_ms"] = totalWrite / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_UiThreadLongestWaitDuringLargeWrite)
    ->Arg(120)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
