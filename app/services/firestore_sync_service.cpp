#include "services/firestore_sync_service.h"

#include "platform/log.h"

namespace velorin {

FirestoreSyncService::FirestoreSyncService(ProfileService& profiles, QObject* parent)
    : Observable(parent), _profiles(profiles) {}

QCoro::Task<> FirestoreSyncService::initialize() {
    qCInfo(velorinLog) << "Cloud sync not available in this build";
    co_return;
}

}  // namespace velorin
