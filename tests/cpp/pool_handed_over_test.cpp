#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pool/thread_pool.h"

namespace {

using velmora::pool::ThreadPool;
using namespace std::chrono_literals;

// A fork-join down to single leaves, as a call over many small files makes it.
template <class Leaf>
int run_leaves(ThreadPool& pool, int first, int last, const Leaf& leaf) {
    if (last - first == 1) {
        leaf();
        return 1;
    }
    const int middle = first + (last - first) / 2;
    const auto [left, right] = pool.join([&](bool) { return run_leaves(pool, first, middle, leaf); },
                                         [&](bool) { return run_leaves(pool, middle, last, leaf); });
    return left + right;
}

// Holds a leaf until `flag` is set, but never long: a worker must keep passing from one job to
// the next, or it could take up nothing.
void wait_briefly_for(const std::atomic<bool>& flag) {
    const auto give_up = std::chrono::steady_clock::now() + 1ms;
    while (!flag.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
}

// The two shapes of a long call's work: a fork-join down to single leaves, whose join points
// take up outside joins, and one long loop (a piece of many files) that serves them between
// its items.
enum class Shape { Leaves, ServingLoop };

const char* name_of(Shape shape) { return shape == Shape::Leaves ? "leaves" : "serving_loop"; }

// Runs `items` items of work in the given shape on the pool's workers; returns how many ran.
template <class Item>
int run_work(ThreadPool& pool, Shape shape, int items, const Item& item) {
    if (shape == Shape::Leaves) return run_leaves(pool, 0, items, item);
    const auto loop = [&](bool) {
        for (int i = 0; i < items; ++i) {
            item();
            pool.serve_handed_over();
        }
        return items;
    };
    return pool.join(loop, [](bool) { return 0; }).first;
}

struct Busy {
    std::size_t workers;
    Shape shape;
};

class BusyPool : public ::testing::TestWithParam<Busy> {};

// While every worker is busy with a long call of many small jobs, a join handed over from
// another thread is taken up between those jobs, not when the long call runs out of work. The
// long call's leaves wait up to 1 ms each for the outside join, so that the pool stays busy
// until it has run.
TEST_P(BusyPool, AJoinHandedOverFromOutsideRunsLongBeforeALongCallEnds) {
    ThreadPool pool(GetParam().workers);
    constexpr int leaves = 4096;
    std::atomic<bool> long_call_started{false};
    std::atomic<bool> outside_ran{false};
    std::atomic<int> leaves_done{0};
    std::thread long_caller([&] {
        const int ran = run_work(pool, GetParam().shape, leaves, [&] {
            if (!long_call_started.exchange(true)) long_call_started.notify_all();
            wait_briefly_for(outside_ran);
            ++leaves_done;
        });
        EXPECT_EQ(ran, leaves);
    });
    long_call_started.wait(false);

    const int done_at_hand_over = leaves_done.load();
    const auto [done_when_run, right] = pool.join(
        [&](bool) {
            outside_ran = true;
            return leaves_done.load();
        },
        [](bool) { return 2; });
    long_caller.join();
    EXPECT_EQ(right, 2);
    // Not waiting for the end: most of the leaves still ahead at the hand-over run after it.
    EXPECT_LT(done_when_run - done_at_hand_over, (leaves - done_at_hand_over) / 2)
        << "leaves done at the hand-over: " << done_at_hand_over;
}

// A single loop keeps only one worker busy: it is tested on a pool of one.
INSTANTIATE_TEST_SUITE_P(WorkerCounts, BusyPool,
                         ::testing::Values(Busy{1, Shape::Leaves}, Busy{2, Shape::Leaves}, Busy{4, Shape::Leaves},
                                           Busy{1, Shape::ServingLoop}),
                         [](const auto& info) {
                             return std::to_string(info.param.workers) + "_workers_" + name_of(info.param.shape);
                         });

class BusyWorker : public ::testing::TestWithParam<Shape> {};

// Taking up outside joins inside a busy worker's own work nests them on its stack: many of
// them handed over at once to a single busy worker nest no deeper than the bound.
TEST_P(BusyWorker, OutsideJoinsTakenUpByABusyWorkerNestWithinTheBound) {
    ThreadPool pool(1);
    constexpr int outside_callers = 3 * static_cast<int>(ThreadPool::max_nested_steals);
    std::atomic<int> outside_done{0};
    std::atomic<bool> all_outside_done{false};
    thread_local unsigned depth = 0;  // outside joins in progress on this thread
    std::atomic<unsigned> deepest{0};

    std::atomic<bool> long_call_started{false};
    std::thread long_caller([&] {
        run_work(pool, GetParam(), 2048, [&] {
            if (!long_call_started.exchange(true)) long_call_started.notify_all();
            wait_briefly_for(all_outside_done);
        });
    });
    long_call_started.wait(false);

    std::vector<std::thread> callers;
    for (int c = 0; c < outside_callers; ++c) {
        callers.emplace_back([&] {
            const auto nested_part = [&](bool) {
                ++depth;
                unsigned seen = deepest.load();
                while (depth > seen && !deepest.compare_exchange_weak(seen, depth)) {}
                const int ran = run_work(pool, GetParam(), 8, [&] { wait_briefly_for(all_outside_done); });
                --depth;
                return ran;
            };
            const auto [left, right] = pool.join(nested_part, [](bool) { return 0; });
            EXPECT_EQ(left, 8);
            if (++outside_done == outside_callers) all_outside_done = true;
        });
    }
    for (auto& caller : callers) caller.join();
    long_caller.join();
    EXPECT_LE(deepest.load(), ThreadPool::max_nested_steals);
    // A call taken up inside another one takes up none itself: its host would wait for that too.
    EXPECT_EQ(deepest.load(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BusyWorker, ::testing::Values(Shape::Leaves, Shape::ServingLoop),
                         [](const auto& info) { return std::string(name_of(info.param)); });

}  // namespace
