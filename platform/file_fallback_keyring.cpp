/*
 * Keeps secrets in the primary keyring and, when it throws or is absent, in a JSON object of
 * strings that only the owner may read. Reads try the keyring first and fall back to the file. A
 * write that reaches the keyring drops any copy of that key from the file, and any other write
 * lands in the file. A removal clears both. Each call reloads the whole file and rewrites it
 * whole.
 */
#include "platform/file_fallback_keyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "platform/cloud_error.h"
#include "platform/log.h"
#include "platform/private_files.h"

namespace velorin::platform {

namespace {
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

FileFallbackKeyring::FileFallbackKeyring(std::shared_ptr<Keyring> primary, QString filePath)
    : _primary(std::move(primary)), _filePath(std::move(filePath)) {}

QString FileFallbackKeyring::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("session.json"));
}

void FileFallbackKeyring::_noteFallback() {
    // The warning is logged at most once for each keyring object.
    if (_told) return;
    _told = true;
    qCWarning(velorinLog).noquote() << "No keyring answered; the session is kept in" << _filePath
                                    << "which only this user can read";
}

QHash<QString, QString> FileFallbackKeyring::_readFile() const {
    QHash<QString, QString> values;
    QFile file(_filePath);
    if (!file.exists()) return values;
    // A file others could read is not trusted with a session, nor left lying about.
    constexpr QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Any group or other bit deletes the file and makes it read as empty, so the next fallback
    // write recreates it owner-only.
    if (file.permissions() & others) {
        qCWarning(velorinLog) << "Session file readable by others; it is removed";
        QFile::remove(_filePath);
        return values;
    }
    // A file that cannot be opened, is over 1 MiB, is not valid JSON or is not an object reads as
    // empty, and non-string entries are skipped.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) return values;
    const auto stored = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!stored.is_object()) return values;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().is_string())
            values.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    }
    return values;
}

void FileFallbackKeyring::_writeFile(const QHash<QString, QString>& values) const {
    // Removing the last key deletes the file instead of leaving an empty object.
    if (values.isEmpty()) {
        QFile::remove(_filePath);
        return;
    }
    makePrivateFolder(QFileInfo(_filePath).absolutePath());
    nlohmann::json stored = nlohmann::json::object();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        stored[it.key().toStdString()] = it.value().toStdString();
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write leaves the previous file as it was.
    QSaveFile file(_filePath);
    // Owner-only before a byte is written, so the secret is never readable by others.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly))
        throw CloudError(QStringLiteral("keyring"), "the session file cannot be written");
    file.write(QByteArray::fromStdString(stored.dump()));
    if (!file.commit()) throw CloudError(QStringLiteral("keyring"), "the session file cannot be written");
}

QCoro::Task<std::optional<QString>> FileFallbackKeyring::read(QString key) {
    std::optional<QString> value;
    // Without a primary keyring, a value found in the file still counts as a fallback for the
    // warning.
    bool primaryFailed = !_primary;
    if (_primary) {
        try {
            value = co_await _primary->read(key);
        } catch (const std::exception&) {
            primaryFailed = true;
        }
    }
    if (value) co_return value;
    // A session kept in the file by an earlier run without a keyring.
    const auto values = _readFile();
    if (values.contains(key)) {
        // A file hit after the keyring only lacked the key logs nothing.
        if (primaryFailed) _noteFallback();
        co_return std::optional<QString>(values.value(key));
    }
    co_return std::nullopt;
}

QCoro::Task<void> FileFallbackKeyring::write(QString key, QString value) {
    bool kept = false;
    if (_primary) {
        try {
            co_await _primary->write(key, value);
            kept = true;
        } catch (const std::exception&) {
        }
    }
    // The file is read even after the keyring took the value, so that a stale copy can be dropped.
    auto values = _readFile();
    if (kept) {
        // The keyring holds it now: no copy stays in the file.
        if (values.remove(key) > 0) _writeFile(values);
        co_return;
    }
    _noteFallback();
    values.insert(key, value);
    _writeFile(values);
}

QCoro::Task<void> FileFallbackKeyring::remove(QString key) {
    // Keyring failures are swallowed here, and the file is rewritten only when it held the key.
    if (_primary) {
        try {
            co_await _primary->remove(key);
        } catch (const std::exception&) {
        }
    }
    auto values = _readFile();
    if (values.remove(key) > 0) _writeFile(values);
}

}  // namespace velorin::platform
