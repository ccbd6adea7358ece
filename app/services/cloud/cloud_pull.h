#pragma once
// One pull's reading of an account: the six collections that a merge needs, read together and
// turned into records. UI thread only. Throws the first failure (CloudError, CloudFormatError)
// once every read has ended.
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include "platform/document_store.h"
#include "services/cloud/cloud_merge.h"
#include "services/cloud/retry_pacing.h"

namespace velorin::cloud {

// What one pull read: the records, and per collection the ids of the documents it holds.
struct PulledCloud {
    CloudSnapshot snapshot;
    QHash<QString, QSet<QString>> present;
};

class CloudPull {
public:
    explicit CloudPull(RetryPacing& pacing) : _pacing(pacing) {}

    QCoro::Task<PulledCloud> read(platform::DocumentStore& store, QString uid);

private:
    RetryPacing& _pacing;
};

}  // namespace velorin::cloud
