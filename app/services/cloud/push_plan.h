#pragma once
// A push's planning and commits: the document writes that put a profile in the cloud (only those
// whose content the cloud does not hold yet), and their commits in batches, several at once.
// UI thread only; long stretches of work yield to the event loop. Commits throw the first
// failure (CloudError) once every commit in flight has ended.
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "models/profile_records.h"
#include "platform/document_store.h"
#include "platform/request_owner.h"
#include "services/cloud/retry_pacing.h"

namespace velorin::cloud {

// A field set to the server's time by the write.
platform::FieldTransform serverTime(const QString& field);

// One document's write (a deletion record's also removes the item's document), with the digest
// of everything it sends: when that equals the digest of the last acknowledged write of the
// document, the cloud holds it already.
struct PushOperation {
    QString key;  // the document's path under the account
    QList<platform::Write> writes;
    QByteArray digest;
    qsizetype bytes = 0;
    std::optional<QString> removedKey;  // the item document a deletion record removes
};

// Document (path under the account) to the digest of its last acknowledged write.
using Digests = QHash<QString, QByteArray>;

class PushPlanner {
public:
    // The store refuses a document over 1 MiB.
    static constexpr qsizetype maxDocumentBytes = 1024 * 1024;
    // The longest stretch of building and encoding writes on the UI thread before it yields.
    static constexpr std::chrono::milliseconds workSlice{8};

    explicit PushPlanner(platform::RequestOwner& requests);
    ~PushPlanner();

    // The writes of `data` under account `uid` whose digest differs from `acknowledged` (every
    // one with `all`). A document too large for the store, or with an unusable id, is left out.
    QCoro::Task<QList<PushOperation>> operations(QString uid, ProfileData data, Digests acknowledged, bool all);

private:
    struct BuildMemo;
    platform::RequestOwner& _requests;
    std::unique_ptr<BuildMemo> _memo;
};

class PushCommitter {
public:
    // The store takes at most 500 writes in one commit; a few commits go at once.
    static constexpr int writesPerBatch = 500;
    static constexpr int commitsInFlight = 4;
    // The store refuses a request over 10 MiB; the margin covers the request's own framing.
    static constexpr qsizetype maxBatchBytes = 9 * 1024 * 1024;

    // Told of operations [first, end) once the server has acknowledged them.
    using Acknowledged = std::function<void(const QList<PushOperation>& operations, qsizetype first, qsizetype end)>;

    PushCommitter(platform::RequestOwner& requests, RetryPacing& pacing) : _requests(requests), _pacing(pacing) {}

    // Commits in batches of whole operations; a failure, or `wanted` saying no before a batch,
    // stops new commits, and those already sent are awaited to their end and count when
    // acknowledged, however late.
    QCoro::Task<> commit(std::shared_ptr<platform::DocumentStore> store, QList<PushOperation> operations,
                         Acknowledged acknowledged, std::function<bool()> wanted = nullptr);

private:
    // Commits operations [first, end); a commit that timed out goes again in halves.
    QCoro::Task<> _commitRange(std::shared_ptr<platform::DocumentStore> store, const QList<PushOperation>& operations,
                               qsizetype first, qsizetype end, const Acknowledged& acknowledged);

    platform::RequestOwner& _requests;
    RetryPacing& _pacing;
};

}  // namespace velorin::cloud
