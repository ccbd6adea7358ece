// A 10,000-item profile in the real SQLite preference store: "Mark all read" and "Clear" on
// Psalms (150 chapters) through the reading chart, and one small change written.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/sqlite_preference_store.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "services/reading_chart.h"
#include "support/large_profile.h"
#include "support/test_support.h"

using namespace velorin;

namespace {

// The file store, counting the writes that reach it.
class CountingPreferences : public platform::PreferenceStore {
public:
    // Forwards every read and write to the wrapped store, which must outlive this object. Each of
    // the five mutating calls, remove included, adds one to writes.
    explicit CountingPreferences(platform::PreferenceStore& store) : _store(store) {}
    int writes = 0;

    std::optional<QString> getString(const QString& key) const override { return _store.getString(key); }
    std::optional<bool> getBool(const QString& key) const override { return _store.getBool(key); }
    std::optional<QStringList> getStringList(const QString& key) const override { return _store.getStringList(key); }
    std::optional<Type> typeOf(const QString& key) const override { return _store.typeOf(key); }
    QStringList keys() const override { return _store.keys(); }
    void setString(const QString& key, const QString& value) override {
        ++writes;
        _store.setString(key, value);
    }
    void setUtf8String(const QString& key, const QByteArray& utf8) override {
        ++writes;
        _store.setUtf8String(key, utf8);
    }
    void setBool(const QString& key, bool value) override {
        ++writes;
        _store.setBool(key, value);
    }
    void setStringList(const QString& key, const QStringList& value) override {
        ++writes;
        _store.setStringList(key, value);
    }
    void remove(const QString& key) override {
        ++writes;
        _store.remove(key);
    }

private:
    platform::PreferenceStore& _store;
};

// A preference file holding a large profile as the active one, opened and loaded.
struct LargeProfile {
    // Declaration order matters: the directory exists before the file inside it is opened, and the
    // service, declared last, is destroyed before the stores it writes through.
    QTemporaryDir dir;
    platform::SqlitePreferenceStore file{dir.filePath("prefs.sqlite3")};
    CountingPreferences store{file};
    ProfileService profiles{store};
    qsizetype jsonBytes = 0;

    explicit LargeProfile(int items) {
        // Seeding writes straight to the file, bypassing the counter, so writes starts at zero.
        // jsonBytes is the UTF-8 size of the stored profile data.
        const UserProfile profile = test::writeLargeProfile(file, items);
        jsonBytes = file.getString(ProfileService::dataKey(profile.id()))->toUtf8().size();
        test::await(profiles.initialize());
    }
};

// Installs the asset registry globally for this object's lifetime and clears it on destruction.
// present() skips the benchmark when the English bundle hasn't been generated.
struct GeneratedAssets {
    platform::PluginRegistry registry;
    GeneratedAssets() {
        registry.setAssetBundle(std::make_shared<platform::FileAssetBundle>(test::assetRoot()));
        setPlatformRegistry(&registry);
    }
    ~GeneratedAssets() { setPlatformRegistry(nullptr); }
    static bool present(benchmark::State& state) {
        if (QFileInfo::exists(test::assetRoot() + "/assets/bible/bsb/bsb.json.gz")) return true;
        state.SkipWithError("the generated assets are not built");
        return false;
    }
};

// The book sheet's "Mark all read", then "Clear", by turns: 150 chapters change each time.
void BM_MarkAllReadOnPsalmsWith10000Items(benchmark::State& state) {
    if (!GeneratedAssets::present(state)) return;
    GeneratedAssets assets;
    BibleService bible;
    test::await(bible.useTranslation("bsb"));
    LargeProfile large(10000);
    ReadingChart chart(large.profiles, bible);
    // value flips each round, so rounds alternate between marking all of Psalms read (150
    // expected) and clearing it (0 expected).
    bool value = false;
    int notifications = 0;
    QObject::connect(&chart, &Observable::changed, [&] { ++notifications; });
    // Writes made while building the chart are excluded. writes_each then averages the loop's
    // writes per setAll, so 1.0 would mean one store write covering all 150 chapters.
    const int writesBefore = large.store.writes;
    for (auto _ : state) {
        value = !value;
        test::await(chart.setAll(QStringLiteral("psa"), value));
        if (chart.bookProgress(QStringLiteral("psa"))->read != (value ? 150 : 0)) state.SkipWithError("not marked");
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["writes_each"] = (large.store.writes - writesBefore) / iterations;
    state.counters["notifications_each"] = notifications / iterations;
    // json_bytes reports the stored profile's size, so the timings can be read against it.
    state.counters["json_bytes"] = static_cast<double>(large.jsonBytes);
}
BENCHMARK(BM_MarkAllReadOnPsalmsWith10000Items)->Unit(benchmark::kMillisecond)->UseRealTime();

// One chapter ticked: the whole profile written to the file.
void BM_ProfileChangeWrittenWith10000Items(benchmark::State& state) {
    LargeProfile large(10000);
    // Toggling Psalm 23 makes every iteration flip the mark's value rather than set the same value
    // again. No Bible assets are needed, since only the profile is touched.
    bool read = false;
    for (auto _ : state) {
        read = !read;
        test::await(large.profiles.setChapterRead(QStringLiteral("psa"), 23, read));
    }
    state.counters["json_bytes"] = static_cast<double>(large.jsonBytes);
}
BENCHMARK(BM_ProfileChangeWrittenWith10000Items)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
