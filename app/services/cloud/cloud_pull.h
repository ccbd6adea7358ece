#pragma once
// One pull's reading of an account: the six collections that a merge needs, read together and
// turned into records, within one bound for all they hold at once. UI thread only. Throws
// CopyTooLarge past the bound, else the first failure (CloudError, CloudFormatError), once every
// read has ended.
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <stdexcept>

#include "platform/document_store.h"
#include "services/cloud/cloud_merge.h"
#include "services/cloud/retry_pacing.h"

namespace velorin::cloud {

// The account's copy is larger than any profile (or its pages never end): a refusal, not an
// outage. Its text is the sentence the sync state shows.
class CopyTooLarge : public std::runtime_error {
public:
    static inline const QString text = QStringLiteral("The account's copy could not be read.");
    CopyTooLarge() : std::runtime_error(text.toStdString()) {}
};

// What one pull read: the records, and per collection the ids of the documents it holds.
struct PulledCloud {
    CloudSnapshot snapshot;
    QHash<QString, QSet<QString>> present;
};

class CloudPull {
public:
    // What one pull may hold at once across its collections. A profile of 10,000 items of each
    // kind holds about 100 MiB once read, and its notes may reach the store's 1 MiB each; the
    // bound leaves room for over a hundred of those.
    static constexpr qint64 maxHeldBytes = 256 * 1024 * 1024;
    // Such a profile lists in about 200 pages of 300 documents; large notes make pages smaller.
    static constexpr int maxPages = 3000;

    explicit CloudPull(RetryPacing& pacing) : _pacing(pacing) {}
    // Other bounds in place of the two above (tests, which cannot afford hundreds of pages).
    void setBounds(qint64 heldBytes, int pages) {
        _maxHeldBytes = heldBytes;
        _maxPages = pages;
    }

    QCoro::Task<PulledCloud> read(platform::DocumentStore& store, QString uid);

private:
    RetryPacing& _pacing;
    qint64 _maxHeldBytes = maxHeldBytes;
    int _maxPages = maxPages;
};

}  // namespace velorin::cloud
