#pragma once
// A preference store whose reads come from memory: subclasses only make each change durable.
#include <QHash>
#include <mutex>
#include <variant>

#include "platform/preference_store.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT CachedPreferenceStore : public PreferenceStore {
public:
    std::optional<QString> getString(const QString& key) const final;
    std::optional<bool> getBool(const QString& key) const final;
    std::optional<QStringList> getStringList(const QString& key) const final;
    std::optional<Type> typeOf(const QString& key) const final;
    QStringList keys() const final;

    void setString(const QString& key, const QString& value) final;
    void setUtf8String(const QString& key, const QByteArray& utf8) final;
    void setBool(const QString& key, bool value) final;
    void setStringList(const QString& key, const QStringList& value) final;
    void remove(const QString& key) final;

protected:
    // A string value kept as the UTF-8 it was given in; reads as a string.
    struct Utf8Text {
        QByteArray bytes;
    };
    // The index of each of the first three alternatives is its Type; Utf8Text is a string too.
    using Value = std::variant<QString, bool, QStringList, Utf8Text>;
    static Type typeOfValue(const Value& value) {
        return value.index() == 3 ? Type::String : static_cast<Type>(value.index());
    }

    // Makes one change durable before it shows in memory; a null value removes the key. Runs
    // under the store's lock; throws PreferenceError and then nothing changes.
    virtual void persist(const QString& key, const Value* value) = 0;
    using Values = QHash<QString, Value>;
    // Replaces the memory copy by what `read` returns, under the store's lock; when `read`
    // throws, nothing changes.
    template <typename Read>
    void refill(Read&& read) {
        std::lock_guard lock(_mutex);
        Values values = read();
        _values = std::move(values);
    }

private:
    void write(const QString& key, Value value);

    mutable std::mutex _mutex;
    Values _values;
};

}  // namespace velorin::platform
