#include "bindings/deferred_release.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace velmora {
namespace {

thread_local std::int64_t held_count = 0;

struct ReleaseQueue {
    std::mutex mutex;
    std::vector<PyObject*> objects;
};

// Set once, at the first queued release, and kept for the life of the process; until then a
// drain is a single atomic load.
std::atomic<ReleaseQueue*> queue_cell{nullptr};

ReleaseQueue& release_queue() {
    static ReleaseQueue* const queue = [] {
        auto* made = new ReleaseQueue;  // never freed: other threads may queue until the process ends
        queue_cell.store(made, std::memory_order_release);
        return made;
    }();
    return *queue;
}

}  // namespace

std::int64_t lock_held_count() noexcept { return held_count; }

void set_lock_held_count(std::int64_t count) noexcept { held_count = count; }

void release_reference(PyObject* object) noexcept {
    if (object == nullptr) return;
    if (held_count > 0) {
        Py_DECREF(object);
        return;
    }
    ReleaseQueue& queue = release_queue();
    std::lock_guard lock(queue.mutex);
    queue.objects.push_back(object);  // exhausted memory here ends the process (noexcept)
}

void drain_release_queue() noexcept {
    ReleaseQueue* queue = queue_cell.load(std::memory_order_acquire);
    if (queue == nullptr) return;
    std::vector<PyObject*> taken;
    {
        std::lock_guard lock(queue->mutex);
        taken.swap(queue->objects);
    }
    // Released outside the mutex: a release may run arbitrary Python code, which may queue again.
    for (PyObject* object : taken) Py_DECREF(object);
}

std::uint64_t queued_release_count() noexcept {
    ReleaseQueue* queue = queue_cell.load(std::memory_order_acquire);
    if (queue == nullptr) return 0;
    std::lock_guard lock(queue->mutex);
    return queue->objects.size();
}

}  // namespace velmora
