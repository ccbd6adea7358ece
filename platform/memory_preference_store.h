#pragma once
// Preferences held in memory only, for tests. Writes are made at once unless the store is given a
// writer thread (useWriterThread), as the file store has.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/cached_preference_store.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT MemoryPreferenceStore : public CachedPreferenceStore {
public:
    ~MemoryPreferenceStore() override;

    // Makes every following write throw, to test callers' failure paths.
    void setFailWrites(bool fail) { _failWrites = fail; }
    int writeCount() const { return _writes; }
    // From now on every write goes to a thread of the store's own.
    void useWriterThread() { startWriter(); }
    // While held, every write waits before it is made, as on a slow disk (at most a minute).
    void holdWrites(bool hold);

protected:
    void persist(const QString& key, const Value* value) override;

private:
    std::atomic<bool> _failWrites = false;
    std::atomic<int> _writes = 0;
    std::mutex _holdMutex;
    std::condition_variable _released;
    bool _held = false;
};

}  // namespace velorin::platform
