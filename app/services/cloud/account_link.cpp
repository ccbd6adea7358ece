#include "services/cloud/account_link.h"

#include <coroutine>

#include "models/clock.h"
#include "platform/log.h"
#include "services/guarded_task.h"

namespace velorin::cloud {

namespace {
const QString kNotAvailable = QStringLiteral("Firestore not available");
}  // namespace

// The one wait of a link: woken by the copy's end, by another copy of the same profile, or by the
// time limit.
struct AccountLink::Wait {
    QString key;
    std::optional<SyncResult> result;
    std::coroutine_handle<> waiter;
    std::unique_ptr<ClockTimer> limit;
    bool answeredCopying = false;

    void finish(SyncResult outcome) {
        if (!result) result = std::move(outcome);
        wake();
    }
    void wake() {
        if (waiter) std::exchange(waiter, nullptr).resume();
    }
    struct Awaiter {
        Wait* wait;
        bool await_ready() const noexcept { return wait->result.has_value() || !wait->limit; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

namespace {

QCoro::Task<> waitFor(std::shared_ptr<AccountLink::Wait> wait) { co_await AccountLink::Wait::Awaiter{wait.get()}; }

}  // namespace

void AccountLink::copied(const QString& key) {
    const auto wait = _waiting.lock();
    if (wait && wait->key == key) wait->finish(SyncResult::ok());
}

QCoro::Task<LinkResult> AccountLink::run(QString key, Steps steps, std::chrono::milliseconds patience) {
    auto wait = std::make_shared<Wait>();
    wait->key = key;
    _waiting = wait;
    // The wait counts from the call, so that nothing before the answer can lengthen it.
    wait->limit = Clock::instance().schedule(patience, [weak = std::weak_ptr<Wait>(wait)] {
        if (const auto held = weak.lock()) {
            held->limit.reset();
            held->wake();
        }
    });

    QCoro::Task<std::optional<QString>> marking = steps.mark();
    const std::optional<QString> failure = co_await std::move(marking);
    if (failure) co_return LinkResult::failed(*failure);

    // The link stands on this device. The account document and the first copy go on whoever
    // waits; a refusal that comes after the answer still undoes the link.
    runGuarded("Profile link copy",
               [this, wait, copy = steps.copy, undo = steps.undo, alive = std::weak_ptr<bool>(_alive)]()
                   -> QCoro::Task<> {
                   SyncResult result = SyncResult::failed(kNotAvailable);
                   try {
                       QCoro::Task<SyncResult> copying = copy();
                       result = co_await std::move(copying);
                   } catch (const std::exception& e) {
                       result = SyncResult::failed(QString::fromStdString(e.what()));
                   }
                   const bool refused = !result.success && result.message != WaitingForNetwork::text;
                   wait->finish(result);
                   // Before the answer, the waiting link undoes itself; after an answer that the
                   // copy goes on, this does. A link answered as done stands.
                   if (!refused || !wait->answeredCopying || !alive.lock() || _requests.cancelled()) co_return;
                   qCWarning(velorinLog) << "Profile link undone: its first copy was refused";
                   QCoro::Task<> undoing = undo();
                   co_await std::move(undoing);
               });
    try {
        QCoro::Task<> waiting = waitFor(wait);
        co_await _requests.run(std::move(waiting));
    } catch (const std::exception&) {
        // The service is closing.
        co_return LinkResult::failed(kNotAvailable);
    }
    wait->limit.reset();
    if (!wait->result) {
        wait->answeredCopying = true;
        co_return LinkResult::copying();
    }
    const SyncResult copied = *wait->result;
    if (copied.success) co_return LinkResult::ok();
    // The network failed the copy: it runs again by itself, and the link stands.
    if (copied.message == WaitingForNetwork::text) {
        wait->answeredCopying = true;
        co_return LinkResult::copying();
    }

    // Anything else: the link did not take, and the profile is as it was before.
    qCWarning(velorinLog) << "Profile link undone: its first copy failed";
    try {
        QCoro::Task<> undoing = steps.undo();
        co_await std::move(undoing);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Profile link not undone:" << e.what();
    }
    co_return LinkResult::failed(copied.message.value_or(QString()));
}

}  // namespace velorin::cloud
