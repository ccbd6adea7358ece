/*
 * Imitates a slow or failing disk for tests: persist blocks while writes are held, then throws or
 * counts the write.
 */
#include "platform/memory_preference_store.h"

#include <chrono>

namespace velorin::platform {

MemoryPreferenceStore::~MemoryPreferenceStore() {
    // Releases any persist still waiting before stopWriter, so a writer thread is not stuck for up
    // to a minute.
    holdWrites(false);
    stopWriter();
}

void MemoryPreferenceStore::holdWrites(bool hold) {
    {
        std::lock_guard lock(_holdMutex);
        _held = hold;
    }
    _released.notify_all();
}

void MemoryPreferenceStore::persist(const QString& key, const Value* value) {
    {
        std::unique_lock lock(_holdMutex);
        // Goes on after a minute even while still held.
        _released.wait_for(lock, std::chrono::minutes(1), [this] { return !_held; });
    }
    if (_failWrites) throw PreferenceError((value ? "preference write failed: " : "preference remove failed: ") + key.toStdString());
    ++_writes;
}

}  // namespace velorin::platform
