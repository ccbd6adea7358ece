/*
 * Holds weak references to decoded English bundles, keyed by translation id. A bundle lives only
 * while some caller keeps its shared_ptr. An entry counts only when the asset bundle it was read
 * from is still the current one, so after a swap of asset bundles the old copy is read again.
 */
#include "services/english_bundles.h"

#include <map>

#include "app_platform.h"
#include "services/bible_assets.h"

namespace velorin {

namespace {

struct Entry {
    // A bundle belongs to the asset bundle it was read from (tests swap asset bundles).
    std::weak_ptr<const platform::AssetBundle> source;
    std::weak_ptr<const JsonDocument> bundle;
};

std::map<QString, Entry>& entries() {
    static std::map<QString, Entry> map;
    return map;
}

}  // namespace

QCoro::Task<std::shared_ptr<const JsonDocument>> EnglishBundles::acquire(QString translationId) {
    const QString path = englishBundlePath(translationId);
    const std::shared_ptr<const platform::AssetBundle> source = platformRegistry().assetBundle();
    // A hit needs both the same asset bundle and a bundle that is still held. Otherwise the code
    // falls through and loads the bundle again.
    if (auto it = entries().find(translationId); it != entries().end() && it->second.source.lock() == source) {
        if (auto bundle = it->second.bundle.lock()) co_return bundle;
    }
    std::shared_ptr<const JsonDocument> bundle = co_await loadGzJsonAsset(path);
    // The entry is written only after a successful load, so a failure leaves the map as it was. A
    // later load overwrites an expired entry.
    entries()[translationId] = Entry{source, bundle};
    co_return bundle;
}

std::shared_ptr<const JsonDocument> EnglishBundles::held(const QString& translationId) {
    const auto it = entries().find(translationId);
    if (it == entries().end() || it->second.source.lock() != platformRegistry().assetBundle()) return nullptr;
    return it->second.bundle.lock();
}

}  // namespace velorin
