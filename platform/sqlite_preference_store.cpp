#include "platform/sqlite_preference_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace velorin::platform {

namespace {

enum StoredType : int { kString = 0, kBool = 1, kStringList = 2 };

std::string errorText(sqlite3* db, const std::string& what) {
    return what + ": " + (db ? sqlite3_errmsg(db) : "no database");
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : _db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK)
            throw PreferenceError(errorText(db, "preference statement"));
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindText(int index, const QByteArray& utf8) {
        if (sqlite3_bind_text(_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            throw PreferenceError(errorText(_db, "preference bind"));
    }
    void bindInt(int index, int value) {
        if (sqlite3_bind_int(_stmt, index, value) != SQLITE_OK)
            throw PreferenceError(errorText(_db, "preference bind"));
    }
    int step() {
        int rc = sqlite3_step(_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw PreferenceError(errorText(_db, "preference step"));
        return rc;
    }
    sqlite3_stmt* get() const { return _stmt; }

private:
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
};

QString columnText(sqlite3_stmt* stmt, int col) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt, col));
}

QByteArray encodeList(const QStringList& list) {
    nlohmann::json array = nlohmann::json::array();
    for (const QString& s : list) array.push_back(s.toStdString());
    return QByteArray::fromStdString(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<QStringList> decodeList(const QString& text) {
    try {
        auto array = nlohmann::json::parse(text.toStdString());
        if (!array.is_array()) return std::nullopt;
        QStringList out;
        for (const auto& item : array) {
            if (!item.is_string()) return std::nullopt;
            out << QString::fromStdString(item.get<std::string>());
        }
        return out;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

SqlitePreferenceStore::SqlitePreferenceStore(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (sqlite3_open_v2(path.toUtf8().constData(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        std::string message = errorText(_db, "cannot open preferences");
        sqlite3_close(_db);
        _db = nullptr;
        throw PreferenceError(message);
    }
    sqlite3_busy_timeout(_db, 5000);
    try {
        // Large pages: a profile of megabytes is one value, written whole at every change, and
        // each 4 KiB page of it would cost its own read and write call. Takes effect in a new file.
        exec("PRAGMA page_size=65536");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // Debian builds SQLite with secure_delete on, so every overwrite of a large value (a
        // profile of megabytes) would also zero its old pages and write them out again. FAST
        // still clears deleted content from table pages, without the extra I/O.
        exec("PRAGMA secure_delete=FAST");
        exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID");
        load();
    } catch (...) {
        sqlite3_close(_db);
        _db = nullptr;
        throw;
    }
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    if (_db) sqlite3_close(_db);
}

QString SqlitePreferenceStore::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("preferences.sqlite3"));
}

namespace {

// A short-lived connection to the file, for single reads and writes.
class Connection {
public:
    Connection(const QString& path, int flags) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
            std::string message = errorText(db, "cannot open preferences");
            sqlite3_close(db);
            throw PreferenceError(message);
        }
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* db = nullptr;
};

}  // namespace

std::optional<QString> SqlitePreferenceStore::readString(const QString& path, const QString& key) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    Connection connection(path, SQLITE_OPEN_READONLY);
    Statement select(connection.db, "SELECT type, value FROM prefs WHERE key = ?1");
    select.bindText(1, key.toUtf8());
    if (select.step() != SQLITE_ROW || sqlite3_column_int(select.get(), 0) != kString) return std::nullopt;
    return columnText(select.get(), 1);
}

void SqlitePreferenceStore::writeString(const QString& path, const QString& key, const QString& value) {
    Connection connection(path, SQLITE_OPEN_READWRITE);
    Statement upsert(connection.db, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                                    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    upsert.bindText(1, key.toUtf8());
    upsert.bindInt(2, kString);
    upsert.bindText(3, value.toUtf8());
    upsert.step();
}

void SqlitePreferenceStore::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = std::string("preference setup: ") + (error ? error : "unknown");
        sqlite3_free(error);
        throw PreferenceError(message);
    }
}

void SqlitePreferenceStore::load() {
    Statement select(_db, "SELECT key, type, value FROM prefs");
    while (select.step() == SQLITE_ROW) {
        sqlite3_stmt* s = select.get();
        QString key = columnText(s, 0);
        QString text = columnText(s, 2);
        switch (sqlite3_column_int(s, 1)) {
        case kString: seed(key, text); break;
        case kBool: seed(key, text == QLatin1String("true")); break;
        case kStringList:
            if (auto list = decodeList(text)) seed(key, *list);
            else qCWarning(velorinLog) << "Preference with an unreadable list skipped:" << key;
            break;
        default: qCWarning(velorinLog) << "Preference of an unknown type skipped:" << key;
        }
    }
}

void SqlitePreferenceStore::persist(const QString& key, const Value* value) {
    if (!value) {
        Statement del(_db, "DELETE FROM prefs WHERE key = ?1");
        del.bindText(1, key.toUtf8());
        del.step();
        return;
    }
    QByteArray payload;
    switch (value->index()) {
    case kString: payload = std::get<QString>(*value).toUtf8(); break;
    case kBool: payload = std::get<bool>(*value) ? "true" : "false"; break;
    case kStringList: payload = encodeList(std::get<QStringList>(*value)); break;
    }
    Statement upsert(_db, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    upsert.bindText(1, key.toUtf8());
    upsert.bindInt(2, int(value->index()));
    upsert.bindText(3, payload);
    upsert.step();
}

}  // namespace velorin::platform
