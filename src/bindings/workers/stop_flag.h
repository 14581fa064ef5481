#pragma once

#include <atomic>

namespace velmora {

// Set by the first failure that fails a call, or by a stop of the caller's, and never cleared
// during the call, so that the other workers start no further file. It publishes nothing, so
// relaxed accesses suffice: a late reading costs extra work, not correctness.
class StopFlag {
public:
    bool is_set() const noexcept { return set_.load(std::memory_order_relaxed); }
    void set() noexcept { set_.store(true, std::memory_order_relaxed); }

private:
    static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> set_{false};
};

}  // namespace velmora
