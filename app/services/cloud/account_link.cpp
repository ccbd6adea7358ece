#include "services/cloud/account_link.h"

#include <coroutine>
#include <memory>

#include "models/clock.h"
#include "platform/log.h"
#include "services/guarded_task.h"

namespace velorin::cloud {

namespace {

const QString kNotAvailable = QStringLiteral("Firestore not available");

// The copy that follows a link, and the one wait for it: woken by its end or by the time limit.
struct LinkCopy {
    std::optional<SyncResult> result;
    std::coroutine_handle<> waiter;
    std::unique_ptr<ClockTimer> limit;

    void finish(SyncResult outcome) {
        result = std::move(outcome);
        wake();
    }
    void wake() {
        if (waiter) std::exchange(waiter, nullptr).resume();
    }
    struct Awaiter {
        LinkCopy* copy;
        bool await_ready() const noexcept { return copy->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { copy->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

QCoro::Task<> waitForCopy(std::shared_ptr<LinkCopy> copy, std::chrono::milliseconds limit) {
    if (copy->result) co_return;
    copy->limit = Clock::instance().schedule(limit, [weak = std::weak_ptr<LinkCopy>(copy)] {
        if (const auto held = weak.lock()) held->wake();
    });
    co_await LinkCopy::Awaiter{copy.get()};
    copy->limit.reset();
}

}  // namespace

QCoro::Task<LinkResult> AccountLink::run(Steps steps, std::chrono::milliseconds patience) {
    QCoro::Task<std::optional<QString>> recording = steps.record();
    const std::optional<QString> failure = co_await std::move(recording);
    if (failure) co_return LinkResult::failed(*failure);

    // The link is made. The merge and the copy run as a restore of their own, which goes on to its
    // end whoever waits; the answer waits for it only as long as the status waits for the server.
    auto copy = std::make_shared<LinkCopy>();
    runGuarded("Profile link copy", [copy, run = steps.copy]() -> QCoro::Task<> {
        SyncResult result = SyncResult::failed(kNotAvailable);
        try {
            QCoro::Task<SyncResult> copying = run();
            result = co_await std::move(copying);
        } catch (const std::exception& e) {
            result = SyncResult::failed(QString::fromStdString(e.what()));
        }
        copy->finish(std::move(result));
    });
    try {
        QCoro::Task<> waiting = waitForCopy(copy, patience);
        co_await _requests.run(std::move(waiting));
    } catch (const std::exception&) {
        // The service is closing.
        co_return LinkResult::failed(kNotAvailable);
    }
    if (!copy->result) co_return LinkResult::copying();
    const SyncResult restored = *copy->result;
    if (restored.success) co_return LinkResult::ok();
    // The network failed the copy: it runs again by itself, and the link stands.
    if (restored.message == WaitingForNetwork::text) co_return LinkResult::copying();

    // Anything else: the link did not take, and the profile is as it was before.
    qCWarning(velorinLog) << "Profile link undone: its first copy failed";
    try {
        QCoro::Task<> undo = steps.undo();
        co_await std::move(undo);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Profile link not undone:" << e.what();
    }
    co_return LinkResult::failed(restored.message.value_or(QString()));
}

}  // namespace velorin::cloud
