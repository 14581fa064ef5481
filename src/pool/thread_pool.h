#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "pool/job.h"
#include "pool/job_deque.h"

namespace velmora::pool {

// A work-stealing pool of threads for fork-join work.
//
// join(left, right) runs `left` at once on the current worker and offers `right` on that
// worker's queue, from which idle workers steal; if nobody took `right` by the time `left` is
// done, the current worker runs it too. A thread outside the pool hands its join to the pool as
// one job, a call, and blocks until it is done, doing no work itself; every half split from it
// belongs to that call. A worker whose offered half was stolen runs, while it waits, only
// offered work of the same call (at most max_nested_steals jobs deep, so that its stack stays
// bounded; beyond that it only waits): a join never waits for another call's piece.
//
// Idle workers take up handed-over calls before they steal. So that a small call does not wait
// until a large one runs out of work, a busy worker also takes one up when it has run the left
// half of a join and taken the right one back, and work that runs long between joins calls
// serve_handed_over() for the same end; but only while no worker is idle (an idle one takes it
// up without delaying anyone), and never inside a call that was itself taken up so: the host
// waits for the whole hosted call. A hosted call thus finishes within its own work plus the rest
// of the host's work item in progress on the worker that took it up.
//
// A pool that the system lets start only some of its workers runs with those; one that could
// start none runs every join's halves at once on the joining thread.
//
// Idle workers spin briefly and then sleep until work is offered. The process-wide pool
// (global_pool.h) lives as long as the process; pools made for tests stop their workers when
// destroyed, which must not happen while a join on them is running.
class ThreadPool {
public:
    // Starts a thread that runs `body`; throws std::system_error when the system refuses one.
    using StartThread = std::function<std::thread(std::function<void()> body)>;

    // Starts `worker_count` workers (at least one asked for) with the platform's thread stack
    // size, or as many of them as the system allows, possibly none.
    explicit ThreadPool(std::size_t worker_count, const StartThread& start_thread = start_std_thread);
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The workers that started; 0 when the system refused every one.
    std::size_t worker_count() const noexcept { return workers_.size(); }

    // Runs left(moved) and right(moved), each callable with one bool, and returns their results
    // once both have finished. `moved` tells a half whether it runs on another thread than the
    // one that called join: true for a right half that another worker stole and for both halves
    // of a join handed over from outside the pool, false otherwise.
    //
    // An exception thrown by a half is rethrown here after both halves have finished; when both
    // throw, the left half's exception wins.
    template <class Left, class Right>
    auto join(Left&& left, Right&& right)
        -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>>;

    // As join(left, right); but a thread outside the pool, while it waits for its handed-over
    // join, wakes every `interval` and calls while_waiting(). An exception from while_waiting
    // (also the forced unwind of a thread that is being ended) is rethrown once the join has
    // finished, because the join's work refers to the caller's frame; the join's results are
    // dropped then. On a worker of the pool while_waiting is never called.
    template <class Left, class Right, class WhileWaiting>
    auto join(Left&& left, Right&& right, std::chrono::nanoseconds interval, WhileWaiting&& while_waiting)
        -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>>;

    // On a worker of this pool, runs a join handed over from outside that waits, if any, as the
    // class comment says a busy worker may; elsewhere, or when none waits, returns at once. For
    // work that runs long between two joins (a loop over many items): a join handed over
    // meanwhile need not wait until the loop ends. Costs one atomic load when no join waits.
    void serve_handed_over();

    // How many offered jobs a waiting worker runs one inside another at most; a hosted call
    // adds one more.
    static constexpr unsigned max_nested_steals = 16;

    // How many workers sleep now, having found no work they may take. For tests that must know
    // that a worker passed over the work in sight.
    std::size_t workers_asleep() const noexcept { return workers_asleep_.load(std::memory_order_acquire); }

private:
    template <class Function, class Value>
    class RightHalfJob;

    static std::thread start_std_thread(std::function<void()> body);

    Worker* this_thread_worker() const noexcept;
    static Call& current_call(Worker& self) noexcept;

    template <class Left, class Right>
    auto join_on_worker(Worker& self, Left& left, Right& right, bool handed_over)
        -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>>;

    template <class Left, class Right, class WaitUntilDone>
    auto join_handed_over(Left& left, Right& right, WaitUntilDone&& wait_until_done)
        -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>>;

    template <class Left, class Right>
    static auto join_inline(Left& left, Right& right)
        -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>>;

    void offer(Worker& self, Job& job);
    bool take_back(Worker& self, Job& job);
    void hand_over(Job& job);
    void host_handed_over(Worker& self);
    static void run_job(Worker& self, Job& job);
    static void run_nested(Worker& self, Job& job);
    void wait_for(Worker& self, const StolenJobDone& done);

    void run_worker(Worker& self);
    Job* find_work(Worker& self);
    Job* find_work_of(Worker& self, const Call& call);
    bool has_work() const noexcept;
    bool has_work_of(const Call& call);
    void sleep(Worker& self, const StolenJobDone* awaited);
    void wake_one_sleeper(const Call* call);
    void stop_workers() noexcept;

    std::vector<std::unique_ptr<Worker>> workers_;
    JobDeque handed_over_;                        // joins from threads outside the pool
    std::atomic<std::size_t> sleepers_{0};        // workers asleep that would take some offered work
    std::atomic<std::size_t> idle_workers_{0};    // workers between two jobs of their own loop
    std::atomic<std::size_t> workers_asleep_{0};  // asleep for any reason
    std::atomic<bool> stopping_{false};
    std::atomic<bool> started_{false};  // workers begin once the set of workers is final
};

// The right half of a join, offered on the joining worker's queue.
template <class Function, class Value>
class ThreadPool::RightHalfJob final : public Job {
public:
    RightHalfJob(Function& function, Worker& owner) noexcept
        : Job(&run_stolen, current_call(owner)), function_(function), done_(owner) {}

    void run_here(bool moved) noexcept { run(moved); }
    const StolenJobDone& done() const noexcept { return done_; }
    const std::exception_ptr& error() const noexcept { return error_; }
    Value take_value() { return std::move(*value_); }

private:
    static void run_stolen(Job& job) noexcept {
        auto& self = static_cast<RightHalfJob&>(job);
        self.run(true);
        self.done_.set();
    }

    void run(bool moved) noexcept {
        try {
            value_.emplace(function_(moved));
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    Function& function_;
    std::optional<Value> value_;
    std::exception_ptr error_;
    StolenJobDone done_;
};

template <class Left, class Right>
auto ThreadPool::join(Left&& left, Right&& right)
    -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>> {
    if (Worker* self = this_thread_worker()) return join_on_worker(*self, left, right, false);
    if (workers_.empty()) return join_inline(left, right);
    return join_handed_over(left, right, [](HandedOverJobDone& done) { done.wait(); });
}

template <class Left, class Right, class WhileWaiting>
auto ThreadPool::join(Left&& left, Right&& right, std::chrono::nanoseconds interval, WhileWaiting&& while_waiting)
    -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>> {
    if (Worker* self = this_thread_worker()) return join_on_worker(*self, left, right, false);
    if (workers_.empty()) return join_inline(left, right);
    return join_handed_over(left, right, [&](HandedOverJobDone& done) {
        try {
            while (!done.wait_for(interval)) while_waiting();
        } catch (...) {
            // Also a thread's forced unwind, which must be rethrown: the job's work uses the
            // frames that the exception is about to leave.
            done.wait();
            throw;
        }
    });
}

template <class Left, class Right>
auto ThreadPool::join_on_worker(Worker& self, Left& left, Right& right, bool handed_over)
    -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>> {
    using LeftValue = std::invoke_result_t<Left&, bool>;
    using RightValue = std::invoke_result_t<Right&, bool>;
    static_assert(!std::is_void_v<LeftValue> && !std::is_void_v<RightValue>, "each half of a join returns a value");

    RightHalfJob<Right, RightValue> right_job(right, self);
    offer(self, right_job);

    std::optional<LeftValue> left_value;
    std::exception_ptr left_error;
    try {
        left_value.emplace(left(handed_over));
    } catch (...) {
        left_error = std::current_exception();
    }

    // Whatever happened to the left half, the right one refers to this frame: it must have
    // finished before the frame is left. A call handed over meanwhile may be taken up here,
    // but not while the right half runs elsewhere: a waiting worker runs only its own call.
    if (take_back(self, right_job)) {
        host_handed_over(self);
        right_job.run_here(handed_over);
    } else {
        wait_for(self, right_job.done());
    }

    if (left_error) std::rethrow_exception(left_error);
    if (right_job.error()) std::rethrow_exception(right_job.error());
    return {std::move(*left_value), right_job.take_value()};
}

template <class Left, class Right, class WaitUntilDone>
auto ThreadPool::join_handed_over(Left& left, Right& right, WaitUntilDone&& wait_until_done)
    -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>> {
    using Values = std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>>;

    struct HandedOverJoin final : Job {
        HandedOverJoin(ThreadPool& pool, Left& left, Right& right) noexcept
            : Job(&run, call), pool(pool), left(left), right(right) {}

        static void run(Job& job) noexcept {
            auto& self = static_cast<HandedOverJoin&>(job);
            try {
                Worker& worker = *self.pool.this_thread_worker();
                self.values.emplace(self.pool.join_on_worker(worker, self.left, self.right, true));
            } catch (...) {
                self.error = std::current_exception();
            }
            self.done.set();
        }

        Call call;  // of this job and of every half split from it
        ThreadPool& pool;
        Left& left;
        Right& right;
        std::optional<Values> values;
        std::exception_ptr error;
        HandedOverJobDone done;
    };

    HandedOverJoin job(*this, left, right);
    hand_over(job);
    wait_until_done(job.done);
    if (job.error) std::rethrow_exception(job.error);
    return std::move(*job.values);
}

// Without workers both halves run here, one after the other, on the joining thread.
template <class Left, class Right>
auto ThreadPool::join_inline(Left& left, Right& right)
    -> std::pair<std::invoke_result_t<Left&, bool>, std::invoke_result_t<Right&, bool>> {
    std::optional<std::invoke_result_t<Left&, bool>> left_value;
    std::exception_ptr left_error;
    try {
        left_value.emplace(left(false));
    } catch (...) {
        left_error = std::current_exception();
    }
    if (!left_error) return {std::move(*left_value), right(false)};
    try {
        static_cast<void>(right(false));
    } catch (...) {
        // The left half's exception wins, as on workers.
    }
    std::rethrow_exception(left_error);
}

}  // namespace velmora::pool
