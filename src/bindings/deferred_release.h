#pragma once

#include <cstdint>

#include "bindings/python_api.h"

// Dropping a reference needs the interpreter lock. A thread knows whether it holds the lock
// through its lock-held count: the number of module-boundary frames on this thread that hold it.
// A reference dropped while the count is 0 (or less) is not touched; it waits on the process-wide
// release queue until a thread that holds the lock drains it.
namespace velmora {

std::int64_t lock_held_count() noexcept;
void set_lock_held_count(std::int64_t count) noexcept;

// Releases `object` at once when this thread holds the lock, else queues it. Null is ignored.
void release_reference(PyObject* object) noexcept;

// Releases every queued reference, in queue order. Needs the interpreter lock; costs one relaxed
// atomic read while nothing was ever queued.
void drain_release_queue() noexcept;

// Number of references waiting on the queue (for tests).
std::uint64_t queued_release_count() noexcept;

// One module-boundary frame: raises the count on entry, lowers it on exit.
class LockHeldFrame {
public:
    LockHeldFrame() noexcept { set_lock_held_count(lock_held_count() + 1); }
    ~LockHeldFrame() { set_lock_held_count(lock_held_count() - 1); }
    LockHeldFrame(const LockHeldFrame&) = delete;
    LockHeldFrame& operator=(const LockHeldFrame&) = delete;
};

}  // namespace velmora
