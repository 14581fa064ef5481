#include "pool/global_pool.h"

#include "pool/worker_count_setting.h"

namespace velmora::pool {

ThreadPool& global() {
    // Deliberately leaked: workers still running at process exit must not find it destroyed.
    static ThreadPool* const pool = new ThreadPool(configured_worker_count());
    return *pool;
}

std::size_t worker_count() { return global().worker_count(); }

}  // namespace velmora::pool
