#pragma once
// Preferences held in memory only, for tests.
#include <QHash>
#include <mutex>
#include <variant>

#include "platform/preference_store.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT MemoryPreferenceStore : public PreferenceStore {
public:
    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    std::optional<Type> typeOf(const QString& key) const override;
    QStringList keys() const override;

    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void remove(const QString& key) override;

    // Makes every following write throw, to test callers' failure paths.
    void setFailWrites(bool fail) { _failWrites = fail; }
    int writeCount() const { return _writes; }

private:
    using Value = std::variant<QString, bool, QStringList>;
    void write(const QString& key, Value value);

    mutable std::mutex _mutex;
    QHash<QString, Value> _values;
    bool _failWrites = false;
    int _writes = 0;
};

}  // namespace velorin::platform
