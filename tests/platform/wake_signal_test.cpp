// The wake-up for threads that wait on sockets: a raise ends every wait until it is drained, from any
// thread, and raising never blocks however often it is done.
#include "platform/wake_signal.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Far longer than any wait below takes: each ends by the raise, or the case fails.
constexpr int kEventWaitMs = 30000;

int waitOn(const platform::WakeSignal& signal, int timeoutMs) {
    platform::SocketWait entry{signal.socket(), POLLIN};
    return platform::waitForSockets(&entry, 1, timeoutMs);
}

TEST(WakeSignalTest, ARaiseFromAnotherThreadEndsEveryWaitUntilDrained) {
    platform::WakeSignal signal;
    ASSERT_TRUE(signal.open()) << platform::socketErrorText(platform::lastSocketError());
    EXPECT_EQ(waitOn(signal, 0), 0) << "not raised yet";

    int results[2] = {0, 0};
    std::thread waiters[2];
    for (int i = 0; i < 2; ++i)
        waiters[i] = std::thread([&, i] { results[i] = waitOn(signal, kEventWaitMs); });
    signal.raise();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(waitOn(signal, 0), 1) << "stays raised for later waits";

    signal.drain();
    EXPECT_EQ(waitOn(signal, 0), 0) << "drained";
    signal.raise();
    EXPECT_EQ(waitOn(signal, kEventWaitMs), 1) << "raised again";
}

// A raise that nobody drains fills the pair's buffer at some point; the next raise must return, not wait.
TEST(WakeSignalTest, RaisingWithoutDrainingNeverBlocks) {
    platform::WakeSignal signal;
    ASSERT_TRUE(signal.open());
    for (int i = 0; i < 200000; ++i) signal.raise();
    EXPECT_EQ(waitOn(signal, 0), 1);
    signal.drain();
    EXPECT_EQ(waitOn(signal, 0), 0);
}

TEST(WakeSignalTest, AClosedSignalCanBeOpenedAgain) {
    platform::WakeSignal signal;
    ASSERT_TRUE(signal.open());
    signal.raise();
    signal.close();
    EXPECT_FALSE(signal.socket().valid());
    signal.raise();  // harmless once closed
    ASSERT_TRUE(signal.open());
    EXPECT_EQ(waitOn(signal, 0), 0) << "a fresh pair carries nothing of the old one";
}

}  // namespace
