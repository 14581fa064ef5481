// A worker whose offered half was stolen waits for it running only work of the same call, and a
// busy worker takes up a handed-over call only where that cannot make a call wait for a larger
// one. The pool tells when a worker sleeps, which is how these tests know that it passed over
// the work in sight instead of giving it time and hoping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "pool/thread_pool.h"

namespace {

using velmora::pool::ThreadPool;

void wait_until(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

// The work in sight of the waiting worker while the half it waits for runs on another one.
enum class Work {
    OfferedHalfOfAnotherCall,  // a call on a third worker offers its right half
    HandedOverCall,            // a call from outside waits for a worker
    OfferedHalfOfItsOwnCall,   // the thief of the awaited half offers a half of its own
};

struct IsolationCase {
    const char* name;
    Work work;
    bool waiter_runs_it;
};

class WaitingWorker : public ::testing::TestWithParam<IsolationCase> {};

TEST_P(WaitingWorker, RunsOnlyWorkOfItsOwnCallWhileItsHalfIsPending) {
    const Work work = GetParam().work;
    // Every worker is busy but the waiting one, so that only it could take the work.
    ThreadPool pool(work == Work::OfferedHalfOfAnotherCall ? 3 : 2);
    std::atomic<bool> left_may_end{false};
    std::atomic<bool> right_started{false};
    std::atomic<bool> work_offered{false};
    std::atomic<bool> work_started{false};
    std::atomic<bool> all_may_end{false};
    std::thread::id waiter;
    std::thread::id work_thread;
    const auto the_work = [&](bool) {
        work_thread = std::this_thread::get_id();
        work_started = true;
        return 0;
    };
    // Offers the work as the right half of a join whose left half holds its worker.
    const auto offer_work = [&] {
        return pool.join(
            [&](bool) {
                work_offered = true;
                wait_until(all_may_end);
                return 0;
            },
            the_work);
    };

    std::thread call([&] {
        pool.join(
            [&](bool) {
                waiter = std::this_thread::get_id();
                wait_until(right_started);
                wait_until(left_may_end);
                return 0;
            },
            [&](bool) {
                right_started = true;
                if (work == Work::OfferedHalfOfItsOwnCall) offer_work();
                wait_until(all_may_end);
                return 0;
            });
    });
    wait_until(right_started);

    std::optional<std::thread> other_call;
    if (work == Work::OfferedHalfOfAnotherCall) other_call.emplace(offer_work);
    if (work == Work::HandedOverCall) {
        // The caller first wakes once its join waits on the pool; nobody is idle to take it.
        other_call.emplace([&] {
            pool.join(
                the_work, [](bool) { return 0; }, std::chrono::milliseconds(1), [&] { work_offered = true; });
        });
    }
    wait_until(work_offered);

    left_may_end = true;
    // The waiting worker either takes the work or, having looked for work it may take and found
    // none, sleeps: no other worker can sleep meanwhile.
    while (!work_started.load() && pool.workers_asleep() == 0) std::this_thread::yield();
    const bool started = work_started.load();
    EXPECT_EQ(started, GetParam().waiter_runs_it);
    if (started) {
        EXPECT_EQ(work_thread, waiter);
    }

    all_may_end = true;
    call.join();
    if (other_call) other_call->join();
    EXPECT_TRUE(work_started.load());
}

INSTANTIATE_TEST_SUITE_P(
    Work, WaitingWorker,
    ::testing::Values(IsolationCase{"offered_half_of_another_call", Work::OfferedHalfOfAnotherCall, false},
                      IsolationCase{"handed_over_call", Work::HandedOverCall, false},
                      IsolationCase{"offered_half_of_its_own_call", Work::OfferedHalfOfItsOwnCall, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A busy worker that took up a call between two items of a long loop would make that loop's
// call wait for the whole of it; while another worker is idle, that one takes it up instead.
TEST(HandedOverCall, IsTakenUpByAnIdleWorkerRatherThanInsideABusyOnesLoop) {
    ThreadPool pool(2);
    std::atomic<bool> loop_started{false};
    std::atomic<bool> right_ran{false};
    std::atomic<bool> outside_done{false};
    std::thread::id loop_thread;
    std::thread long_call([&] {
        pool.join(
            [&](bool) {
                loop_thread = std::this_thread::get_id();
                loop_started = true;
                while (!outside_done.load()) pool.serve_handed_over();
                return 0;
            },
            [&](bool) {
                right_ran = true;
                return 0;
            });
    });
    wait_until(loop_started);
    // The other worker stole the loop's right half, the only thing it could do, and then sleeps.
    wait_until(right_ran);
    while (pool.workers_asleep() == 0) std::this_thread::yield();

    std::thread::id outside_thread;
    pool.join(
        [&](bool) {
            outside_thread = std::this_thread::get_id();
            return 0;
        },
        [](bool) { return 0; });
    outside_done = true;
    long_call.join();
    EXPECT_NE(outside_thread, loop_thread);
}

}  // namespace
