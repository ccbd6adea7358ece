/*
 * Keeps every preference in memory and, once a writer thread is started, lets each set return at
 * once while that thread persists the queued writes in order. _give updates memory and records,
 * per key, what the file holds and the newest serial. _run persists one write and, when it is the
 * key's newest, makes memory match the file. A deferred text is built once, by whichever reader or
 * writer reaches it first; without a writer each set persists on the caller's thread.
 */
#include "platform/cached_preference_store.h"

#include <algorithm>

#include "platform/log.h"

namespace velorin::platform {

CachedPreferenceStore::~CachedPreferenceStore() {
    // A subclass stops its writer itself; this only catches one that forgot, without writing.
    {
        std::lock_guard lock(_queueMutex);
        // Emptying the queue before setting _stopping lets the loop's empty check end it after at
        // most the write it is already running.
        _waiting.clear();
        _stopping = true;
    }
    _wake.notify_all();
    if (_writer.joinable()) _writer.join();
}

// Runs make at most once per text: the first caller, reader or writer, marks it making and builds
// the bytes, while every other caller waits on settled and then gets the same bytes or the same
// exception.
QByteArray CachedPreferenceStore::_made(LaterText& text) {
    std::unique_lock lock(text.mutex);
    text.settled.wait(lock, [&] { return text.state != LaterText::State::making; });
    if (text.state == LaterText::State::made) return text.bytes;
    if (text.state == LaterText::State::failed) std::rethrow_exception(text.error);
    text.state = LaterText::State::making;
    std::function<QByteArray()> make = std::move(text.make);
    // Unlocked while make runs, so isSlowToRead and other callers can see the making state instead
    // of blocking on the mutex.
    lock.unlock();
    QByteArray bytes;
    std::exception_ptr error;
    try {
        bytes = make();
    } catch (...) {
        error = std::current_exception();
    }
    // What it held (a whole profile) goes now, not with the text.
    make = nullptr;
    lock.lock();
    text.state = error ? LaterText::State::failed : LaterText::State::made;
    text.bytes = bytes;
    text.error = error;
    lock.unlock();
    text.settled.notify_all();
    if (error) std::rethrow_exception(error);
    return bytes;
}

// A key whose newest write is a deferred text is read by building that text here, on the reader's
// thread, outside _mutex; the shared pointer keeps the text alive after _run erases the key's
// pending entry.
std::optional<CachedPreferenceStore::Value> CachedPreferenceStore::_current(const QString& key) const {
    std::shared_ptr<LaterText> text;
    {
        std::lock_guard lock(_mutex);
        const auto pending = _pending.constFind(key);
        if (pending != _pending.cend() && pending->text) {
            text = pending->text;
        } else {
            const auto it = _values.constFind(key);
            return it == _values.cend() ? std::nullopt : std::optional<Value>(it.value());
        }
    }
    try {
        return Value(Utf8Text{_made(*text)});
    } catch (...) {
        // Its write fails too and memory goes back; meanwhile the value given before it holds.
    }
    std::lock_guard lock(_mutex);
    const auto it = _values.constFind(key);
    return it == _values.cend() ? std::nullopt : std::optional<Value>(it.value());
}

std::optional<QString> CachedPreferenceStore::getString(const QString& key) const {
    const auto value = _current(key);
    if (!value) return std::nullopt;
    if (const auto* utf8 = std::get_if<Utf8Text>(&*value)) return QString::fromUtf8(utf8->bytes);
    if (const auto* text = std::get_if<QString>(&*value)) return *text;
    return std::nullopt;
}

std::optional<QByteArray> CachedPreferenceStore::getUtf8String(const QString& key) const {
    const auto value = _current(key);
    if (!value) return std::nullopt;
    if (const auto* utf8 = std::get_if<Utf8Text>(&*value)) return utf8->bytes;
    if (const auto* text = std::get_if<QString>(&*value)) return text->toUtf8();
    return std::nullopt;
}

std::optional<bool> CachedPreferenceStore::getBool(const QString& key) const {
    const auto value = _current(key);
    if (const bool* b = value ? std::get_if<bool>(&*value) : nullptr) return *b;
    return std::nullopt;
}

std::optional<QStringList> CachedPreferenceStore::getStringList(const QString& key) const {
    const auto value = _current(key);
    if (const auto* list = value ? std::get_if<QStringList>(&*value) : nullptr) return *list;
    return std::nullopt;
}

std::optional<PreferenceStore::Type> CachedPreferenceStore::typeOf(const QString& key) const {
    std::lock_guard lock(_mutex);
    const auto pending = _pending.constFind(key);
    if (pending != _pending.cend() && pending->text) return Type::String;
    const auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    return typeOfValue(it.value());
}

QStringList CachedPreferenceStore::keys() const {
    std::lock_guard lock(_mutex);
    QStringList result = _values.keys();
    for (auto it = _pending.cbegin(); it != _pending.cend(); ++it)
        if (it->text && !_values.contains(it.key())) result.append(it.key());
    result.sort();
    return result;
}

bool CachedPreferenceStore::isSlowToRead(const QString& key) const {
    std::shared_ptr<LaterText> text;
    {
        std::lock_guard lock(_mutex);
        const auto pending = _pending.constFind(key);
        if (pending == _pending.cend() || !pending->text) return false;
        text = pending->text;
    }
    std::lock_guard lock(text->mutex);
    return text->state == LaterText::State::waiting || text->state == LaterText::State::making;
}

bool CachedPreferenceStore::_writerRuns() const {
    std::lock_guard lock(_queueMutex);
    return _writerOn;
}

// Persists before touching memory, so a persist that throws reaches the caller and leaves the
// cache as it was; _persistMutex orders it against any other persist.
void CachedPreferenceStore::_writeNow(const QString& key, const Value* value) {
    std::lock_guard persistLock(_persistMutex);
    persist(key, value);
    std::lock_guard lock(_mutex);
    if (value) {
        _values.insert(key, *value);
    } else {
        _values.remove(key);
    }
}

void CachedPreferenceStore::_write(const QString& key, std::optional<Value> value) {
    if (!_writerRuns()) return _writeNow(key, value ? &*value : nullptr);
    // Only the writability check fails on the caller; a persist that fails later on the writer is
    // logged and reported by flushLater.
    checkWritable();
    Write write;
    write.key = key;
    write.value = std::move(value);
    _give(std::move(write));
}

void CachedPreferenceStore::setString(const QString& key, const QString& value) { _write(key, Value(value)); }
void CachedPreferenceStore::setUtf8String(const QString& key, const QByteArray& utf8) { _write(key, Value(Utf8Text{utf8})); }
void CachedPreferenceStore::setBool(const QString& key, bool value) { _write(key, Value(value)); }
void CachedPreferenceStore::setStringList(const QString& key, const QStringList& value) { _write(key, Value(value)); }
void CachedPreferenceStore::remove(const QString& key) { _write(key, std::nullopt); }

void CachedPreferenceStore::setUtf8StringLater(const QString& key, std::function<QByteArray()> make, LaterDone done) {
    // No writer: at once, as any other write.
    if (!_writerRuns()) return PreferenceStore::setUtf8StringLater(key, std::move(make), std::move(done));
    try {
        checkWritable();
    } catch (...) {
        // With a done callback the failure goes through it, as a failed write on the writer would;
        // without one it is thrown.
        if (!done) throw;
        done(std::current_exception());
        return;
    }
    auto text = std::make_shared<LaterText>();
    text->make = std::move(make);
    Write write;
    write.key = key;
    write.text = std::move(text);
    if (done) write.done.push_back(std::move(done));
    _give(std::move(write));
}

// Holds _mutex and _queueMutex together, so memory, the key's pending record and the queue change
// as one step. Example: setString(k, "a") gets serial 5 and shows at once in _values; a later text
// for k gets serial 6 and leaves _values at "a" until serial 6 is written.
void CachedPreferenceStore::_give(Write write) {
    std::lock_guard memoryLock(_mutex);
    std::lock_guard queueLock(_queueMutex);
    write.serial = ++_serial;
    auto pending = _pending.find(write.key);
    if (pending == _pending.end()) {
        // Nothing of this key is on its way: memory holds what the file holds.
        Pending fresh;
        if (const auto it = _values.constFind(write.key); it != _values.cend()) fresh.stored = it.value();
        pending = _pending.insert(write.key, std::move(fresh));
    }
    pending->newest = write.serial;
    // A plain value clears any earlier text of the key, so readers go back to _values.
    pending->text = write.text;
    if (!write.text) {
        if (write.value) {
            _values.insert(write.key, *write.value);
        } else {
            _values.remove(write.key);
        }
    }
    // A newer text of the key given last takes the older one's place: only the last matters,
    // and no other write comes between them.
    if (write.text && !_waiting.empty() && _waiting.back().text && _waiting.back().key == write.key) {
        Write& last = _waiting.back();
        last.serial = write.serial;
        last.text = std::move(write.text);
        for (LaterDone& done : write.done) last.done.push_back(std::move(done));
    } else {
        _waiting.push_back(std::move(write));
    }
    _wake.notify_one();
}

// Continuing the example: writing serial 5 records "a" as what the file holds but keeps the entry,
// since 6 is newer; writing serial 6 puts the made text in _values and erases the entry, or, if it
// failed, puts "a" back.
bool CachedPreferenceStore::_run(Write& write) {
    std::optional<Value> value = write.value;
    std::exception_ptr error;
    try {
        if (write.text) value = Value(Utf8Text{_made(*write.text)});
        std::lock_guard persistLock(_persistMutex);
        persist(write.key, value ? &*value : nullptr);
    } catch (const std::exception& e) {
        error = std::current_exception();
        qCWarning(velorinLog).noquote()
            << QStringLiteral("Preference not written: %1: %2").arg(write.key, QString::fromUtf8(e.what()));
    } catch (...) {
        error = std::current_exception();
        qCWarning(velorinLog).noquote() << QStringLiteral("Preference not written: %1").arg(write.key);
    }
    {
        std::lock_guard lock(_mutex);
        const auto pending = _pending.find(write.key);
        if (pending != _pending.end()) {
            // Only a successful persist changes what the file is known to hold; a failed one keeps
            // the earlier value for the fallback below.
            if (!error) pending->stored = value;
            if (pending->newest == write.serial) {
                // The newest value of the key: memory now holds what the file holds.
                if (error || write.text) {
                    if (pending->stored) {
                        _values.insert(write.key, *pending->stored);
                    } else {
                        _values.remove(write.key);
                    }
                }
                _pending.erase(pending);
            }
        }
    }
    // Before the writer counts as idle: once a flush returns, every report of the writes before
    // it has been made.
    for (const LaterDone& done : write.done) {
        try {
            done(error);
        } catch (...) {
            qCWarning(velorinLog).noquote() << QStringLiteral("Report of a preference write failed: %1").arg(write.key);
        }
    }
    return !error;
}

// Blocks until the queue is empty and no write runs, then reports whether any write failed since
// the last flush, clearing that mark so each failure is reported once.
bool CachedPreferenceStore::flushLater() {
    std::unique_lock lock(_queueMutex);
    _idle.wait(lock, [this] { return _waiting.empty() && !_running; });
    return !std::exchange(_writeFailed, false);
}

// Clears _stopping so a store whose writer was stopped can start one again; a second call while it
// runs does nothing.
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
    // Joined without the queue lock, which the writer needs to take its remaining writes; sets
    // made meanwhile still queue, since _writerOn stays true until the join ends.
    _writer.join();
    std::lock_guard lock(_queueMutex);
    _writerOn = false;
}

void CachedPreferenceStore::_writerLoop() {
    for (;;) {
        Write next;
        {
            std::unique_lock lock(_queueMutex);
            // After a stop is asked, the loop keeps taking writes until the queue is empty, so
            // queued sets are persisted rather than dropped.
            _wake.wait(lock, [this] { return _stopping || !_waiting.empty(); });
            if (_waiting.empty()) return;  // stopping, and nothing left to write
            next = std::move(_waiting.front());
            _waiting.pop_front();
            // _running covers the time between taking a write and finishing it, when the queue may
            // already be empty, so flushLater does not return early.
            _running = true;
        }
        const bool written = _run(next);
        {
            std::lock_guard lock(_queueMutex);
            _running = false;
            if (!written) _writeFailed = true;
        }
        _idle.notify_all();
    }
}

}  // namespace velorin::platform
