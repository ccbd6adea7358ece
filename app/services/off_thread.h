#pragma once
// Runs blocking work (asset reads, decoding) on Qt's thread pool and resumes the awaiting
// coroutine on its own thread, so results are applied where the caller lives. A failure of the
// work is rethrown to the awaiting coroutine as the original exception.
//
// Name the lambda before awaiting: GCC 12 destroys the captures of a lambda written inside a
// co_await expression twice.
//     auto read = [assets, path] { ... };
//     auto document = co_await runOffThread(std::move(read));
#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

namespace velorin {

template <typename Work, typename T = std::invoke_result_t<const Work&>>
QCoro::Task<T> runOffThread(Work work) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() {
        Outcome outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

}  // namespace velorin
