#include "pool/thread_pool.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace velmora::pool {

namespace {

// How often an idle or waiting worker looks for work, yielding in between, before it sleeps.
constexpr unsigned spin_rounds = 32;

enum class SleepState : std::uint8_t {
    awake,
    asleep_for_work,        // wakes for work it may take (see Worker::work_call) and for the job it waits for, if any
    asleep_for_completion,  // wakes only for the job it waits for
    woken,
};

}  // namespace

class Worker {
public:
    Worker(ThreadPool& pool, std::size_t index) noexcept
        : pool(pool), index(index), random_state(0x9E3779B97F4A7C15ull * (index + 1)) {}

    std::size_t next_random() noexcept {
        // xorshift64: enough to spread the thieves over their victims.
        random_state ^= random_state << 13;
        random_state ^= random_state >> 7;
        random_state ^= random_state << 17;
        return static_cast<std::size_t>(random_state);
    }

    // Wakes this worker if it sleeps in a way that work of `call` ends; a null `call` stands
    // for a handed-over join, which only an idle worker takes.
    bool wake_for_work(const Call* call) noexcept {
        std::lock_guard lock(sleep_mutex);
        return wake_if(state == SleepState::asleep_for_work && (work_call == nullptr || work_call == call));
    }

    // Wakes this worker if it sleeps at all: the job it waits for is done.
    void wake_for_completion() noexcept {
        std::lock_guard lock(sleep_mutex);
        wake_if(state == SleepState::asleep_for_work || state == SleepState::asleep_for_completion);
    }

    ThreadPool& pool;
    const std::size_t index;
    JobDeque offered;
    std::thread thread;

    std::mutex sleep_mutex;
    std::condition_variable wake_up;
    SleepState state = SleepState::awake;           // guarded by sleep_mutex
    const Call* work_call = nullptr;                // asleep for work: only of this call; null: any
    std::atomic<bool> asleep_for_work_hint{false};  // a lock-free look at `state`

    // Touched only by the worker's own thread.
    Call* running_call = nullptr;  // the call of the innermost job that runs on this worker
    unsigned nested_steals = 0;
    std::uint64_t random_state;

private:
    bool wake_if(bool asleep) noexcept {  // sleep_mutex held
        if (asleep) {
            state = SleepState::woken;
            wake_up.notify_one();
        }
        return asleep;
    }
};

namespace {

// The worker that runs on this thread, if any. A plain pointer: nothing to destroy at exit.
thread_local Worker* this_thread_worker_ = nullptr;

// The first job that `steal` takes from the queue of a worker other than `self`, the victims
// visited from a random one on, so that thieves spread over them.
template <class Steal>
Job* steal_from_others(const std::vector<std::unique_ptr<Worker>>& workers, Worker& self, Steal&& steal) {
    const std::size_t n = workers.size();
    if (n < 2) return nullptr;
    const std::size_t start = self.next_random();
    for (std::size_t k = 0; k < n; ++k) {
        Worker& victim = *workers[(start + k) % n];
        if (&victim == &self) continue;
        if (Job* job = steal(victim.offered)) return job;
    }
    return nullptr;
}

}  // namespace

void StolenJobDone::set() noexcept {
    Worker& waiter = waiter_;
    done_.store(true, std::memory_order_release);
    waiter.wake_for_completion();
}

ThreadPool::ThreadPool(std::size_t worker_count, const StartThread& start_thread) {
    if (worker_count == 0) worker_count = 1;
    workers_.reserve(worker_count);
    for (std::size_t i = 0; i < worker_count; ++i) {
        workers_.push_back(std::make_unique<Worker>(*this, i));
    }
    // The workers wait at the start until workers_ is final: they read it, and it shrinks when
    // the system refuses some of them.
    std::size_t started = 0;
    const auto open_start = [this] {
        started_.store(true, std::memory_order_release);
        started_.notify_all();
    };
    try {
        for (; started < worker_count; ++started) {
            Worker* self = workers_[started].get();
            self->thread = start_thread([this, self] {
                started_.wait(false, std::memory_order_acquire);
                run_worker(*self);
            });
        }
    } catch (const std::system_error&) {
        // Out of threads or of address space for their stacks: run with the workers started.
    } catch (const std::bad_alloc&) {
    } catch (...) {
        open_start();
        stop_workers();
        throw;
    }
    workers_.resize(started);
    open_start();
}

std::thread ThreadPool::start_std_thread(std::function<void()> body) { return std::thread(std::move(body)); }

ThreadPool::~ThreadPool() { stop_workers(); }

void ThreadPool::stop_workers() noexcept {
    stopping_.store(true, std::memory_order_seq_cst);
    for (auto& worker : workers_) {
        std::lock_guard lock(worker->sleep_mutex);
        if (worker->state != SleepState::awake) {
            worker->state = SleepState::woken;
            worker->wake_up.notify_one();
        }
    }
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

Worker* ThreadPool::this_thread_worker() const noexcept {
    Worker* worker = this_thread_worker_;
    return worker != nullptr && &worker->pool == this ? worker : nullptr;
}

// A worker joins only inside a job it runs, so there is always one.
Call& ThreadPool::current_call(Worker& self) noexcept { return *self.running_call; }

void ThreadPool::offer(Worker& self, Job& job) {
    self.offered.push(job);
    wake_one_sleeper(&job.call());
}

bool ThreadPool::take_back(Worker& self, Job& job) { return self.offered.take_back(job); }

void ThreadPool::hand_over(Job& job) {
    handed_over_.push(job);
    wake_one_sleeper(nullptr);
}

void ThreadPool::wake_one_sleeper(const Call* call) {
    // Pairs with the sequentially consistent count and look in sleep(): either the sleeper
    // sees the new job or this sees the sleeper.
    if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
    const std::size_t n = workers_.size();
    const std::size_t start = this_thread_worker_ != nullptr ? this_thread_worker_->next_random() : 0;
    for (std::size_t k = 0; k < n; ++k) {
        Worker& worker = *workers_[(start + k) % n];
        if (!worker.asleep_for_work_hint.load(std::memory_order_relaxed)) continue;
        if (worker.wake_for_work(call)) return;
    }
}

bool ThreadPool::has_work() const noexcept {
    if (!handed_over_.looks_empty()) return true;
    for (const auto& worker : workers_) {
        if (!worker->offered.looks_empty()) return true;
    }
    return false;
}

bool ThreadPool::has_work_of(const Call& call) {
    for (const auto& worker : workers_) {
        if (worker->offered.holds_job_of(call)) return true;
    }
    return false;
}

Job* ThreadPool::find_work(Worker& self) {
    // Calls from outside first: a thief of a call in progress only speeds that call up, while
    // a handed-over call has nobody working on it yet.
    if (Job* job = handed_over_.steal()) return job;
    // A worker's own queue is empty whenever it looks for work: the jobs it offered were
    // either taken back by the joins that offered them or stolen, oldest first.
    return steal_from_others(workers_, self, [](JobDeque& offered) { return offered.steal(); });
}

// The oldest job of `call` on another worker: the largest piece of it in sight. Only the call's
// own halves count; a worker's own queue holds none older than the half it waits for, since a
// thief of this call takes the oldest of them first.
Job* ThreadPool::find_work_of(Worker& self, const Call& call) {
    return steal_from_others(workers_, self, [&call](JobDeque& offered) { return offered.steal_of(call); });
}

// Where a busy worker may take up a handed-over call, which then runs inside the current call's
// work, and the current call waits for the whole of it:
// - not inside a hosted call, which would then wait for another call, possibly a large one, and
//   so a hosted call finishes within its own work plus the rest of its host's work item (one
//   file) on the worker that took it up; a hosted call's stack adds one job to the steal bound;
// - not while a worker is idle: that one takes it up sooner or later without delaying anyone,
//   and the call in progress (which may be small too) does not host a call that may be large;
// - not from a waiting worker's own loop, which runs only its call's halves (wait_for); only
//   the work of those halves may take one up, as any work of a call that is not hosted.
void ThreadPool::host_handed_over(Worker& self) {
    if (handed_over_.looks_empty() || current_call(self).hosted) return;
    if (idle_workers_.load(std::memory_order_relaxed) != 0) return;
    if (Job* job = handed_over_.steal()) {
        job->call().hosted = true;
        run_nested(self, *job);
    }
}

void ThreadPool::serve_handed_over() {
    if (Worker* self = this_thread_worker()) host_handed_over(*self);
}

void ThreadPool::run_job(Worker& self, Job& job) {
    Call* const outer = self.running_call;
    self.running_call = &job.call();
    job.execute();
    self.running_call = outer;
}

void ThreadPool::run_nested(Worker& self, Job& job) {
    ++self.nested_steals;
    run_job(self, job);
    --self.nested_steals;
}

// An idle worker sleeps until any work comes; a waiting one until its job is done or, below
// the steal bound, until a half of its own call is offered.
void ThreadPool::sleep(Worker& self, const StolenJobDone* awaited) {
    const bool takes_work = awaited == nullptr || self.nested_steals < max_nested_steals;
    const Call* const work_call = awaited != nullptr ? &current_call(self) : nullptr;
    const auto work_in_sight = [&] { return work_call != nullptr ? has_work_of(*work_call) : has_work(); };
    bool forward_wake = false;
    {
        std::unique_lock lock(self.sleep_mutex);
        self.state = takes_work ? SleepState::asleep_for_work : SleepState::asleep_for_completion;
        self.work_call = work_call;
        if (takes_work) {
            self.asleep_for_work_hint.store(true, std::memory_order_relaxed);
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
        }
        // The last look, after announcing the sleep: whatever was offered or finished before
        // the announcement is seen here, whatever comes after finds this worker asleep.
        const bool awake_reason =
            (awaited != nullptr && awaited->is_set()) ||
            (takes_work && (work_in_sight() || (awaited == nullptr && stopping_.load(std::memory_order_seq_cst))));
        if (!awake_reason) {
            workers_asleep_.fetch_add(1, std::memory_order_release);
            self.wake_up.wait(lock, [&self] { return self.state == SleepState::woken; });
            workers_asleep_.fetch_sub(1, std::memory_order_relaxed);
        }
        self.state = SleepState::awake;
        if (takes_work) {
            self.asleep_for_work_hint.store(false, std::memory_order_relaxed);
            sleepers_.fetch_sub(1, std::memory_order_seq_cst);
            // Woken for work but returning to the finished join instead: pass the wake on.
            forward_wake = awaited != nullptr && awaited->is_set() && work_in_sight();
        }
    }
    if (forward_wake) wake_one_sleeper(work_call);
}

void ThreadPool::wait_for(Worker& self, const StolenJobDone& done) {
    unsigned idle_rounds = 0;
    while (!done.is_set()) {
        if (self.nested_steals < max_nested_steals) {
            if (Job* job = find_work_of(self, current_call(self))) {
                run_nested(self, *job);
                idle_rounds = 0;
                continue;
            }
        }
        if (idle_rounds < spin_rounds) {
            ++idle_rounds;
            std::this_thread::yield();
            continue;
        }
        sleep(self, &done);
        idle_rounds = 0;
    }
}

void ThreadPool::run_worker(Worker& self) {
    this_thread_worker_ = &self;
    unsigned idle_rounds = 0;
    bool idle = false;
    for (;;) {
        if (Job* job = find_work(self)) {
            if (idle) idle_workers_.fetch_sub(1, std::memory_order_relaxed);
            idle = false;
            run_job(self, *job);
            idle_rounds = 0;
            continue;
        }
        if (!idle) idle_workers_.fetch_add(1, std::memory_order_relaxed);
        idle = true;
        if (stopping_.load(std::memory_order_acquire)) break;
        if (idle_rounds < spin_rounds) {
            ++idle_rounds;
            std::this_thread::yield();
            continue;
        }
        sleep(self, nullptr);
        idle_rounds = 0;
    }
    this_thread_worker_ = nullptr;
}

}  // namespace velmora::pool
