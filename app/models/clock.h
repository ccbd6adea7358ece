#pragma once
// The one source of "now", of the device's time zone and of timers that schedule, debounce or
// stamp. Tests install a ManualClock to move time by hand. UI thread only; timers fire on the
// thread's event loop (the system clock) or inside ManualClock::advance.
#include <QDateTime>
#include <QTimeZone>
#include <QCoroTask>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velorin {

// A scheduled call; destroying the handle cancels it (also from inside the call itself).
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Microseconds since the epoch.
    virtual std::int64_t nowMicros() const;
    // The device's time zone.
    virtual QTimeZone timeZone() const;
    // Whether timeZone() is the system's own zone (local-time arithmetic then uses the C library).
    virtual bool usesSystemZone() const { return true; }
    // Calls `fire` once after `delay`.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> schedule(std::chrono::milliseconds delay,
                                                               std::function<void()> fire);

    // Now in the device's zone (milliseconds).
    QDateTime now() const;

    static Clock& instance();
    // Installs a clock; nullptr restores the system clock. The caller keeps ownership.
    static void setInstance(Clock* clock);
};

// Resumes after `delay` on the clock in force.
QCoro::Task<> sleepFor(std::chrono::milliseconds delay);

// A restartable single-shot wait: each start() cancels the pending call.
class Debounce {
public:
    explicit Debounce(std::chrono::milliseconds delay) : _delay(delay) {}
    void start(std::function<void()> fire) { _timer = Clock::instance().schedule(_delay, std::move(fire)); }
    void cancel() { _timer.reset(); }
    bool isPending() const { return _timer != nullptr; }

private:
    std::chrono::milliseconds _delay;
    std::unique_ptr<ClockTimer> _timer;
};

// A clock for tests: time stands still until advance() moves it and fires what falls due.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(9, 0), QTimeZone::utc()),
                         QTimeZone zone = QTimeZone::systemTimeZone());
    ~ManualClock() override;

    std::int64_t nowMicros() const override { return _micros; }
    QTimeZone timeZone() const override { return _zone; }
    bool usesSystemZone() const override { return _zone == QTimeZone::systemTimeZone(); }
    std::unique_ptr<ClockTimer> schedule(std::chrono::milliseconds delay, std::function<void()> fire) override;

    void setNow(const QDateTime& when);
    void setTimeZone(const QTimeZone& zone) { _zone = zone; }
    // Moves time forward, firing due calls in order at their own times.
    void advance(std::chrono::milliseconds by);
    int pendingCount() const { return static_cast<int>(_pending->size()); }

private:
    class Timer;
    friend class Timer;
    struct Key {
        std::int64_t due;
        std::uint64_t seq;
        auto operator<=>(const Key&) const = default;
    };
    std::int64_t _micros = 0;
    QTimeZone _zone;
    std::uint64_t _seq = 0;
    using Pending = std::map<Key, std::function<void()>>;
    // Shared with the handles, which may outlive the clock.
    std::shared_ptr<Pending> _pending = std::make_shared<Pending>();
};

}  // namespace velorin
