// A thread outside the pool that waits for its handed-over join can wake at intervals to do
// something of its own (the module runs signal handlers there); what that throws must not leave
// the join's work running on a frame that is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "pool/thread_pool.h"

namespace {

using velmora::pool::ThreadPool;

TEST(HandedOverWait, TheWaitingThreadWakesUntilTheJoinIsDone) {
    ThreadPool pool(2);
    std::atomic<bool> release{false};
    int wakes = 0;
    const auto [left, right] = pool.join(
        [&](bool) {
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        [](bool) { return 2; }, std::chrono::milliseconds(1),
        [&] {
            // Only the waiting thread wakes: this counter needs no lock.
            if (++wakes == 3) release.store(true);
        });
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 2);
    EXPECT_GE(wakes, 3);
}

TEST(HandedOverWait, AnExceptionWhileWaitingArrivesOnlyAfterBothHalvesFinished) {
    ThreadPool pool(2);
    std::atomic<bool> thrown{false};
    std::atomic<int> finished{0};
    // Each half still runs for a while after the exception was thrown.
    const auto half = [&](bool) {
        while (!thrown.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ++finished;
    };
    EXPECT_THROW(pool.join(half, half, std::chrono::milliseconds(1),
                           [&] {
                               thrown.store(true);
                               throw std::runtime_error("interrupted");
                           }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 2);
}

TEST(HandedOverWait, AJoinOnAWorkerNeverCallsIt) {
    ThreadPool pool(2);
    std::atomic<int> wakes{0};
    const auto [outer, unused] = pool.join(
        [&](bool) {
            const auto [left, right] = pool.join(
                [](bool) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return 1;
                },
                [](bool) { return 2; }, std::chrono::milliseconds(1), [&] { ++wakes; });
            return left + right;
        },
        [](bool) { return 0; });
    EXPECT_EQ(outer, 3);
    EXPECT_EQ(wakes.load(), 0);
}

}  // namespace
