#pragma once
// Small helpers shared by the unit, widget and benchmark binaries.
#include <QEventLoop>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace velorin::test {

// Folder of the committed test fixtures.
QString fixturePath(const QString& relative);

// Root folder that holds the generated "assets/bible/..." tree.
QString assetRoot();

// Folder of the built programs (the host, helper processes).
QString binDir();

// The data as a gzip stream, as the stored assets are.
QByteArray gzip(const QByteArray& data);

namespace detail {
// QCoro::waitFor (0.8) never returns when the task fails, so the failure is caught here.
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error, bool& done,
                         QEventLoop& loop) {
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

// Runs a task to completion on a nested event loop and returns its value (rethrows its failure).
template <typename T>
T await(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto settling = detail::settle(std::move(task), value, error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void>&& task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto settling = detail::settle(std::move(task), error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

}  // namespace velorin::test
