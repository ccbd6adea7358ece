#pragma once
// Small helpers shared by the unit, widget and benchmark binaries.
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

namespace velorin::test {

// Folder of the committed test fixtures.
QString fixturePath(const QString& relative);

// Root folder that holds the generated "assets/bible/..." tree.
QString assetRoot();

// Folder of the built programs (the host, helper processes).
QString binDir();

namespace detail {
// QCoro::waitFor never returns when the task throws, and needs a default-constructible result:
// the task is awaited here, its value or failure kept for the caller.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& failure) {
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
}
inline QCoro::Task<> capture(QCoro::Task<void> task, std::exception_ptr& failure) {
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
}
}  // namespace detail

// Runs a task to completion on a nested event loop and returns its value (rethrows its failure).
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::optional<T> value;
    std::exception_ptr failure;
    QCoro::waitFor(detail::capture(std::move(task), value, failure));
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
}
inline void await(QCoro::Task<void>&& task) {
    std::exception_ptr failure;
    QCoro::waitFor(detail::capture(std::move(task), failure));
    if (failure) std::rethrow_exception(failure);
}

}  // namespace velorin::test
