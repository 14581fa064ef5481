#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "pool/thread_pool.h"

namespace {

using velmora::pool::ThreadPool;

enum class Refusal { SystemError, BadAlloc };

// Starts real threads until `allowed` have started, then refuses as the system does when it is
// out of threads or of address space for their stacks.
ThreadPool::StartThread refusing_after(std::size_t allowed, Refusal refusal) {
    return [allowed, refusal, started = std::size_t{0}](std::function<void()> body) mutable {
        if (started == allowed) {
            if (refusal == Refusal::BadAlloc) throw std::bad_alloc();
            throw std::system_error(EAGAIN, std::generic_category(), "thread start refused");
        }
        ++started;
        return std::thread(std::move(body));
    };
}

struct Placement {
    std::thread::id thread;
    bool moved = false;
};

Placement here(bool moved) { return {std::this_thread::get_id(), moved}; }

int sum_to(ThreadPool& pool, int first, int last) {
    if (last - first == 1) return first;
    const int middle = first + (last - first) / 2;
    const auto [left, right] =
        pool.join([&](bool) { return sum_to(pool, first, middle); }, [&](bool) { return sum_to(pool, middle, last); });
    return left + right;
}

struct StartCase {
    std::size_t asked;
    std::size_t allowed;
    Refusal refusal;
};

class RefusedThreadStarts : public ::testing::TestWithParam<StartCase> {};

// A refused start is not an error of the pool: it runs with the workers it has, and its joins
// give the same results.
TEST_P(RefusedThreadStarts, ThePoolRunsWithTheWorkersThatStarted) {
    const StartCase c = GetParam();
    ThreadPool pool(c.asked, refusing_after(c.allowed, c.refusal));
    EXPECT_EQ(pool.worker_count(), c.allowed);
    EXPECT_EQ(sum_to(pool, 0, 1000), 1000 * 999 / 2);

    const auto [left, right] =
        pool.join([](bool moved) { return here(moved); }, [](bool moved) { return here(moved); });
    // With workers the halves move to them; without, both stay on the joining thread.
    const bool on_workers = c.allowed > 0;
    for (const Placement& half : {left, right}) {
        EXPECT_EQ(half.moved, on_workers);
        EXPECT_EQ(half.thread != std::this_thread::get_id(), on_workers);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedThreadStarts,
                         ::testing::Values(StartCase{4, 0, Refusal::SystemError}, StartCase{4, 1, Refusal::SystemError},
                                           StartCase{4, 3, Refusal::SystemError}, StartCase{1, 0, Refusal::BadAlloc},
                                           StartCase{4, 2, Refusal::BadAlloc}),
                         [](const auto& info) {
                             return std::to_string(info.param.allowed) + "_of_" + std::to_string(info.param.asked) +
                                    (info.param.refusal == Refusal::BadAlloc ? "_bad_alloc" : "_system_error");
                         });

// Without workers a join keeps its promise: both halves run, and the left exception wins.
TEST(ThreadPoolWithoutWorkers, BothHalvesRunAndTheLeftExceptionWins) {
    ThreadPool pool(2, refusing_after(0, Refusal::SystemError));
    for (const bool right_throws : {false, true}) {
        bool right_ran = false;
        try {
            pool.join([](bool) -> int { throw std::runtime_error("left"); },
                      [&](bool) -> int {
                          right_ran = true;
                          if (right_throws) throw std::logic_error("right");
                          return 0;
                      });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "left");
        }
        EXPECT_TRUE(right_ran) << "right_throws=" << right_throws;
    }
    try {
        pool.join([](bool) { return 0; }, [](bool) -> int { throw std::logic_error("right"); });
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "right");
    }
}

}  // namespace
