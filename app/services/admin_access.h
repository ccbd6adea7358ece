#pragma once
// Whether the cloud confirmed the signed-in account as the administrator's. False at start.
#include <QCoroTask>
#include <optional>

#include "services/auth_service.h"

namespace velorin {

class AdminAccess : public Observable {
    Q_OBJECT
public:
    using Observable::Observable;

    bool value() const { return _value; }
    // Notifies only when the flag changes.
    void setValue(bool value);

    // Confirms the user against the cloud; without a cloud nobody is confirmed.
    QCoro::Task<> refresh(std::optional<CloudUser> user);

private:
    bool _value = false;
};

}  // namespace velorin
