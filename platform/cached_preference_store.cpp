#include "platform/cached_preference_store.h"

#include <algorithm>

#include "platform/log.h"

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

CachedPreferenceStore::~CachedPreferenceStore() {
    // A subclass stops its writer itself; this only catches one that forgot, without writing.
    {
        std::lock_guard lock(_queueMutex);
        _waiting.clear();
        _stopping = true;
    }
    _wake.notify_all();
    if (_writer.joinable()) _writer.join();
}

std::optional<QString> CachedPreferenceStore::getString(const QString& key) const {
    std::lock_guard lock(_mutex);
    auto it = _values.constFind(key);
    if (it != _values.cend()) {
        if (const auto* utf8 = std::get_if<Utf8Text>(&it.value())) return QString::fromUtf8(utf8->bytes);
    }
    return lookup<QString>(_values, key);
}

std::optional<QByteArray> CachedPreferenceStore::getUtf8String(const QString& key) const {
    std::lock_guard lock(_mutex);
    auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    if (const auto* utf8 = std::get_if<Utf8Text>(&it.value())) return utf8->bytes;
    if (const auto* text = std::get_if<QString>(&it.value())) return text->toUtf8();
    return std::nullopt;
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
    std::lock_guard persistLock(_persistMutex);
    _runWaiting(&key);
    persist(key, &value);
    std::lock_guard lock(_mutex);
    _values.insert(key, std::move(value));
}

void CachedPreferenceStore::setString(const QString& key, const QString& value) { write(key, value); }
void CachedPreferenceStore::setUtf8String(const QString& key, const QByteArray& utf8) { write(key, Utf8Text{utf8}); }
void CachedPreferenceStore::setBool(const QString& key, bool value) { write(key, value); }
void CachedPreferenceStore::setStringList(const QString& key, const QStringList& value) { write(key, value); }

void CachedPreferenceStore::remove(const QString& key) {
    std::lock_guard persistLock(_persistMutex);
    _runWaiting(&key);
    persist(key, nullptr);
    std::lock_guard lock(_mutex);
    _values.remove(key);
}

void CachedPreferenceStore::setUtf8StringLater(const QString& key, std::function<QByteArray()> make, LaterDone done) {
    {
        std::lock_guard lock(_queueMutex);
        if (_writerOn) {
            // A newer text of a key still waiting takes its place: only the last one matters.
            const auto same = std::find_if(_waiting.begin(), _waiting.end(),
                                           [&](const LaterWrite& waiting) { return waiting.key == key; });
            if (same != _waiting.end()) {
                same->make = std::move(make);
                if (done) same->done.push_back(std::move(done));
            } else {
                LaterWrite write{key, std::move(make), {}};
                if (done) write.done.push_back(std::move(done));
                _waiting.push_back(std::move(write));
            }
            _wake.notify_one();
            return;
        }
    }
    // No writer: at once, as any other write.
    PreferenceStore::setUtf8StringLater(key, std::move(make), std::move(done));
}

bool CachedPreferenceStore::flushLater() {
    std::lock_guard persistLock(_persistMutex);
    _runWaiting();
    return !std::exchange(_laterFailed, false);
}

void CachedPreferenceStore::_runWaiting(const QString* key) {
    for (;;) {
        LaterWrite next;
        {
            std::lock_guard lock(_queueMutex);
            if (_waiting.empty()) return;
            // Another key's write may stay for the writer thread: the caller need not make it.
            if (key && std::none_of(_waiting.begin(), _waiting.end(),
                                    [&](const LaterWrite& waiting) { return waiting.key == *key; }))
                return;
            next = std::move(_waiting.front());
            _waiting.pop_front();
        }
        _runLater(next);
    }
}

void CachedPreferenceStore::_runLater(LaterWrite& write) {
    std::exception_ptr error;
    try {
        Value value = Utf8Text{write.make()};
        persist(write.key, &value);
        std::lock_guard lock(_mutex);
        _values.insert(write.key, std::move(value));
    } catch (const std::exception& e) {
        error = std::current_exception();
        qCWarning(velorinLog).noquote()
            << QStringLiteral("Preference not written: %1: %2").arg(write.key, QString::fromUtf8(e.what()));
    } catch (...) {
        error = std::current_exception();
        qCWarning(velorinLog).noquote() << QStringLiteral("Preference not written: %1").arg(write.key);
    }
    if (error) _laterFailed = true;
    // Still under the persist lock: once a flush returns, every report of the writes before it
    // has been made.
    for (const LaterDone& done : write.done) {
        try {
            done(error);
        } catch (...) {
            qCWarning(velorinLog).noquote() << QStringLiteral("Report of a preference write failed: %1").arg(write.key);
        }
    }
}

void CachedPreferenceStore::startWriter() {
    std::lock_guard lock(_queueMutex);
    if (_writerOn) return;
    _stopping = false;
    _writerOn = true;
    _writer = std::thread([this] { _writerLoop(); });
}

void CachedPreferenceStore::stopWriter() {
    {
        std::lock_guard lock(_queueMutex);
        if (!_writerOn) return;
        _stopping = true;
    }
    _wake.notify_all();
    _writer.join();
    std::lock_guard lock(_queueMutex);
    _writerOn = false;
}

void CachedPreferenceStore::_writerLoop() {
    for (;;) {
        {
            std::unique_lock lock(_queueMutex);
            _wake.wait(lock, [this] { return _stopping || !_waiting.empty(); });
            if (_waiting.empty()) return;  // stopping, and nothing left to write
        }
        // The write is taken from the queue only with the persist lock held, so a write made
        // meanwhile on another thread either runs it first or comes after it.
        std::lock_guard persistLock(_persistMutex);
        _runWaiting();
    }
}

}  // namespace velorin::platform
