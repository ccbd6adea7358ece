#pragma once
// Preferences in an SQLite file (WAL, full sync): each write is one transaction, so a crash never
// tears a value. Every write goes to the file on the store's own thread in the order given, so a
// crash leaves the writes up to some point and none after it; flushLater() waits for them.
// A file that cannot be opened is never removed or rewritten: the store reports why instead.
#include <memory>
#include <optional>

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

    // A store that keeps a failure to open instead of throwing it: ensureOpen() reports it and
    // tries again. Until then reads give what could be read from the file without writing to
    // it (nothing when it is damaged) and writes throw the failure.
    static std::shared_ptr<SqlitePreferenceStore> openLater(const QString& path);

    // The per-user database in the user's data folder.
    static QString defaultPath();

    // One string value read from or written to the file directly, for a process that needs only
    // a few keys (the notification delivery mode). A read gives none when the key is absent or
    // not a string; both throw PreferenceError when the file cannot be used.
    static std::optional<QString> readString(const QString& path, const QString& key);
    static void writeString(const QString& path, const QString& key, const QString& value);

    bool isOpen() const { return _db != nullptr; }
    void ensureOpen() override;
    void reload() override;

protected:
    void persist(const QString& key, const Value* value) override;
    void checkWritable() const override;

private:
    struct Deferred {};
    SqlitePreferenceStore(const QString& path, Deferred);

    // Opens a new connection and reads every value; on success the store uses both.
    void _open();
    void _write(const QString& key, const Value* value);
    static Values readAll(sqlite3* db);
    static Values _readWithoutWriting(const QString& path);

    const QString _path;
    std::optional<PreferenceError> _openError;
    // Reads come from memory; the file is only read when the store opens or reloads.
    sqlite3* _db = nullptr;
};

}  // namespace velorin::platform
