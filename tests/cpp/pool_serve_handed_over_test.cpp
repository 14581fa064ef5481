#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "pool/thread_pool.h"

namespace {

using velmora::pool::ThreadPool;
using namespace std::chrono_literals;

// Holds an item until `flag` is set, but never long, so that a loop that nobody interrupts
// still ends.
void wait_briefly_for(const std::atomic<bool>& flag) {
    const auto give_up = std::chrono::steady_clock::now() + 1ms;
    while (!flag.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
}

// A long loop of items on a worker, as a piece of many files is walked, serving handed-over
// joins between the items; each item waits briefly for `stop`.
int serving_loop(ThreadPool& pool, int items, const std::atomic<bool>& stop, std::atomic<bool>* started = nullptr,
                 std::atomic<int>* done = nullptr) {
    for (int i = 0; i < items; ++i) {
        if (started != nullptr && !started->exchange(true)) started->notify_all();
        wait_briefly_for(stop);
        if (done != nullptr) ++*done;
        pool.serve_handed_over();
    }
    return items;
}

// The pool's only worker is inside one long loop with no join point until it ends: the join
// handed over from outside runs between two of its items, not after the loop.
TEST(ServeHandedOver, AWorkerInALongLoopRunsAnOutsideJoinBeforeTheLoopEnds) {
    ThreadPool pool(1);
    constexpr int items = 4096;
    std::atomic<bool> loop_started{false};
    std::atomic<bool> outside_ran{false};
    std::atomic<int> items_done{0};
    std::thread long_caller([&] {
        const auto [ran, right] = pool.join(
            [&](bool) { return serving_loop(pool, items, outside_ran, &loop_started, &items_done); },
            [](bool) { return 0; });
        EXPECT_EQ(ran, items);
    });
    loop_started.wait(false);

    const auto [done_when_run, right] = pool.join(
        [&](bool) {
            outside_ran = true;
            return items_done.load();
        },
        [](bool) { return 2; });
    long_caller.join();
    EXPECT_EQ(right, 2);
    EXPECT_LT(done_when_run, items);
}

// Outside joins served inside a loop nest on the worker's stack, and their own loops serve
// further ones: many of them handed over at once nest no deeper than the bound.
TEST(ServeHandedOver, OutsideJoinsServedInLoopsNestWithinTheBound) {
    ThreadPool pool(1);
    constexpr int outside_callers = 3 * static_cast<int>(ThreadPool::max_nested_steals);
    std::atomic<int> outside_done{0};
    std::atomic<bool> all_outside_done{false};
    thread_local unsigned depth = 0;  // outside joins in progress on this thread
    std::atomic<unsigned> deepest{0};

    std::atomic<bool> loop_started{false};
    std::thread long_caller([&] {
        pool.join([&](bool) { return serving_loop(pool, 2048, all_outside_done, &loop_started); },
                  [](bool) { return 0; });
    });
    loop_started.wait(false);

    std::vector<std::thread> callers;
    for (int c = 0; c < outside_callers; ++c) {
        callers.emplace_back([&] {
            const auto nested_part = [&](bool) {
                ++depth;
                unsigned seen = deepest.load();
                while (depth > seen && !deepest.compare_exchange_weak(seen, depth)) {
                }
                const int ran = serving_loop(pool, 64, all_outside_done);
                --depth;
                return ran;
            };
            const auto [left, right] = pool.join(nested_part, [](bool) { return 0; });
            EXPECT_EQ(left, 64);
            if (++outside_done == outside_callers) all_outside_done = true;
        });
    }
    for (auto& caller : callers) caller.join();
    long_caller.join();
    EXPECT_LE(deepest.load(), ThreadPool::max_nested_steals);
    EXPECT_GT(deepest.load(), 1u) << "no outside join was served inside another";
}

}  // namespace
