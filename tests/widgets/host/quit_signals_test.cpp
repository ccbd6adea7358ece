#include <gtest/gtest.h>

#include <QList>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "host/quit_signals.h"

namespace {

using velorin::host::QuitSignals;

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal may land on any thread; the program hears of it on the main thread, once.
TEST(QuitSignals, EachQuitSignalReachesTheMainThreadAndTheProcessGoesOn) {
    for (const int signal : kQuitSignals) {
        SCOPED_TRACE(signal);
        QuitSignals quit;
        QList<int> heard;
        QObject::connect(&quit, &QuitSignals::quitRequested, &quit, [&](int s) { heard.append(s); });
        std::thread([signal] { kill(getpid(), signal); }).join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, QList<int>{signal});
    }
}

// Asked again while the quit path runs (the first signal is still on its way), the process ends
// at once by the second signal, as it would without the handler.
TEST(QuitSignalsDeathTest, ASecondQuitSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : kQuitSignals) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                QuitSignals quit;
                kill(getpid(), SIGTERM);
                kill(getpid(), signal);
                // Another thread may take it a moment later.
                for (int i = 0; i < 1000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::exit(0);
            },
            testing::KilledBySignal(signal), "");
    }
}

// Started under nohup, a closed terminal must not end the program.
TEST(QuitSignals, ASignalIgnoredAtStartStaysIgnored) {
    struct sigaction ignore = {};
    struct sigaction before = {};
    struct sigaction during = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        QuitSignals quit;
        QList<int> heard;
        QObject::connect(&quit, &QuitSignals::quitRequested, &quit, [&](int s) { heard.append(s); });
        ASSERT_EQ(sigaction(SIGHUP, nullptr, &during), 0);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
        kill(getpid(), SIGHUP);
        kill(getpid(), SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 10000));
        EXPECT_EQ(heard, QList<int>{SIGTERM});
    }
    sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
