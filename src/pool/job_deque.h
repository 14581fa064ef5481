#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>

#include "pool/job.h"

namespace velmora::pool {

// A worker's queue of offered jobs: the owner pushes and takes back at the newest end, other
// threads steal from the oldest end, so a thief gets the largest piece of pending work. The
// jobs of one worker are few (one per join in progress on it) and each is far coarser than a
// lock, so a mutex serves; the size is kept beside it for a cheap look without the lock.
class JobDeque {
public:
    void push(Job& job);

    // Takes `job` back if it is still the newest entry, that is, if nobody stole it.
    bool take_back(Job& job);

    // Removes and returns the oldest job, or null.
    Job* steal();

    // Removes and returns the oldest job of `call`, or null. A worker that serves a call inside
    // another one holds jobs of both, the other call's below.
    Job* steal_of(const Call& call);

    // Whether a job of `call` waits here; takes the lock (for a worker about to sleep).
    bool holds_job_of(const Call& call);

    // Sequentially consistent, so that a thread about to sleep and a thread that just pushed
    // cannot both miss each other (see ThreadPool::sleep).
    bool looks_empty() const noexcept { return size_.load(std::memory_order_seq_cst) == 0; }

private:
    std::mutex mutex_;
    std::deque<Job*> jobs_;
    std::atomic<std::size_t> size_{0};
};

}  // namespace velmora::pool
