#pragma once
// The SQLite preference store on a slow disk: while held, each write waits before it goes to the
// file (at most a minute), and a write of a key may be made to fail, as on a full disk.
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/sqlite_preference_store.h"

namespace velorin::test {

class SlowSqliteStore : public platform::SqlitePreferenceStore {
public:
    using SqlitePreferenceStore::SqlitePreferenceStore;
    ~SlowSqliteStore() override {
        hold(false);
        // The writer calls persist below; it must end before this part of the object goes.
        stopWriter();
    }

    void hold(bool held) {
        {
            std::lock_guard lock(_mutex);
            _held = held;
        }
        _released.notify_all();
    }
    // The next write of the key to reach the file fails; the ones after it do not.
    void failNext(const QString& key) {
        std::lock_guard lock(_mutex);
        _failing = key;
    }
    // Writes that reached the file.
    int persisted() const { return _persisted; }
    // Their keys, in the order they reached it.
    QStringList persistedKeys() const {
        std::lock_guard lock(_mutex);
        return _keys;
    }

protected:
    void persist(const QString& key, const Value* value) override {
        {
            std::unique_lock lock(_mutex);
            _released.wait_for(lock, std::chrono::minutes(1), [this] { return !_held; });
            if (!_failing.isEmpty() && key == _failing) {
                _failing.clear();
                throw platform::PreferenceError("no space left", platform::PreferenceError::Reason::full);
            }
        }
        SqlitePreferenceStore::persist(key, value);
        std::lock_guard lock(_mutex);
        _keys.append(key);
        ++_persisted;
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _released;
    bool _held = false;
    QString _failing;
    QStringList _keys;
    std::atomic<int> _persisted = 0;
};

}  // namespace velorin::test
