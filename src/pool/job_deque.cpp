/*
 * Implements JobDeque: every operation takes the mutex around the deque and stores the new size
 * after each change. This lets looks_empty, read without the lock, make steal, take_back, steal_of
 * and holds_job_of return at once on an empty deque. When the look says non-empty, the locked
 * check decides.
 */
#include "pool/job_deque.h"

#include <algorithm>

namespace velmora::pool {

void JobDeque::push(Job& job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(&job);
    size_.store(jobs_.size(), std::memory_order_seq_cst);
}

bool JobDeque::take_back(Job& job) {
    if (looks_empty()) return false;
    std::lock_guard lock(mutex_);
    // Only the back is compared. If a thief took the job, the back is another job or nothing, and
    // the owner gets false.
    if (jobs_.empty() || jobs_.back() != &job) return false;
    jobs_.pop_back();
    size_.store(jobs_.size(), std::memory_order_seq_cst);
    return true;
}

Job* JobDeque::steal() {
    if (looks_empty()) return nullptr;
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) return nullptr;
    Job* job = jobs_.front();
    jobs_.pop_front();
    size_.store(jobs_.size(), std::memory_order_seq_cst);
    return job;
}

// Searches from the oldest end, so it returns the oldest job of the call; the erase may remove an
// entry from the middle.
Job* JobDeque::steal_of(const Call& call) {
    if (looks_empty()) return nullptr;
    std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(jobs_.begin(), jobs_.end(), [&call](const Job* job) { return &job->call() == &call; });
    if (found == jobs_.end()) return nullptr;
    Job* job = *found;
    jobs_.erase(found);
    size_.store(jobs_.size(), std::memory_order_seq_cst);
    return job;
}

bool JobDeque::holds_job_of(const Call& call) {
    if (looks_empty()) return false;
    std::lock_guard lock(mutex_);
    return std::any_of(jobs_.begin(), jobs_.end(), [&call](const Job* job) { return &job->call() == &call; });
}

}  // namespace velmora::pool
