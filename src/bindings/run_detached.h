#pragma once

#include <cxxabi.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "bindings/deferred_release.h"
#include "bindings/python_api.h"

namespace velmora {

// Re-taking the interpreter lock while the interpreter finalizes ends the thread inside
// PyEval_RestoreThread: pthread_exit unwinds the stack with abi::__forced_unwind. That unwind
// must pass through every frame here (a noexcept frame, a destructor that it starts from or a
// catch that swallows it ends the process), and the thread holds no lock while it unwinds. So
// the lock is re-taken in ordinary control flow, never in a destructor, every catch-all rethrows
// the unwind, and the lock-held count is raised only once the lock is held: whatever is dropped
// on the way out waits on the release queue.
class DetachedThread;

template <class Work>
auto run_detached(Work&& work);

// The calling thread while run_detached has the interpreter lock released; its lock-held count
// is 0 meanwhile.
class DetachedThread {
public:
    DetachedThread(const DetachedThread&) = delete;
    DetachedThread& operator=(const DetachedThread&) = delete;

    // Runs `locked` with the lock re-taken for the time of the call, then releases it again.
    // May end the thread (above) instead of returning.
    template <class Locked>
    void with_lock(Locked&& locked) {
        attach();
        try {
            std::forward<Locked>(locked)();
        } catch (abi::__forced_unwind&) {
            // Python code gave up the lock and could not take it back: the thread ends without it.
            set_lock_held_count(0);
            throw;
        } catch (...) {
            detach();
            throw;
        }
        detach();
    }

private:
    template <class Work>
    friend auto run_detached(Work&& work);

    DetachedThread() noexcept : saved_count_(lock_held_count()) { detach(); }

    void detach() noexcept {
        set_lock_held_count(0);
        thread_state_ = PyEval_SaveThread();
    }

    void attach() {
        PyEval_RestoreThread(thread_state_);  // the thread may end here
        set_lock_held_count(saved_count_);
        drain_release_queue();
    }

    std::int64_t saved_count_;
    PyThreadState* thread_state_ = nullptr;
};

// Runs work that touches no Python object with the interpreter lock released, so that other
// Python threads run meanwhile. Called with the lock held; returns with it held, also when the
// work ends in an internal failure (which then travels on to the module boundary). Work that
// takes a DetachedThread& gets the calling thread, to take the lock briefly while it runs.
template <class Work>
auto run_detached(Work&& work) {
    DetachedThread detached;
    try {
        auto value = [&] {
            if constexpr (std::is_invocable_v<Work&&, DetachedThread&>) {
                return std::forward<Work>(work)(detached);
            } else {
                return std::forward<Work>(work)();
            }
        }();
        detached.attach();
        return value;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        detached.attach();
        throw;
    }
}

}  // namespace velmora
