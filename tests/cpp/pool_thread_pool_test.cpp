/*
 * Checks the basic promises of ThreadPool::join one test at a time: the worker count, the thread
 * each half runs on and the moved flag it receives, how exceptions from either half reach the
 * caller, and that results are moved back. Each half records its thread and flag through here(),
 * and the tests compare those placements with the joining thread's id. Nested joins, and a join on
 * a second pool, show when a join counts as coming from outside the pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "pool/thread_pool.h"

namespace {

using velmora::pool::ThreadPool;

// Records the thread a half ran on and the flag that join passed to it.
struct Placement {
    std::thread::id thread;
    bool moved = false;
};

Placement here(bool moved) { return {std::this_thread::get_id(), moved}; }

TEST(ThreadPool, StartsTheAskedNumberOfWorkersAndAtLeastOne) {
    EXPECT_EQ(ThreadPool(3).worker_count(), 3u);
    // A request for zero workers still yields one worker.
    EXPECT_EQ(ThreadPool(0).worker_count(), 1u);
}

TEST(ThreadPool, AJoinFromOutsideRunsBothHalvesOnWorkersAsMoved) {
    ThreadPool pool(2);
    const auto [left, right] =
        pool.join([](bool moved) { return here(moved); }, [](bool moved) { return here(moved); });
    // Coming from a thread outside the pool, both halves are handed to workers, so each one sees
    // moved as true.
    EXPECT_TRUE(left.moved);
    EXPECT_TRUE(right.moved);
    EXPECT_NE(left.thread, std::this_thread::get_id());
    EXPECT_NE(right.thread, std::this_thread::get_id());
}

// On one worker nothing can be stolen: every nested half runs on the joining thread, unmoved.
TEST(ThreadPool, OnOneWorkerNestedHalvesStayOnTheJoiningThread) {
    ThreadPool pool(1);
    const auto [outer, nested] = pool.join(
        [&](bool) { return pool.join([](bool moved) { return here(moved); }, [](bool moved) { return here(moved); }); },
        [](bool moved) { return here(moved); });
    // outer holds the inner join's pair, and nested is the outer join's right half, so all three
    // placements share one thread.
    EXPECT_FALSE(outer.first.moved);
    EXPECT_FALSE(outer.second.moved);
    EXPECT_EQ(outer.first.thread, outer.second.thread);
    EXPECT_EQ(outer.first.thread, nested.thread);
}

// A right half is moved exactly when it ran on another thread than its join.
TEST(ThreadPool, ARightHalfIsMovedExactlyWhenAnotherWorkerStoleIt) {
    ThreadPool pool(4);
    std::atomic<int> stolen{0};
    for (int round = 0; round < 50; ++round) {
        pool.join(
            [&](bool) {
                // A left half runs on the thread that called join, and this id lets the test check
                // that.
                const std::thread::id joiner = std::this_thread::get_id();
                const auto [left, right] = pool.join(
                    [](bool moved) {
                        // Give the others time to steal the right half.
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                        return here(moved);
                    },
                    [](bool moved) { return here(moved); });
                EXPECT_FALSE(left.moved);
                EXPECT_EQ(left.thread, joiner);
                // The flag must match a change of thread in both directions: moved without a
                // change fails, and a change without moved fails.
                EXPECT_EQ(right.moved, right.thread != joiner);
                if (right.moved) ++stolen;
                return 0;
            },
            [](bool) { return 0; });
    }
    // Not guaranteed in theory, but with three idle workers and a sleeping left half some steal.
    EXPECT_GT(stolen.load(), 0);
}

TEST(ThreadPool, AnExceptionOfAHalfArrivesAfterBothHalvesFinished) {
    ThreadPool pool(2);
    for (const bool left_throws : {true, false}) {
        std::atomic<bool> other_finished{false};
        const auto thrower = [](bool) -> int { throw std::runtime_error("half failed"); };
        const auto slow = [&](bool) {
            // The sleep makes this half end well after the thrower, so an exception that arrived
            // before other_finished was set would show that join did not wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            other_finished = true;
            return 1;
        };
        try {
            if (left_throws) {
                pool.join(thrower, slow);
            } else {
                pool.join(slow, thrower);
            }
            ADD_FAILURE() << "no exception, left_throws=" << left_throws;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "half failed");
            // The exception reached the caller only after the slow half had set its flag.
            EXPECT_TRUE(other_finished.load()) << "left_throws=" << left_throws;
        }
    }
}

TEST(ThreadPool, WhenBothHalvesThrowTheLeftExceptionWins) {
    ThreadPool pool(2);
    try {
        // The halves throw different types, so the catch clause shows which exception join passed
        // on.
        pool.join([](bool) -> int { throw std::runtime_error("left"); },
                  [](bool) -> int { throw std::logic_error("right"); });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "left");
    } catch (...) {
        ADD_FAILURE() << "the right half's exception arrived";
    }
}

// A worker of one pool joining on another pool is outside that pool: it hands the join over.
TEST(ThreadPool, AWorkerOfAnotherPoolHandsItsJoinOver) {
    ThreadPool outer(1);
    ThreadPool inner(1);
    // The outer pool's only worker runs this half but is outside inner, so inner's halves run on
    // inner's worker and are both moved.
    const auto [placements, unused] = outer.join(
        [&](bool) {
            const std::thread::id outer_thread = std::this_thread::get_id();
            const auto inner_halves =
                inner.join([](bool moved) { return here(moved); }, [](bool moved) { return here(moved); });
            EXPECT_NE(inner_halves.first.thread, outer_thread);
            return inner_halves;
        },
        [](bool) { return 0; });
    EXPECT_TRUE(placements.first.moved);
    EXPECT_TRUE(placements.second.moved);
}

TEST(ThreadPool, ResultsThatAreOnlyMovableComeBack) {
    ThreadPool pool(2);
    // unique_ptr results can only be moved, so join must move each half's result into the returned
    // pair.
    auto [left, right] = pool.join([](bool) { return std::make_unique<std::string>("left"); },
                                   [](bool) { return std::make_unique<std::string>("right"); });
    EXPECT_EQ(*left, "left");
    EXPECT_EQ(*right, "right");
}

}  // namespace
