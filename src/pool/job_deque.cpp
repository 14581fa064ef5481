#include "pool/job_deque.h"

namespace velmora::pool {

void JobDeque::push(Job& job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(&job);
    size_.store(jobs_.size(), std::memory_order_seq_cst);
}

bool JobDeque::take_back(Job& job) {
    if (looks_empty()) return false;
    std::lock_guard lock(mutex_);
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

}  // namespace velmora::pool
