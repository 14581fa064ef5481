/*
 * Runs nested join trees on one ThreadPool from several outside threads at once and checks sums,
 * leaf counts and exception delivery, for pools of 1, 2, 3 and 8 workers. nested_sum halves a
 * range through pool.join down to single numbers and counts each leaf in a shared atomic.
 * lopsided_sum builds a long chain of joins on one side. Each submitter thread counts mismatches
 * into an atomic instead of asserting, and the main thread checks that total only after it has
 * joined every submitter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pool/thread_pool.h"

namespace {

using velmora::pool::ThreadPool;

// Sums first..last-1 by halving down to single numbers, one join per split, and counts the
// leaves that ran. A leaf equal to `failing` throws instead.
std::uint64_t nested_sum(ThreadPool& pool, std::uint64_t first, std::uint64_t last, std::uint64_t failing,
                         std::atomic<std::uint64_t>& leaves) {
    // Callers pass non-empty ranges, and every split leaves both halves non-empty, so the
    // recursion always ends at a range of exactly one number.
    if (last - first == 1) {
        // The leaf is counted before it may throw, so the failing leaf still counts toward the
        // total compared with count.
        ++leaves;
        if (first == failing) throw std::runtime_error("leaf " + std::to_string(first));
        return first;
    }
    // For the range 10..15, middle is 12: the left half sums 10 and 11, and the right half sums 12
    // to 14.
    const std::uint64_t middle = first + (last - first) / 2;
    const auto [left, right] = pool.join([&](bool) { return nested_sum(pool, first, middle, failing, leaves); },
                                         [&](bool) { return nested_sum(pool, middle, last, failing, leaves); });
    return left + right;
}

// All bits are set, and no leaf in the ranges used here reaches that value, so no leaf throws.
constexpr std::uint64_t no_failure = ~std::uint64_t{0};

class PoolStress : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PoolStress, NestedJoinsFromSeveralOutsideThreadsAddUp) {
    ThreadPool pool(GetParam());
    constexpr int submitters = 6;
    constexpr int rounds = 20;
    constexpr std::uint64_t count = 2000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < submitters; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                // Each submitter and round starts at a different number, so concurrent trees
                // differ: submitter 2 in round 5 starts at 205.
                const std::uint64_t first = static_cast<std::uint64_t>(t * 100 + round);
                std::atomic<std::uint64_t> leaves{0};
                const std::uint64_t sum = nested_sum(pool, first, first + count, no_failure, leaves);
                // This is count copies of first plus 0+1+...+(count-1); for count 2000 the second
                // term is 1999000.
                const std::uint64_t expected = count * first + count * (count - 1) / 2;
                if (sum != expected || leaves != count) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_P(PoolStress, ExceptionsFromDeepHalvesReachEachOutsideCallerAfterAllLeavesRan) {
    ThreadPool pool(GetParam());
    constexpr int submitters = 4;
    constexpr int rounds = 15;
    constexpr std::uint64_t count = 600;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < submitters; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                // The failing leaf always lies in 0..599; for t=1 and round 2 it is (97+62)%600 =
                // 159.
                const std::uint64_t failing = static_cast<std::uint64_t>((t * 97 + round * 31) % count);
                std::atomic<std::uint64_t> leaves{0};
                try {
                    nested_sum(pool, 0, count, failing, leaves);
                    // This is reached only when no exception escaped, which counts as wrong.
                    ++wrong;
                } catch (const std::runtime_error& error) {
                    // Only the throwing leaf's path is cut short; every other leaf still ran.
                    if (error.what() != "leaf " + std::to_string(failing)) ++wrong;
                    // All 600 leaves having run shows that join waited for every other half before
                    // passing the exception on.
                    if (leaves != count) ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Lopsided trees: one half is a single leaf, the other the rest, so joins nest deeply on one
// side while thieves take the small halves.
std::uint64_t lopsided_sum(ThreadPool& pool, std::uint64_t first, std::uint64_t last) {
    if (last - first == 1) return first;
    const auto [left, right] =
        pool.join([&](bool) { return lopsided_sum(pool, first + 1, last); }, [&](bool) { return first; });
    return left + right;
}

TEST_P(PoolStress, DeepLopsidedJoinsAddUp) {
    ThreadPool pool(GetParam());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                // 300*299/2 is the sum of 0..299, and each call nests 299 joins deep on its left
                // side.
                if (lopsided_sum(pool, 0, 300) != 300 * 299 / 2) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, PoolStress, ::testing::Values(1, 2, 3, 8),
                         [](const auto& info) { return std::to_string(info.param) + "_workers"; });

}  // namespace
