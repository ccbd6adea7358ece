#pragma once
// How the sync service paces what failed: one request tried again after pauses that double, a
// run that the network failed started again later, and the watch that says when the store has
// not answered for `serverAckTimeout`. UI thread only. Waits go through the service's request
// owner, so they end with CloudError "cancelled" once it cancels.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "models/clock.h"
#include "platform/document_store.h"
#include "platform/request_owner.h"

namespace velorin::cloud {

// Failures that the service asks to retry (and a network that did not carry a request) are tried
// again after pauses that double, with jitter, at most `attempts` times in all.
struct RetryPolicy {
    int attempts = 6;
    std::chrono::milliseconds firstPause{500};
    std::chrono::milliseconds longestPause{16000};
    // A push or pull that failed for want of the network runs again after pauses that double up
    // to this, until one gets through.
    std::chrono::milliseconds longestRerunPause{60000};
};

class RetryPacing {
public:
    explicit RetryPacing(platform::RequestOwner& requests) : _requests(requests) {}

    void setPolicy(RetryPolicy policy) { _policy = policy; }
    const RetryPolicy& policy() const { return _policy; }

    // The pause before retry `attempt` (from 1): doubling from the first pause up to `longest`,
    // the upper half drawn at random.
    std::chrono::milliseconds backoff(int attempt) const { return backoff(attempt, _policy.longestPause); }
    std::chrono::milliseconds backoff(int attempt, std::chrono::milliseconds longest) const;
    QCoro::Task<> pause(int attempt);

    // One commit or one list, tried again while it fails with a transient code.
    QCoro::Task<> commit(platform::DocumentStore& store, QList<platform::Write> writes);
    QCoro::Task<QList<platform::Document>> list(platform::DocumentStore& store, QString path,
                                                std::shared_ptr<platform::ListBudget> budget = nullptr);

    // The code of a failure that may be tried again, or none.
    static std::optional<QString> transientCode(const std::exception_ptr& error);
    static bool timedOut(const QString& code);

    // After a run that the network failed: `run` goes after a pause that doubles with each
    // failed run in a row.
    void scheduleRerun(std::function<void()> run);
    // A run got through: the next failure starts from the first pause again.
    void runSucceeded();
    void cancelRerun() { _rerun.reset(); }

    // While at least one watch lives, `stalled` runs once the store has been silent for
    // `serverAckTimeout`, and `heardAgain` each time it answers.
    void setStallHandlers(std::function<void()> stalled, std::function<void()> heardAgain);
    class StallWatch {
    public:
        explicit StallWatch(RetryPacing& pacing);
        StallWatch(const StallWatch&) = delete;
        StallWatch& operator=(const StallWatch&) = delete;
        ~StallWatch() { end(); }
        void end();

    private:
        RetryPacing* _pacing;
    };
    // The store answered (well or with a refusal): the silence is over.
    void heard();
    // The same for a request's outcome; a request that got no answer at all is no answer.
    void heardFrom(const std::exception_ptr& error);

private:
    void _armStall();

    platform::RequestOwner& _requests;
    RetryPolicy _policy;
    std::unique_ptr<ClockTimer> _rerun;
    int _failedRuns = 0;
    std::unique_ptr<ClockTimer> _stall;
    int _stallWatches = 0;
    std::function<void()> _stalled;
    std::function<void()> _heardAgain;
};

}  // namespace velorin::cloud
