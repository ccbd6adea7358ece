// The sync service against the local emulators: a push of a 10,000-item profile, the pull and
// merge of the same, and pushes after one change. Writes are counted as they reach the store;
// our own CPU time and the longest stall of the event loop are reported with the figures.
// Skipped without the emulators.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <ctime>

#include "platform/keyring.h"
#include "platform/memory_preference_store.h"
#include "platform/network_http_transport.h"
#include "platform/rest_cloud_core.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/large_profile.h"
#include "support/test_support.h"

using namespace velorin;
using test::await;

namespace {

bool emulatorsConfigured(benchmark::State& state) {
    if (!qEnvironmentVariableIsEmpty("FIRESTORE_EMULATOR_HOST") &&
        !qEnvironmentVariableIsEmpty("FIREBASE_AUTH_EMULATOR_HOST"))
        return true;
    state.SkipWithError("emulators not configured");
    return false;
}

// The emulator's document store, counting the writes of each commit.
class CountingStore : public platform::DocumentStore {
public:
    explicit CountingStore(std::shared_ptr<platform::DocumentStore> store) : _store(std::move(store)) {}
    int writes = 0;
    int commits = 0;

    QCoro::Task<std::optional<platform::Document>> get(QString path) override { return _store->get(std::move(path)); }
    QCoro::Task<QList<platform::Document>> list(QString path) override { return _store->list(std::move(path)); }
    QCoro::Task<void> commit(QList<platform::Write> batch) override {
        writes += static_cast<int>(batch.size());
        ++commits;
        return _store->commit(std::move(batch));
    }

private:
    std::shared_ptr<platform::DocumentStore> _store;
};

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest gap between turns of the event loop while it runs, and the most CPU time the loop's
// thread used within one gap: a gap without it is the thread waiting (for a processor on a busy
// machine, or for its next event), not work of ours holding up the loop.
class StallWatch {
public:
    StallWatch() {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longest = std::max(_longest, _clock.restart());
            const double cpu = threadCpuMs();
            _busiest = std::max(_busiest, cpu - _cpu);
            _cpu = cpu;
        });
        _clock.start();
        _cpu = threadCpuMs();
        _timer.start();
    }
    qint64 longestMs() const { return _longest; }
    double busiestMs() const { return _busiest; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _longest = 0;
    double _cpu = 0;
    double _busiest = 0;
};

// One signed-in device whose sync service is ready and has merged once.
struct Device {
    // Anonymous, or on the e-mail account `email` (made when it does not exist yet).
    explicit Device(int items, const QString& email = {}) {
        core = std::make_shared<platform::RestCloudCore>(std::make_shared<platform::NetworkHttpTransport>(),
                                                         std::make_shared<platform::MemoryKeyring>());
        platform::CloudOptions options;
        options.apiKey = QStringLiteral("fake-api-key");
        options.projectId = QStringLiteral("demo-velorin");
        app = core->initializeApp(QStringLiteral("[DEFAULT]"), options);
        if (email.isEmpty()) {
            await(app->auth->signInAnonymously());
        } else {
            try {
                await(app->auth->signInWithEmail(email, QStringLiteral("secret-1")));
            } catch (const std::exception&) {
                await(app->auth->createUserWithEmail(email, QStringLiteral("secret-1")));
            }
        }
        const UserProfile profile = await(profiles.createProfile("Bench"));
        await(profiles.selectProfile(profile.id()));
        await(profiles.applyMergedData(test::makeLargeProfile(items)));
        store = std::make_shared<CountingStore>(app->firestore);
        // As the program does: what the cloud holds is remembered across starts.
        sync.setDigestStore(&prefs);
    }
    ~Device() { sync.dispose(); }
    void start() {
        await(sync.initialize(store, app->auth));
        // Waits for the restore that initialisation queued.
        await(sync.restoreForActiveProfile(false));
    }

    std::shared_ptr<platform::RestCloudCore> core;
    std::shared_ptr<platform::CloudApp> app;
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    FirestoreSyncService sync{profiles};
    std::shared_ptr<CountingStore> store;
};

void BM_FirstPushOf10000Items(benchmark::State& state) {
    if (!emulatorsConfigured(state)) return;
    // A just-started emulator compiles its code during its first few thousand writes and runs
    // several times slower meanwhile; another account's push first makes the figure about ours.
    {
        Device warmUp(5000);
        warmUp.start();
    }
    for (auto _ : state) {
        state.PauseTiming();
        Device device(10000);
        state.ResumeTiming();
        const double cpu = processCpuMs();
        StallWatch stalls;
        // Initialisation queues the first restore of a new account: an empty pull, then the
        // whole push; the second call waits for it.
        device.start();
        state.counters["cpu_ms"] = processCpuMs() - cpu;
        state.counters["longest_stall_ms"] = static_cast<double>(stalls.longestMs());
        state.counters["longest_busy_ms"] = stalls.busiestMs();
        state.counters["writes"] = device.store->writes;
        state.counters["commits"] = device.store->commits;
        if (device.sync.state().message != QStringLiteral("Synced successfully"))
            state.SkipWithError(qPrintable(device.sync.state().message.value_or("push failed")));
    }
}
BENCHMARK(BM_FirstPushOf10000Items)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PullAndMergeOf10000Items(benchmark::State& state) {
    if (!emulatorsConfigured(state)) return;
    Device device(10000);
    device.start();
    for (auto _ : state) {
        const SyncResult result = await(device.sync.pullFromCloud());
        if (!result.success) state.SkipWithError(qPrintable(result.message.value_or("pull failed")));
    }
}
BENCHMARK(BM_PullAndMergeOf10000Items)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A fresh installation signs in to an account that holds 10,000 items and restores: the pull
// records what the cloud holds, so its push writes only what differs (here nothing but the account
// document and the settings, which a pull does not read).
void BM_FirstRestoreOnAFreshInstallation(benchmark::State& state) {
    if (!emulatorsConfigured(state)) return;
    const QString email = QStringLiteral("restore-%1@bench.test").arg(QDateTime::currentMSecsSinceEpoch());
    {
        Device first(10000, email);
        first.start();
    }
    for (auto _ : state) {
        state.PauseTiming();
        Device fresh(0, email);
        await(fresh.sync.initialize(fresh.store, fresh.app->auth));
        const double cpu = processCpuMs();
        StallWatch stalls;
        state.ResumeTiming();
        const SyncResult result = await(fresh.sync.restoreForActiveProfile(false));
        state.PauseTiming();
        state.counters["cpu_ms"] = processCpuMs() - cpu;
        state.counters["longest_stall_ms"] = static_cast<double>(stalls.longestMs());
        state.counters["longest_busy_ms"] = stalls.busiestMs();
        state.counters["writes"] = fresh.store->writes;
        state.counters["items_pulled"] = static_cast<double>(fresh.profiles.profileData()->bookmarks().size() +
                                                             fresh.profiles.profileData()->underlines().size() +
                                                             fresh.profiles.profileData()->notes().size() +
                                                             fresh.profiles.profileData()->readingMarks().size());
        state.ResumeTiming();
        if (!result.success || fresh.sync.state().message != QStringLiteral("Synced successfully"))
            state.SkipWithError(qPrintable(fresh.sync.state().message.value_or("restore failed")));
    }
}
BENCHMARK(BM_FirstRestoreOnAFreshInstallation)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One new bookmark in a 10,000-item profile: the account document and the bookmark's.
void BM_PushAfterOneChangeTo10000Items(benchmark::State& state) {
    if (!emulatorsConfigured(state)) return;
    Device device(10000);
    device.start();
    int verse = 1;
    int writes = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        await(device.profiles.addBookmark(VerseReference("rev", 22, QString::number(verse++))));
        const int before = device.store->writes;
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        const SyncResult result = await(device.sync.syncToCloud());
        state.PauseTiming();
        writes += device.store->writes - before;
        cpu += processCpuMs() - cpuBefore;
        state.ResumeTiming();
        if (!result.success) state.SkipWithError(qPrintable(result.message.value_or("push failed")));
    }
    state.counters["writes_each"] = writes / static_cast<double>(state.iterations());
    state.counters["cpu_ms_each"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PushAfterOneChangeTo10000Items)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
