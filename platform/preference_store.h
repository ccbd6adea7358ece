#pragma once
// Key-value preferences of the user. Values are typed: a key holds a string, a bool or a string
// list, and reading it as another type gives nothing. Every write is atomic and durable before
// the call returns; a failed write throws PreferenceError and leaves the old value.
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT PreferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;
};

}  // namespace velorin::platform
