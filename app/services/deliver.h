#pragma once
// Runs a task and hands its outcome to a receiver that may be gone by then: the value or the
// failure reaches `onValue` / `onError` only while `receiver` exists. A task whose request ended
// because its owner is going (OwnerGone) has no outcome: neither is called, whatever still exists,
// since the window may be tearing down around the receiver. Nothing escapes to the event loop: a
// failure with no receiver left, and any failure of the callbacks themselves, is logged.
#include <QCoroTask>
#include <QPointer>
#include <exception>
#include <utility>

#include "platform/cloud_error.h"
#include "platform/log.h"

namespace velorin {

namespace detail {
template <typename T, typename Ctx, typename OnValue, typename OnError>
QCoro::Task<> deliverTask(QCoro::Task<T> task, QPointer<Ctx> guard, OnValue onValue, OnError onError) {
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (guard) onValue();
        } else {
            T value = co_await std::move(task);
            if (guard) onValue(std::move(value));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::OwnerGone&) {
        // Nothing to deliver.
    } catch (const std::exception& e) {
        if (!guard) {
            qCWarning(velorinLog) << "Result dropped, its receiver is gone:" << e.what();
            co_return;
        }
        try {
            onError(e);
        } catch (const std::exception& inner) {
            qCWarning(velorinLog) << "Error handler failed:" << inner.what();
        }
    } catch (...) {
        qCWarning(velorinLog) << "Task failed with an unknown error";
    }
}
}  // namespace detail

template <typename T, typename Ctx, typename OnValue, typename OnError>
void deliver(QCoro::Task<T>&& task, Ctx* receiver, OnValue onValue, OnError onError) {
    detail::deliverTask<T, Ctx, OnValue, OnError>(std::move(task), QPointer<Ctx>(receiver), std::move(onValue),
                                                  std::move(onError));
}

}  // namespace velorin
