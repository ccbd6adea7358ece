#pragma once
// The link of the active profile to the signed-in account. The link is marked on this device at
// once; the account document and the first copy (merge and push) then go on in the background.
// The answer comes within one wait, counted from the call: the copy's end when it ends in time
// (or another copy of the same profile does), else that it goes on. A copy refused for another
// reason than the network undoes the link, also after the answer. UI thread only; the steps are
// the sync service's, and the answer is a value.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/request_owner.h"
#include "services/cloud/server_ack.h"
#include "services/cloud/sync_results.h"

namespace velorin::cloud {

class AccountLink {
public:
    struct Steps {
        // Marks the link on this device; gives the sentence of its failure, or none.
        std::function<QCoro::Task<std::optional<QString>>()> mark;
        // The account document and the first copy; runs to its end whoever waits.
        std::function<QCoro::Task<SyncResult>()> copy;
        // Puts the profile back as it was before the link, and keeps its data from the account.
        std::function<QCoro::Task<>()> undo;
    };

    explicit AccountLink(platform::RequestOwner& requests) : _requests(requests) {}

    // `key` names the account and profile being linked (see `copied`).
    QCoro::Task<LinkResult> run(QString key, Steps steps, std::chrono::milliseconds patience = serverAckTimeout);
    // A copy of the profile `key` ended well: a link of it that waits has its answer.
    void copied(const QString& key);

    struct Wait;

private:
    platform::RequestOwner& _requests;
    std::weak_ptr<Wait> _waiting;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velorin::cloud
