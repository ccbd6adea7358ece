/*
 * Retries single store commits and lists after transient failures, with pauses that double and
 * carry jitter. It also schedules reruns of whole runs after network failures and keeps one stall
 * timer that calls the stalled handler after serverAckTimeout of silence. Each commit or list
 * outcome passes through heardFrom before the retry decision, so any answer re-arms that timer
 * while a StallWatch lives. Watches are counted in _stallWatches: the first arms the timer and the
 * last one to end drops it. Rerun state is separate: scheduleRerun lengthens the pause per failed
 * run, and runSucceeded clears it.
 */
#include "services/cloud/retry_pacing.h"

#include <QCoroTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

#include "platform/cloud_error.h"
#include "services/cloud/server_ack.h"

namespace velorin::cloud {

using platform::Document;
using platform::Write;

namespace {

// What the service asks to be tried again, and a network that did not carry the request.
bool transient(const QString& code) {
    // Service codes and the transport's own codes share this one list; any other code, "cancelled"
    // among them, is final and is rethrown at once.
    static const QStringList codes{QStringLiteral("ABORTED"),  QStringLiteral("UNAVAILABLE"),
                                   QStringLiteral("RESOURCE_EXHAUSTED"), QStringLiteral("DEADLINE_EXCEEDED"),
                                   QStringLiteral("network"),  QStringLiteral("timeout"),
                                   QStringLiteral("http-429"), QStringLiteral("http-502"),
                                   QStringLiteral("http-503"), QStringLiteral("http-504")};
    return codes.contains(code);
}

}  // namespace

bool RetryPacing::timedOut(const QString& code) {
    return code == QLatin1String("timeout") || code == QLatin1String("DEADLINE_EXCEEDED");
}

// Rethrows only to inspect the failure: a CloudError with a listed code yields that code, and any
// other CloudError or exception type yields none.
std::optional<QString> RetryPacing::transientCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CloudError& e) {
        if (transient(e.code())) return e.code();
    } catch (...) {
    }
    return std::nullopt;
}

std::chrono::milliseconds RetryPacing::backoff(int attempt, std::chrono::milliseconds longestPause) const {
    // Doubling pauses with jitter, so that devices that failed together do not retry together.
    const qint64 first = std::max<qint64>(1, _policy.firstPause.count());
    const qint64 longest = std::max(first, static_cast<qint64>(longestPause.count()));
    // The first pause is at least 1 ms and the shift is capped at 20. With 500 ms and 16 s:
    // attempt 1 gives full 500 and a pause in [250, 500]; attempt 3 gives 2000, in [1000, 2000];
    // attempt 7 gives 32000, capped to 16000, in [8000, 16000].
    const qint64 full = std::min(longest, first << std::min(attempt - 1, 20));
    const qint64 half = full / 2;
    // bounded(n) draws from [0, n), so the result lies in [half, full], both ends included.
    return std::chrono::milliseconds(half + QRandomGenerator::global()->bounded(full - half + 1));
}

QCoro::Task<> RetryPacing::pause(int attempt) {
    QCoro::Task<> pause = QCoro::sleepFor(backoff(attempt));
    co_await _requests.run(std::move(pause));
}

QCoro::Task<> RetryPacing::commit(platform::DocumentStore& store, QList<Write> writes) {
    // With the default 6 attempts there are at most six commits and five pauses, and the pause
    // after attempt n is backoff(n).
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr error;
        try {
            QCoro::Task<> commit = store.commit(writes);
            co_await _requests.run(std::move(commit));
        } catch (...) {
            error = std::current_exception();
        }
        // Called before the error check, so a refusal still counts as an answer for the stall
        // watch.
        heardFrom(error);
        if (!error) co_return;
        if (!transientCode(error) || attempt >= _policy.attempts) std::rethrow_exception(error);
        co_await pause(attempt);
    }
}

QCoro::Task<QList<Document>> RetryPacing::list(platform::DocumentStore& store, QString path,
                                               std::shared_ptr<platform::ListBudget> budget) {
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr error;
        QList<Document> documents;
        try {
            QCoro::Task<QList<Document>> read = budget ? store.listWithin(path, budget) : store.list(path);
            documents = co_await _requests.run(std::move(read));
        } catch (...) {
            error = std::current_exception();
        }
        heardFrom(error);
        if (!error) co_return documents;
        if (!transientCode(error) || attempt >= _policy.attempts) std::rethrow_exception(error);
        co_await pause(attempt);
    }
}

// Each call counts one more failed run, so pauses go 500 ms, 1 s, 2 s and on up to
// longestRerunPause. Nothing is scheduled once the request owner is cancelled.
void RetryPacing::scheduleRerun(std::function<void()> run) {
    if (_requests.cancelled()) return;
    const auto pause = backoff(++_failedRuns, _policy.longestRerunPause);
    _rerun = Clock::instance().schedule(pause, [this, run = std::move(run)] {
        // run is copied out first because resetting _rerun can destroy the timer that holds this
        // lambda and its captured run.
        const std::function<void()> due = run;
        _rerun.reset();
        due();
    });
}

void RetryPacing::runSucceeded() {
    _failedRuns = 0;
    _rerun.reset();
}

void RetryPacing::setStallHandlers(std::function<void()> stalled, std::function<void()> heardAgain) {
    _stalled = std::move(stalled);
    _heardAgain = std::move(heardAgain);
}

RetryPacing::StallWatch::StallWatch(RetryPacing& pacing) : _pacing(&pacing) {
    if (_pacing->_stallWatches++ == 0) _pacing->_armStall();
}

void RetryPacing::StallWatch::end() {
    if (!_pacing) return;
    // end() clears _pacing, so the destructor's later call does nothing.
    if (--_pacing->_stallWatches == 0) _pacing->_stall.reset();
    _pacing = nullptr;
}

void RetryPacing::_armStall() {
    // A store that does not answer shows as waiting for the network after the usual 8 seconds,
    // while the request itself goes on to its own end.
    _stall = Clock::instance().schedule(serverAckTimeout, [this] {
        if (_stalled) _stalled();
    });
}

void RetryPacing::heard() {
    if (_stallWatches == 0) return;
    // Re-arming puts a new timer in _stall, so the silence is counted again from this answer.
    _armStall();
    if (_heardAgain) _heardAgain();
}

void RetryPacing::heardFrom(const std::exception_ptr& error) {
    if (!error) {
        heard();
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const platform::CloudError& e) {
        // A refusal is an answer; a request that got none is not.
        static const QStringList silent{QStringLiteral("timeout"), QStringLiteral("network"),
                                        QStringLiteral("cancelled")};
        if (!silent.contains(e.code())) heard();
    } catch (...) {
    }
}

}  // namespace velorin::cloud
