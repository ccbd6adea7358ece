#pragma once
// Key-value preferences of the user. Values are typed: a key holds a string, a bool or a string
// list, and reading it as another type gives nothing. Every write is atomic and durable before
// the call returns; a failed write throws PreferenceError and leaves the old value.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT PreferenceError : public std::runtime_error {
public:
    // What a person could do about it differs by reason, so callers get it apart from the text.
    enum class Reason {
        failed,    // any other failure of the file or the disk
        damaged,   // the file is not a preference database or is corrupt
        readOnly,  // the file or its folder may not be written
        full,      // no space left for the file or its side files
    };

    explicit PreferenceError(const std::string& detail, Reason reason = Reason::failed, QString path = {})
        : std::runtime_error(detail), _reason(reason), _path(std::move(path)) {}
    Reason reason() const { return _reason; }
    // The file concerned, when there is one.
    const QString& path() const { return _path; }

private:
    Reason _reason;
    QString _path;
};

class VELORIN_PLATFORM_EXPORT PreferenceStore : public Plugin {
public:
    enum class Type { String, Bool, StringList };

    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual std::optional<Type> typeOf(const QString& key) const = 0;
    bool containsKey(const QString& key) const { return typeOf(key).has_value(); }
    virtual QStringList keys() const = 0;

    virtual void setString(const QString& key, const QString& value) = 0;
    // The same as setString for a text that is at hand as UTF-8 (large values serialized as
    // UTF-8): stored and read back exactly as setString would store it, without a UTF-16 copy.
    virtual void setUtf8String(const QString& key, const QByteArray& utf8) { setString(key, QString::fromUtf8(utf8)); }
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;

    // A store that could not be opened tries again; an open store does nothing. Throws
    // PreferenceError while it still cannot be opened.
    virtual void ensureOpen() {}
    // Reads every value again from where the store keeps them (opening it when it is not open).
    // Throws PreferenceError; the values in memory then stay as they were.
    virtual void reload() {}
};

}  // namespace velorin::platform
