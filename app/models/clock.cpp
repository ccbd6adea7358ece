/*
 * Gives the app one clock to ask for the time, the zone and single-shot timers, plus a manual
 * clock that serves the same calls by hand. Clock::instance returns the installed clock when one
 * is set, else a built-in system clock. sleepFor schedules through whichever clock is current, so
 * its waits follow a ManualClock once installed. A timer is cancelled by destroying the handle
 * that schedule returns.
 */
#include "models/clock.h"

#include <QPointer>
#include <QTimer>
#include <coroutine>

namespace velorin {

namespace {

Clock*& installed() {
    static Clock* clock = nullptr;
    return clock;
}

class SystemTimer : public ClockTimer {
public:
    // The QTimer has no parent and the handle owns it; the connection uses the timer as its
    // context, so the callback goes away with the timer.
    SystemTimer(std::chrono::milliseconds delay, std::function<void()> fire) : _timer(new QTimer) {
        _timer->setSingleShot(true);
        _timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(fire));
        _timer->start(delay);
    }
    // Deleted later, so a call that cancels its own timer does not delete the running sender.
    ~SystemTimer() override {
        if (_timer) {
            _timer->stop();
            _timer->disconnect();
            _timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> _timer;
};

}  // namespace

std::int64_t Clock::nowMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A machine whose zone cannot be read (a bad TZ, no /etc/localtime) gets an invalid system zone;
// the C library then counts in UTC, and so does this.
QTimeZone Clock::timeZone() const {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone.isValid() ? zone : QTimeZone::utc();
}

std::unique_ptr<ClockTimer> Clock::schedule(std::chrono::milliseconds delay, std::function<void()> fire) {
    return std::make_unique<SystemTimer>(delay, std::move(fire));
}

QDateTime Clock::now() const {
    const std::int64_t micros = nowMicros();
    // Rounds toward minus infinity, not toward zero: -1500 microseconds become -2 ms, and 1500
    // become 1 ms.
    const std::int64_t millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    const QTimeZone zone = timeZone();
    return QDateTime::fromMSecsSinceEpoch(millis, zone.isValid() ? zone : QTimeZone::utc());
}

Clock& Clock::instance() {
    static Clock system;
    Clock* clock = installed();
    return clock ? *clock : system;
}

void Clock::setInstance(Clock* clock) { installed() = clock; }

QCoro::Task<> sleepFor(std::chrono::milliseconds delay) {
    struct Awaiter {
        std::chrono::milliseconds delay;
        std::unique_ptr<ClockTimer> timer;
        bool await_ready() const noexcept { return delay.count() <= 0; }
        void await_suspend(std::coroutine_handle<> handle) {
            // The awaiter lives in the coroutine frame, so the timer handle lasts until the
            // resume; a delay of zero or less never suspends.
            timer = Clock::instance().schedule(delay, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{delay, nullptr};
}

class ManualClock::Timer : public ClockTimer {
public:
    Timer(std::weak_ptr<Pending> pending, Key key) : _pending(std::move(pending)), _key(key) {}
    ~Timer() override {
        // The weak pointer lets a handle outlive its clock; after that, its destructor does
        // nothing.
        if (auto pending = _pending.lock()) pending->erase(_key);
    }
    std::weak_ptr<Pending> _pending;
    Key _key;
};

ManualClock::ManualClock(QDateTime start, QTimeZone zone) : _zone(std::move(zone)) { setNow(start); }

ManualClock::~ManualClock() {
    if (&Clock::instance() == this) Clock::setInstance(nullptr);
}

std::unique_ptr<ClockTimer> ManualClock::schedule(std::chrono::milliseconds delay, std::function<void()> fire) {
    // The due time is in microseconds, with a negative delay counted as zero; _seq gives timers
    // due at the same instant distinct keys.
    const Key key{_micros + std::max<std::int64_t>(0, delay.count()) * 1000, _seq++};
    _pending->emplace(key, std::move(fire));
    return std::make_unique<Timer>(_pending, key);
}

void ManualClock::setNow(const QDateTime& when) { _micros = when.toMSecsSinceEpoch() * 1000; }

void ManualClock::advance(std::chrono::milliseconds by) {
    const std::int64_t end = _micros + by.count() * 1000;
    // Timers scheduled by a callback and due by the end fire in the same call. From 0,
    // advance(100ms) with timers at 30 and 60 ms fires both, then leaves the time at 100 ms.
    while (!_pending->empty() && _pending->begin()->first.due <= end) {
        auto first = _pending->begin();
        // The time never moves back, even when a due time lies before it after setNow.
        _micros = std::max(_micros, first->first.due);
        // The handle may be destroyed by the call; the entry goes first so that is harmless.
        std::function<void()> fire = std::move(first->second);
        _pending->erase(first);
        fire();
    }
    _micros = std::max(_micros, end);
}

}  // namespace velorin
