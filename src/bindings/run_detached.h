#pragma once

#include <cstdint>
#include <utility>

#include "bindings/deferred_release.h"
#include "bindings/python_api.h"

namespace velmora {

// Runs work that touches no Python object with the interpreter lock released, so that other
// Python threads run meanwhile. Called with the lock held; returns with it held, also when the
// work ends in an internal failure (which then travels on to the module boundary). While the lock
// is free this thread's lock-held count is 0, so a reference dropped meanwhile waits on the
// release queue; the queue is drained once the lock is back.
template <class Work>
decltype(auto) run_detached(Work&& work) {
    class Reattach {
    public:
        Reattach() noexcept : saved_count_(lock_held_count()) {
            set_lock_held_count(0);
            thread_state_ = PyEval_SaveThread();
        }
        ~Reattach() {
            set_lock_held_count(saved_count_);
            PyEval_RestoreThread(thread_state_);
            drain_release_queue();
        }
        Reattach(const Reattach&) = delete;
        Reattach& operator=(const Reattach&) = delete;

    private:
        std::int64_t saved_count_;
        PyThreadState* thread_state_ = nullptr;
    };

    Reattach reattach;
    return std::forward<Work>(work)();
}

}  // namespace velmora
