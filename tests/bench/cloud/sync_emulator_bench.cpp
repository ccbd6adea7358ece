// The sync service against the local emulators: a push of a 10,000-item profile, the pull and
// merge of the same, and a push after one change to a 2,000-item profile. Skipped without the
// emulators.
#include <benchmark/benchmark.h>

#include "platform/keyring.h"
#include "platform/memory_preference_store.h"
#include "platform/network_http_transport.h"
#include "platform/rest_cloud_core.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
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

// A profile of bookmarks, highlights and short notes, `items` in all.
ProfileData profileOf(int items) {
    QList<Bookmark> bookmarks;
    QList<Underline> underlines;
    QList<Note> notes;
    for (int i = 0; i < items; ++i) {
        const VerseReference reference("psa", 1 + i % 150, QString::number(1 + i / 150));
        switch (i % 5) {
            case 0:
            case 1:
                bookmarks.append(Bookmark(reference));
                break;
            case 2:
            case 3:
                underlines.append(Underline(reference, HighlightColor::blue));
                break;
            default:
                notes.append(Note(
                    "Note", "A few lines of a note\nwith a second line",
                    Note::Options{.linkedVerses = QList<VerseReference>{reference}, .spans = {NoteSpan(0, 5, true)}}));
        }
    }
    return ProfileData(bookmarks, underlines, {}, notes, {}, {}, std::nullopt);
}

// One signed-in device whose sync service is ready and has merged once.
struct Device {
    explicit Device(int items) {
        core = std::make_shared<platform::RestCloudCore>(std::make_shared<platform::NetworkHttpTransport>(),
                                                         std::make_shared<platform::MemoryKeyring>());
        platform::CloudOptions options;
        options.apiKey = QStringLiteral("fake-api-key");
        options.projectId = QStringLiteral("demo-velorin");
        app = core->initializeApp(QStringLiteral("[DEFAULT]"), options);
        await(app->auth->signInAnonymously());
        const UserProfile profile = await(profiles.createProfile("Bench"));
        await(profiles.selectProfile(profile.id()));
        await(profiles.applyMergedData(profileOf(items)));
    }
    ~Device() { sync.dispose(); }
    void start() {
        await(sync.initialize(app->firestore, app->auth));
        // Waits for the restore that initialisation queued.
        await(sync.restoreForActiveProfile(false));
    }

    std::shared_ptr<platform::RestCloudCore> core;
    std::shared_ptr<platform::CloudApp> app;
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    FirestoreSyncService sync{profiles};
};

void BM_FirstPushOf10000Items(benchmark::State& state) {
    if (!emulatorsConfigured(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        Device device(10000);
        state.ResumeTiming();
        // Initialisation queues the first restore of a new account: an empty pull, then the
        // whole push; the second call waits for it.
        device.start();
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

void BM_PushAfterOneChangeTo2000Items(benchmark::State& state) {
    if (!emulatorsConfigured(state)) return;
    Device device(2000);
    device.start();
    int verse = 1;
    for (auto _ : state) {
        state.PauseTiming();
        await(device.profiles.addBookmark(VerseReference("rev", 22, QString::number(verse++))));
        state.ResumeTiming();
        const SyncResult result = await(device.sync.syncToCloud());
        if (!result.success) state.SkipWithError(qPrintable(result.message.value_or("push failed")));
    }
}
BENCHMARK(BM_PushAfterOneChangeTo2000Items)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
