#include "platform/memory_preference_store.h"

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

std::optional<QString> MemoryPreferenceStore::getString(const QString& key) const {
    std::lock_guard lock(_mutex);
    return lookup<QString>(_values, key);
}

std::optional<bool> MemoryPreferenceStore::getBool(const QString& key) const {
    std::lock_guard lock(_mutex);
    return lookup<bool>(_values, key);
}

std::optional<QStringList> MemoryPreferenceStore::getStringList(const QString& key) const {
    std::lock_guard lock(_mutex);
    return lookup<QStringList>(_values, key);
}

std::optional<PreferenceStore::Type> MemoryPreferenceStore::typeOf(const QString& key) const {
    std::lock_guard lock(_mutex);
    auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    return static_cast<Type>(it.value().index());
}

QStringList MemoryPreferenceStore::keys() const {
    std::lock_guard lock(_mutex);
    QStringList result = _values.keys();
    result.sort();
    return result;
}

void MemoryPreferenceStore::write(const QString& key, Value value) {
    std::lock_guard lock(_mutex);
    if (_failWrites) throw PreferenceError("preference write failed: " + key.toStdString());
    ++_writes;
    _values.insert(key, std::move(value));
}

void MemoryPreferenceStore::setString(const QString& key, const QString& value) { write(key, value); }
void MemoryPreferenceStore::setBool(const QString& key, bool value) { write(key, value); }
void MemoryPreferenceStore::setStringList(const QString& key, const QStringList& value) { write(key, value); }

void MemoryPreferenceStore::remove(const QString& key) {
    std::lock_guard lock(_mutex);
    if (_failWrites) throw PreferenceError("preference remove failed: " + key.toStdString());
    ++_writes;
    _values.remove(key);
}

}  // namespace velorin::platform
