#pragma once
// The system keyring (Secret Service or KWallet) through QtKeychain.
#include "platform/export.h"
#include "platform/keyring.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT KeychainKeyring : public Keyring {
public:
    explicit KeychainKeyring(QString service = QStringLiteral("velorin"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
};

}  // namespace velorin::platform
