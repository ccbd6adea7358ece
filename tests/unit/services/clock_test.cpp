/*
 * Checks that time-based code follows the clock installed with Clock::setInstance rather than the
 * wall clock. The fixture installs a ManualClock in SetUp and removes it in TearDown, so every
 * step of time in a test comes from clock.advance. DateTime::now, Debounce, scheduled timers and
 * sleepFor are checked against that clock. The last test, which has no fixture, checks that
 * deliver hands a coroutine's value or exception only to a receiver object that still exists.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "models/date_time.h"
#include "services/clock.h"
#include "services/deliver.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using std::chrono::milliseconds;

struct ClockTest : ::testing::Test {
    // The clock starts at 01:30 UTC and reports local time in Asia/Ulaanbaatar, which is UTC+8, so
    // local "now" is 09:30 on the same day.
    ManualClock clock{QDateTime(QDate(2024, 3, 10), QTime(1, 30), QTimeZone::utc()), QTimeZone("Asia/Ulaanbaatar")};
    void SetUp() override { Clock::setInstance(&clock); }
    void TearDown() override { Clock::setInstance(nullptr); }
};

TEST_F(ClockTest, StampsAndLocalTimesFollowTheInstalledClock) {
    // DateTime::now reads the installed clock, so the expected string is exact and does not depend
    // on when the test runs.
    const DateTime now = DateTime::now();
    EXPECT_EQ(now.toIsoString(), QStringLiteral("2024-03-10T09:30:00.000"));  // UTC+8
    // 09:30:00.000 plus 1500 ms gives 09:30:01.500 in the next expectation, which shows
    // milliseconds are kept.
    clock.advance(milliseconds(1500));
    EXPECT_EQ(DateTime::now().toIsoString(), QStringLiteral("2024-03-10T09:30:01.500"));
    EXPECT_EQ(Clock::instance().now().timeZone(), QTimeZone("Asia/Ulaanbaatar"));
}

// With a 2000 ms wait: started at 0 and restarted at 1500, the deadline moves to 3500. At 3000
// nothing has fired; at 3500 it fires once; 10 s more adds nothing, because the first callback was
// replaced and never runs.
TEST_F(ClockTest, DebounceFiresOnceAfterTheLastStart) {
    Debounce debounce(milliseconds(2000));
    int fired = 0;
    debounce.start([&] { ++fired; });
    clock.advance(milliseconds(1500));
    debounce.start([&] { ++fired; });  // restarts the wait
    clock.advance(milliseconds(1500));
    EXPECT_EQ(fired, 0);
    clock.advance(milliseconds(500));
    EXPECT_EQ(fired, 1);
    clock.advance(milliseconds(10000));
    EXPECT_EQ(fired, 1);
}

// Timers are scheduled out of order (300, 100, 200 ms). One advance of 1000 ms must still run them
// in time order. The clock must read each timer's own due time while its callback runs (100000 and
// 300000 µs after start), and end at the full 1000000 µs.
TEST_F(ClockTest, TimersFireInOrderAtTheirOwnTimesAndCancelWhenDropped) {
    std::vector<std::pair<int, std::int64_t>> seen;
    const std::int64_t start = clock.nowMicros();
    auto late = clock.schedule(milliseconds(300), [&] { seen.push_back({3, clock.nowMicros() - start}); });
    auto early = clock.schedule(milliseconds(100), [&] { seen.push_back({1, clock.nowMicros() - start}); });
    auto dropped = clock.schedule(milliseconds(200), [&] { seen.push_back({2, 0}); });
    // Resetting the handle returned by schedule cancels that timer, so callback 2 never appears in
    // `seen`.
    dropped.reset();
    clock.advance(milliseconds(1000));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(1, std::int64_t(100'000)));
    EXPECT_EQ(seen[1], std::make_pair(3, std::int64_t(300'000)));
    EXPECT_EQ(clock.nowMicros() - start, 1'000'000);
}

TEST_F(ClockTest, SleepResumesWhenTimeIsMoved) {
    bool woke = false;
    auto sleeper = [&]() -> QCoro::Task<> {
        co_await sleepFor(milliseconds(8000));
        woke = true;
    };
    // The task object is kept alive in `task`; the coroutine then waits on the manual clock until
    // enough time has been advanced.
    auto task = sleeper();
    // 7999 ms is one short of the 8000 ms sleep, so the coroutine must still be suspended; the
    // next 1 ms wakes it.
    clock.advance(milliseconds(7999));
    EXPECT_FALSE(woke);
    clock.advance(milliseconds(1));
    EXPECT_TRUE(woke);
}

// No fixture here, so no ManualClock is installed; the 10 ms sleep below is waited out with
// QTest::qWait on the event loop.
TEST(Deliver, HandsValuesAndFailuresOnlyToAReceiverThatStillExists) {
    auto value = []() -> QCoro::Task<int> { co_return 7; };
    auto failing = []() -> QCoro::Task<int> {
        throw std::runtime_error("disk full");
        co_return 0;
    };
    auto receiver = std::make_unique<QObject>();
    int got = 0;
    QString error;
    // Both tasks finish without suspending, so their value and error are checked right after
    // deliver with no waiting.
    deliver(value(), receiver.get(), [&](int v) { got = v; }, [&](const std::exception&) {});
    deliver(failing(), receiver.get(), [&](int) {}, [&](const std::exception& e) { error = e.what(); });
    EXPECT_EQ(got, 7);
    EXPECT_EQ(error, QStringLiteral("disk full"));

    bool called = false;
    // Created with new because it is deleted by hand while the task is still sleeping.
    auto* gone = new QObject;
    auto later = [](bool& flag) -> QCoro::Task<int> {
        co_await sleepFor(milliseconds(10));
        flag = false;
        co_return 1;
    };
    // `ran` starts true and the task sets it false only at its end, so false afterwards proves the
    // task completed although its receiver was gone.
    bool ran = true;
    deliver(later(ran), gone, [&](int) { called = true; }, [&](const std::exception&) { called = true; });
    delete gone;
    QTest::qWait(50);
    EXPECT_FALSE(ran);  // the task ran to its end
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace velorin
