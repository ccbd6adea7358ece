#pragma once
// Preferences in an SQLite file (WAL, full sync): each write is one transaction that is on disk
// before the call returns, so a crash never loses or tears a value that a call reported written.
#include <QHash>
#include <mutex>
#include <variant>

#include "platform/preference_store.h"

struct sqlite3;

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT SqlitePreferenceStore : public PreferenceStore {
public:
    // Opens (creating when needed) the database at the path; throws PreferenceError.
    explicit SqlitePreferenceStore(const QString& path);
    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    // The per-user database in the user's data folder.
    static QString defaultPath();

    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    std::optional<Type> typeOf(const QString& key) const override;
    QStringList keys() const override;

    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void remove(const QString& key) override;

private:
    using Value = std::variant<QString, bool, QStringList>;
    void exec(const char* sql);
    void put(const QString& key, Value value);
    void load();

    mutable std::mutex _mutex;
    sqlite3* _db = nullptr;
    // Reads come from memory; the file is only read once, at open.
    QHash<QString, Value> _values;
};

}  // namespace velorin::platform
