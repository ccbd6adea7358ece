#pragma once
// Preferences in an SQLite file (WAL, full sync): each write is one transaction that is on disk
// before the call returns, so a crash never loses or tears a value that a call reported written.
#include "platform/cached_preference_store.h"

struct sqlite3;

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT SqlitePreferenceStore : public CachedPreferenceStore {
public:
    // Opens (creating when needed) the database at the path; throws PreferenceError.
    explicit SqlitePreferenceStore(const QString& path);
    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    // The per-user database in the user's data folder.
    static QString defaultPath();

    // One string value read from or written to the file directly, for a process that needs only
    // a few keys (the notification delivery mode). A read gives none when the key is absent or
    // not a string; both throw PreferenceError when the file cannot be used.
    static std::optional<QString> readString(const QString& path, const QString& key);
    static void writeString(const QString& path, const QString& key, const QString& value);

protected:
    void persist(const QString& key, const Value* value) override;

private:
    void exec(const char* sql);
    void load();

    // Reads come from memory; the file is only read once, at open.
    sqlite3* _db = nullptr;
};

}  // namespace velorin::platform
