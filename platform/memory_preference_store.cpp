#include "platform/memory_preference_store.h"

namespace velorin::platform {

void MemoryPreferenceStore::persist(const QString& key, const Value* value) {
    if (_failWrites) throw PreferenceError((value ? "preference write failed: " : "preference remove failed: ") + key.toStdString());
    ++_writes;
}

}  // namespace velorin::platform
