#pragma once
// Whether the cloud confirmed the signed-in account as the administrator's. False at start.
// refresh() registers the account under "admins/{uid}" and reads it back, so the store's
// access rules (which check the e-mail on the ID token) have the last word. UI thread; refresh
// never throws: a failure is logged and leaves the flag false.
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "services/auth_service.h"

namespace velorin::platform {
class DocumentStore;
}

namespace velorin {

class AdminAccess : public Observable {
    Q_OBJECT
public:
    using StoreSource = std::function<std::shared_ptr<platform::DocumentStore>()>;

    // The default cloud app's document store and the build's administrator address unless
    // others are given.
    explicit AdminAccess(QObject* parent = nullptr);
    AdminAccess(StoreSource source, QString adminEmail, QObject* parent = nullptr);

    bool value() const { return _value; }
    // Notifies only when the flag changes.
    void setValue(bool value);

    // Confirms the user against the cloud; without a cloud nobody is confirmed.
    QCoro::Task<> refresh(std::optional<CloudUser> user);

    // How long the registration may wait for the server's answer.
    static constexpr std::chrono::milliseconds kAckLimit{8000};

private:
    StoreSource _source;
    QString _adminEmail;
    bool _value = false;
};

}  // namespace velorin
