#include "platform/cached_preference_store.h"

namespace velorin::platform {

namespace {
template <typename T, typename Map>
std::optional<T> lookup(const Map& values, const QString& key) {
    auto it = values.constFind(key);
    if (it == values.cend()) return std::nullopt;
    if (const T* v = std::get_if<T>(&it.value())) return *v;
    return std::nullopt;
}
}  // namespace

std::optional<QString> CachedPreferenceStore::getString(const QString& key) const {
    std::lock_guard lock(_mutex);
    auto it = _values.constFind(key);
    if (it != _values.cend()) {
        if (const auto* utf8 = std::get_if<Utf8Text>(&it.value())) return QString::fromUtf8(utf8->bytes);
    }
    return lookup<QString>(_values, key);
}

std::optional<bool> CachedPreferenceStore::getBool(const QString& key) const {
    std::lock_guard lock(_mutex);
    return lookup<bool>(_values, key);
}

std::optional<QStringList> CachedPreferenceStore::getStringList(const QString& key) const {
    std::lock_guard lock(_mutex);
    return lookup<QStringList>(_values, key);
}

std::optional<PreferenceStore::Type> CachedPreferenceStore::typeOf(const QString& key) const {
    std::lock_guard lock(_mutex);
    auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    return typeOfValue(it.value());
}

QStringList CachedPreferenceStore::keys() const {
    std::lock_guard lock(_mutex);
    QStringList result = _values.keys();
    result.sort();
    return result;
}

void CachedPreferenceStore::write(const QString& key, Value value) {
    std::lock_guard lock(_mutex);
    persist(key, &value);
    _values.insert(key, std::move(value));
}

void CachedPreferenceStore::setString(const QString& key, const QString& value) { write(key, value); }
void CachedPreferenceStore::setUtf8String(const QString& key, const QByteArray& utf8) { write(key, Utf8Text{utf8}); }
void CachedPreferenceStore::setBool(const QString& key, bool value) { write(key, value); }
void CachedPreferenceStore::setStringList(const QString& key, const QStringList& value) { write(key, value); }

void CachedPreferenceStore::remove(const QString& key) {
    std::lock_guard lock(_mutex);
    persist(key, nullptr);
    _values.remove(key);
}

}  // namespace velorin::platform
