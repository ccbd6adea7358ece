#pragma once
// The link of the active profile to the signed-in account: the link is recorded, its first copy
// (merge and push) starts, and the answer waits for that copy at most as long as the status
// waits for the server. A copy that fails for another reason than the network undoes the link.
// UI thread only; the steps are the sync service's, and the answer is a value.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/request_owner.h"
#include "services/cloud/server_ack.h"
#include "services/cloud/sync_results.h"

namespace velorin::cloud {

class AccountLink {
public:
    struct Steps {
        // Records the link; gives the sentence of its failure, or none.
        std::function<QCoro::Task<std::optional<QString>>()> record;
        // The merge and the copy that follow; runs to its end whoever waits.
        std::function<QCoro::Task<SyncResult>()> copy;
        // Puts the profile back as it was before the link.
        std::function<QCoro::Task<>()> undo;
    };

    explicit AccountLink(platform::RequestOwner& requests) : _requests(requests) {}

    QCoro::Task<LinkResult> run(Steps steps, std::chrono::milliseconds patience = serverAckTimeout);

private:
    platform::RequestOwner& _requests;
};

}  // namespace velorin::cloud
