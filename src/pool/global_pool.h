#pragma once

#include <cstddef>

#include "pool/thread_pool.h"

namespace velmora::pool {

// The process-wide pool, started by the first call with configured_worker_count() workers
// (worker_count_setting.h: one per available CPU unless VELMORA_WORKERS says otherwise). It is
// never destroyed: its workers sleep when idle and end with the process. A child made by fork
// has none of its parent's threads, so its first call starts a pool of its own.
ThreadPool& global();

// The process-wide pool's worker count; starts the pool if it is not running yet.
std::size_t worker_count();

}  // namespace velmora::pool
