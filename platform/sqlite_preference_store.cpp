#include "platform/sqlite_preference_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/private_files.h"

namespace velorin::platform {

namespace {

enum StoredType : int { kString = 0, kBool = 1, kStringList = 2 };

std::string errorText(sqlite3* db, const std::string& what) {
    return what + ": " + (db ? sqlite3_errmsg(db) : "no database");
}

PreferenceError failure(sqlite3* db, int code, const std::string& what, const QString& path);

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : _db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK)
            throw PreferenceError(errorText(db, "preference statement"));
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // `keep`: the bytes outlive the statement's step, so SQLite need not copy them.
    void bindText(int index, const QByteArray& utf8, bool keep = false) {
        if (sqlite3_bind_text(_stmt, index, utf8.constData(), int(utf8.size()),
                              keep ? SQLITE_STATIC : SQLITE_TRANSIENT) != SQLITE_OK)
            throw PreferenceError(errorText(_db, "preference bind"));
    }
    void bindInt(int index, int value) {
        if (sqlite3_bind_int(_stmt, index, value) != SQLITE_OK)
            throw PreferenceError(errorText(_db, "preference bind"));
    }
    int step() {
        int rc = sqlite3_step(_stmt);
        // A full disk or a file made read-only while the program runs is told as such.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw failure(_db, sqlite3_extended_errcode(_db), "preference step", {});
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

// Why a connection failed, from SQLite's code and the system's errno, so that the interface can
// say what a person can do about it.
PreferenceError failure(sqlite3* db, int code, const std::string& what, const QString& path) {
    const int primary = code & 0xff;
    const int sysErrno = db ? sqlite3_system_errno(db) : 0;
    const std::string detail = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)) +
                               (sysErrno ? std::string(" (errno ") + std::to_string(sysErrno) + ")" : std::string());
    using Reason = PreferenceError::Reason;
    Reason reason = Reason::failed;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        reason = Reason::damaged;
    } else if (primary == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT) {
        reason = Reason::full;
    } else if (primary == SQLITE_READONLY || sysErrno == EACCES || sysErrno == EPERM || sysErrno == EROFS) {
        reason = Reason::readOnly;
    } else if (primary == SQLITE_CANTOPEN) {
        const QFileInfo file(path);
        const QFileInfo folder(file.absolutePath());
        if ((file.exists() && !file.isWritable()) || (folder.exists() && !folder.isWritable()))
            reason = Reason::readOnly;
    }
    return PreferenceError(detail, reason, path);
}

}  // namespace

// Reads a file that the store could not open, without writing anything beside it, so that the
// interface can still show itself in the stored language and theme. Nothing when it is damaged.
CachedPreferenceStore::Values SqlitePreferenceStore::_readWithoutWriting(const QString& path) {
    if (!QFileInfo(path).isFile()) return {};
    const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
    sqlite3* db = nullptr;
    CachedPreferenceStore::Values values;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        try {
            values = readAll(db);
        } catch (const PreferenceError& e) {
            qCInfo(velorinLog) << "Preferences not readable either:" << e.what();
        }
    }
    sqlite3_close(db);
    return values;
}

SqlitePreferenceStore::SqlitePreferenceStore(const QString& path) : _path(path) {
    _open();
    startWriter();
}

SqlitePreferenceStore::SqlitePreferenceStore(const QString& path, Deferred) : _path(path) { startWriter(); }

std::shared_ptr<SqlitePreferenceStore> SqlitePreferenceStore::openLater(const QString& path) {
    std::shared_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(path, Deferred{}));
    try {
        store->_open();
    } catch (const PreferenceError& e) {
        qCWarning(velorinLog) << "Preferences not opened:" << e.what();
        store->_openError = e;
        store->refill([&] { return _readWithoutWriting(path); });
    }
    return store;
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    stopWriter();
    if (_db) sqlite3_close(_db);
}

QString SqlitePreferenceStore::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("preferences.sqlite3"));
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
    // The side files that this write may create take the database's mode.
    keepPrivate(path);
    Connection connection(path, SQLITE_OPEN_READWRITE);
    Statement upsert(connection.db,
                     "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    upsert.bindText(1, key.toUtf8());
    upsert.bindInt(2, kString);
    upsert.bindText(3, value.toUtf8());
    upsert.step();
}

void SqlitePreferenceStore::ensureOpen() {
    if (_db) return;
    flushLater();
    _open();
}

void SqlitePreferenceStore::reload() {
    // The connection is replaced: the writer must not be using it.
    flushLater();
    _open();
}

void SqlitePreferenceStore::_open() {
    // The folder is made when missing; an existing file is only ever opened, never replaced.
    const QString folder = QFileInfo(_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        // mkpath gives no reason; making the first missing folder again tells it.
        QString missing = folder;
        while (!QFileInfo(QFileInfo(missing).absolutePath()).exists()) missing = QFileInfo(missing).absolutePath();
        const int error = ::mkdir(QFile::encodeName(missing).constData(), 0700) == 0 ? 0 : errno;
        const bool denied = error == EACCES || error == EPERM || error == EROFS;
        PreferenceError noFolder(
            "cannot make the preference folder " + missing.toStdString() + " (errno " + std::to_string(error) + ")",
            denied            ? PreferenceError::Reason::readOnly
            : error == ENOSPC ? PreferenceError::Reason::full
                              : PreferenceError::Reason::failed,
            _path);
        _openError = noFolder;
        throw noFolder;
    }
    // Notes, photos and linked e-mail addresses are nobody else's business. SQLite gives its side
    // files the mode of the database, so a new database starts owner-only and older files lose
    // what others could read.
    keepPrivate(folder);
    const QStringList files{_path, _path + QStringLiteral("-wal"), _path + QStringLiteral("-shm")};
    for (const QString& file : files) keepPrivate(file);
    if (const int created = ::open(QFile::encodeName(_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created >= 0)
        ::close(created);
    // SQLite would open a file it may not write read-only and make its side files read-only too,
    // which would keep the store read-only after the file itself is fixed.
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
            const int error = errno;
            PreferenceError readOnly(
                "preferences are read-only: " + file.toStdString() + " (errno " + std::to_string(error) + ")",
                PreferenceError::Reason::readOnly, _path);
            _openError = readOnly;
            throw readOnly;
        }
    }
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(_path.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    const auto fail = [&](int code, const std::string& what) {
        PreferenceError error = failure(db, code, what, _path);
        sqlite3_close(db);
        _openError = error;
        throw error;
    };
    if (opened != SQLITE_OK)
        fail(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : opened, "cannot open preferences");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    for (const char* sql : {// Large pages: a profile of megabytes is one value, written whole at every
                            // change, and each 4 KiB page of it would cost its own read and write
                            // call. Takes effect in a new file.
                            "PRAGMA page_size=65536", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                            // Debian builds SQLite with secure_delete on, so every overwrite of a
                            // large value (a profile of megabytes) would also zero its old pages and
                            // write them out again. FAST still clears deleted content from table
                            // pages, without the extra I/O.
                            "PRAGMA secure_delete=FAST",
                            // Every value lives in memory above this store, so SQLite's own page
                            // cache would only hold a second copy of a large profile (and fault in
                            // megabytes at every open).
                            "PRAGMA cache_size=-256",
                            "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
                            "value BLOB NOT NULL) WITHOUT ROWID"}) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sqlite3_extended_errcode(db), "preference setup");
    }
    // SQLite quietly opens a file it may not write read-only; every later write would then fail.
    if (sqlite3_db_readonly(db, "main") == 1) fail(SQLITE_READONLY, "preferences are read-only");
    try {
        refill([&] {
            Values values = readAll(db);
            if (_db) sqlite3_close(_db);
            _db = db;
            return values;
        });
    } catch (const PreferenceError&) {
        fail(sqlite3_extended_errcode(db), "reading preferences");
    }
    _openError.reset();
}

CachedPreferenceStore::Values SqlitePreferenceStore::readAll(sqlite3* db) {
    Values values;
    Statement select(db, "SELECT key, type, value FROM prefs");
    while (select.step() == SQLITE_ROW) {
        sqlite3_stmt* s = select.get();
        QString key = columnText(s, 0);
        const int type = sqlite3_column_int(s, 1);
        if (type == kString) {
            // Kept as stored: a profile of megabytes is parsed from its bytes, never decoded whole.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(s, 2));
            values.insert(key, Utf8Text{QByteArray(data, sqlite3_column_bytes(s, 2))});
            continue;
        }
        QString text = columnText(s, 2);
        switch (type) {
            case kBool:
                values.insert(key, text == QLatin1String("true"));
                break;
            case kStringList:
                if (auto list = decodeList(text)) {
                    values.insert(key, *list);
                } else {
                    qCWarning(velorinLog) << "Preference with an unreadable list:" << key;
                    values.insert(key, Unreadable{});
                }
                break;
            default:
                qCWarning(velorinLog) << "Preference of an unknown type:" << key;
                values.insert(key, Unreadable{});
        }
    }
    return values;
}

void SqlitePreferenceStore::checkWritable() const {
    if (!_db)
        throw _openError.value_or(PreferenceError("preferences are not open", PreferenceError::Reason::failed, _path));
}

void SqlitePreferenceStore::persist(const QString& key, const Value* value) {
    checkWritable();
    try {
        _write(key, value);
    } catch (const PreferenceError& e) {
        // The interface names the file the write went to.
        throw PreferenceError(e.what(), e.reason(), _path);
    }
}

void SqlitePreferenceStore::_write(const QString& key, const Value* value) {
    if (!value) {
        Statement del(_db, "DELETE FROM prefs WHERE key = ?1");
        del.bindText(1, key.toUtf8());
        del.step();
        return;
    }
    QByteArray payload;
    switch (value->index()) {
        case kString:
            payload = std::get<QString>(*value).toUtf8();
            break;
        case 3:  // already UTF-8: stored as the same string
            payload = std::get<Utf8Text>(*value).bytes;
            break;
        case kBool:
            payload = std::get<bool>(*value) ? "true" : "false";
            break;
        case kStringList:
            payload = encodeList(std::get<QStringList>(*value));
            break;
        default:
            // Only ever read from the file; nothing gives one to write.
            throw PreferenceError("an unreadable value cannot be written");
    }
    Statement upsert(_db,
                     "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    upsert.bindText(1, key.toUtf8());
    upsert.bindInt(2, int(typeOfValue(*value)));
    upsert.bindText(3, payload, true);
    upsert.step();
}

}  // namespace velorin::platform
