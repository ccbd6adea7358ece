#pragma once
// Waiting for the server to acknowledge a cloud write, at most 8 seconds by the app's clock.
// After that the caller gets WaitingForNetwork while the write itself goes on: the store may
// still deliver it, and the next push writes everything again anyway. UI thread only.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "platform/log.h"
#include "services/clock.h"

namespace velorin {

class WaitingForNetwork : public std::runtime_error {
public:
    static inline const QString text = QStringLiteral("Waiting for network; changes are saved and will sync later.");
    WaitingForNetwork() : std::runtime_error(text.toStdString()) {}
};

inline constexpr std::chrono::milliseconds serverAckTimeout{8000};

namespace detail {

template <typename T>
struct AckRace {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool finished = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;
    std::unique_ptr<ClockTimer> timer;

    void wake() {
        if (!waiter) return;
        std::coroutine_handle<> handle = waiter;
        waiter = {};
        handle.resume();
    }
};

template <typename T>
struct AckAwaiter {
    AckRace<T>* race;
    bool await_ready() const noexcept { return race->finished || race->timedOut; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
    void await_resume() const noexcept {}
};

template <typename T>
QCoro::Task<> driveWrite(QCoro::Task<T> write, std::shared_ptr<AckRace<T>> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(write);
            race->value = true;
        } else {
            race->value = co_await std::move(write);
        }
    } catch (...) {
        race->error = std::current_exception();
    }
    race->finished = true;
    if (race->timedOut && race->error) {
        try {
            std::rethrow_exception(race->error);
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "A cloud write that was given up on failed later:" << e.what();
        } catch (...) {
        }
    }
    race->wake();
}

}  // namespace detail

// The write's own result or failure when it completes in time, else throws WaitingForNetwork.
template <typename T>
QCoro::Task<T> awaitServerAck(QCoro::Task<T> write, std::chrono::milliseconds limit = serverAckTimeout) {
    auto race = std::make_shared<detail::AckRace<T>>();
    detail::driveWrite<T>(std::move(write), race);
    if (!race->finished) {
        std::weak_ptr<detail::AckRace<T>> weak = race;
        race->timer = Clock::instance().schedule(limit, [weak] {
            if (auto alive = weak.lock()) {
                alive->timedOut = true;
                alive->wake();
            }
        });
        co_await detail::AckAwaiter<T>{race.get()};
    }
    race->timer.reset();
    if (!race->finished) throw WaitingForNetwork();
    if (race->error) std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>) {
        T value = std::move(*race->value);
        co_return value;
    }
}

}  // namespace velorin
