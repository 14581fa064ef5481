#pragma once

#include <atomic>
#include <optional>
#include <type_traits>

#include "pending_error.h"

namespace velmora {

// The one error that a "raise" call reports: the first that reaches the slot, not the first in
// path order. Its lock is only ever tried once and never waited for, so a failing worker never
// blocks on another; and nothing that can fail runs while it is held.
class FirstErrorSlot {
public:
    // Moves `error` in if the lock is free at this instant and the slot is empty; returns whether
    // it did. An error that was not moved in is left to the caller, who discards it.
    bool offer(PendingError&& error) noexcept {
        bool expected = false;
        if (!locked_.compare_exchange_strong(expected, true, std::memory_order_acquire, std::memory_order_relaxed)) {
            return false;
        }
        const bool stored = !error_.has_value();
        if (stored) error_.emplace(std::move(error));
        locked_.exchange(false, std::memory_order_release);
        return stored;
    }

    // Empties the slot. Only for the caller, once no worker of the call runs any more.
    std::optional<PendingError> take() noexcept {
        std::optional<PendingError> error = std::move(error_);
        error_.reset();
        return error;
    }

private:
    static_assert(std::is_nothrow_move_constructible_v<PendingError>);
    std::atomic<bool> locked_{false};
    std::optional<PendingError> error_;
};

}  // namespace velmora
