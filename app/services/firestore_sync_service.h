#pragma once
// Copies the active profile to the cloud and back. Created over the profile store at start;
// initialised only when the cloud is ready, and until then it does nothing.
#include <QCoroTask>

#include "services/observable.h"

namespace velorin {

class ProfileService;

class FirestoreSyncService : public Observable {
    Q_OBJECT
public:
    explicit FirestoreSyncService(ProfileService& profiles, QObject* parent = nullptr);

    bool isReady() const { return _ready; }
    // Catches its own failures, logs them and stays not ready.
    QCoro::Task<> initialize();

private:
    ProfileService& _profiles;
    bool _ready = false;
};

}  // namespace velorin
