#pragma once
// Preferences held in memory only, for tests.
#include "platform/cached_preference_store.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT MemoryPreferenceStore : public CachedPreferenceStore {
public:
    // Makes every following write throw, to test callers' failure paths.
    void setFailWrites(bool fail) { _failWrites = fail; }
    int writeCount() const { return _writes; }

protected:
    void persist(const QString& key, const Value* value) override;

private:
    bool _failWrites = false;
    int _writes = 0;
};

}  // namespace velorin::platform
