#pragma once
// Secrets at rest (the session's refresh token): the system keyring, or memory in tests.
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

#include "platform/export.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT Keyring {
public:
    virtual ~Keyring();
    // Throws CloudError("keyring", ...) when the keyring cannot be used.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class VELORIN_PLATFORM_EXPORT MemoryKeyring : public Keyring {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    const QHash<QString, QString>& values() const { return _values; }

private:
    QHash<QString, QString> _values;
};

}  // namespace velorin::platform
