#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmora::pool {

class Worker;  // one thread of a ThreadPool (thread_pool.cpp)

// What the jobs of one call share: the call is a join handed over from outside the pool with
// every half split from it, on whichever worker. A worker that waits for a half runs only jobs
// of the same call meanwhile, so that no join waits for another call's work.
struct Call {
    // Taken up by a busy worker inside another call's work rather than by an idle worker. The
    // host waits for the whole of it, so its own work takes up no further call.
    bool hosted = false;
};

// A unit of work that a queue holds and that some thread of the pool takes out and runs.
// Running it never throws: a job keeps its own failure for the thread that waits for it.
class Job {
public:
    void execute() noexcept { execute_(*this); }
    Call& call() const noexcept { return call_; }

protected:
    using ExecuteFunction = void (*)(Job&) noexcept;
    Job(ExecuteFunction execute, Call& call) noexcept : execute_(execute), call_(call) {}
    ~Job() = default;

private:
    ExecuteFunction execute_;
    Call& call_;
};

// Set once by the thread that ran a stolen job; the worker that pushed the job waits for it,
// possibly asleep, and is woken by the set.
class StolenJobDone {
public:
    explicit StolenJobDone(Worker& waiter) noexcept : waiter_(waiter) {}

    bool is_set() const noexcept { return done_.load(std::memory_order_acquire); }

    // The last touch of this object: the waiter may destroy it as soon as it sees the flag.
    void set() noexcept;

private:
    std::atomic<bool> done_{false};
    Worker& waiter_;
};

// Set once by the worker that ran a job handed over from a thread outside the pool; that
// thread blocks until then (waking at intervals if it asks to) and does no work of the pool's.
class HandedOverJobDone {
public:
    void set() noexcept {
        // Notifying under the lock keeps the waiter from returning (and destroying this
        // object) before the notification is complete.
        std::lock_guard lock(mutex_);
        done_ = true;
        wake_up_.notify_one();
    }

    void wait() {
        std::unique_lock lock(mutex_);
        wake_up_.wait(lock, [this] { return done_; });
    }

    // Waits at most `timeout`; returns whether the job is done.
    bool wait_for(std::chrono::nanoseconds timeout) {
        std::unique_lock lock(mutex_);
        return wake_up_.wait_for(lock, timeout, [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_up_;
    bool done_ = false;
};

}  // namespace velmora::pool
