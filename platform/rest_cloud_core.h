#pragma once
// Cloud apps whose clients talk REST; FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST
// switch them to local emulators over plain HTTP.
#include <QMap>
#include <functional>

#include "platform/cloud_core.h"
#include "platform/export.h"
#include "platform/http_transport.h"
#include "platform/keyring.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT RestCloudCore : public CloudCore {
public:
    RestCloudCore(std::shared_ptr<HttpTransport> transport, std::shared_ptr<Keyring> keyring);

    std::shared_ptr<CloudApp> initializeApp(const QString& name, const CloudOptions& options) override;
    QList<std::shared_ptr<CloudApp>> apps() const override;

private:
    std::shared_ptr<HttpTransport> _transport;
    std::shared_ptr<Keyring> _keyring;
    QMap<QString, std::shared_ptr<CloudApp>> _apps;
};

}  // namespace velorin::platform
