#pragma once
// The requests an object has started and is waiting for. A coroutine of the object awaits them
// through its owner; destroying the owner (or `cancelAll`) wakes every waiting coroutine at once
// with OwnerGone while the object still exists, so none resumes into freed memory later, and none
// takes the end for an answer. The request itself runs to its own end unobserved. One thread only.
#include <QCoroTask>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "platform/cloud_error.h"

namespace velorin::platform {

class RequestOwner {
public:
    RequestOwner() = default;
    RequestOwner(const RequestOwner&) = delete;
    RequestOwner& operator=(const RequestOwner&) = delete;
    ~RequestOwner() { cancelAll(); }

    // The task's result or failure; OwnerGone when the owner cancels first (and at once once it
    // has cancelled).
    template <typename T>
    QCoro::Task<T> run(QCoro::Task<T> task);

    // Wakes every waiting coroutine with OwnerGone; later calls of `run` end so at once.
    void cancelAll() {
        _closed = true;
        // Waking one may end others' waits or start none: the set is taken first.
        std::unordered_set<std::shared_ptr<Race>> pending = std::move(_pending);
        _pending.clear();
        for (const auto& race : pending) {
            race->cancelled = true;
            race->wake();
        }
    }
    bool cancelled() const { return _closed; }
    std::size_t pendingCount() const { return _pending.size(); }

private:
    struct Race {
        virtual ~Race() = default;
        bool finished = false;
        bool cancelled = false;
        std::coroutine_handle<> waiter;
        std::exception_ptr error;
        void wake() {
            if (!waiter) return;
            std::exchange(waiter, nullptr).resume();
        }
    };
    template <typename T>
    struct TypedRace : Race {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    struct Awaiter {
        Race* race;
        bool await_ready() const noexcept { return race->finished || race->cancelled; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
        void await_resume() const noexcept {}
    };

    template <typename T>
    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TypedRace<T>> race) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                race->value = true;
            } else {
                race->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            race->error = std::current_exception();
        }
        race->finished = true;
        race->wake();
    }

    std::unordered_set<std::shared_ptr<Race>> _pending;
    bool _closed = false;
};

template <typename T>
QCoro::Task<T> RequestOwner::run(QCoro::Task<T> task) {
    if (_closed) throw OwnerGone{};
    auto race = std::make_shared<TypedRace<T>>();
    // Started here and left to itself: it finishes when the request does, whoever still waits.
    drive<T>(std::move(task), race);
    if (!race->finished) {
        _pending.insert(race);
        co_await Awaiter{race.get()};
        // Only a wait that was not cancelled may touch the owner: a cancelled one may outlive it.
        if (!race->cancelled) _pending.erase(race);
    }
    if (race->cancelled) throw OwnerGone{};
    if (race->error) std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>) {
        T value = std::move(*race->value);
        co_return value;
    }
}

}  // namespace velorin::platform
