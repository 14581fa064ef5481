#include "pool/global_pool.h"

#include <pthread.h>

#include <atomic>

#include "pool/worker_count_setting.h"

namespace velmora::pool {
namespace {

// Deliberately leaked: workers still running at process exit must not find it destroyed.
std::atomic<ThreadPool*> running_pool{nullptr};

// In a forked child the parent's workers do not exist and the pool's locks may be held by
// threads that are gone: leave that pool untouched and let the next call start a new one.
void forget_pool_in_child() noexcept { running_pool.store(nullptr, std::memory_order_relaxed); }

}  // namespace

ThreadPool& global() {
    if (ThreadPool* pool = running_pool.load(std::memory_order_acquire)) return *pool;

    static const bool fork_handler_registered = pthread_atfork(nullptr, nullptr, forget_pool_in_child) == 0;
    static_cast<void>(fork_handler_registered);

    auto* started = new ThreadPool(configured_worker_count());
    ThreadPool* earlier = nullptr;
    if (running_pool.compare_exchange_strong(earlier, started, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return *started;
    }
    // Another thread started the pool first; ours has run nothing and stops at once.
    delete started;
    return *earlier;
}

std::size_t worker_count() { return global().worker_count(); }

}  // namespace velmora::pool
