#pragma once

#include <cxxabi.h>

#include <exception>
#include <new>
#include <utility>

#include "bindings/binding_error.h"
#include "bindings/deferred_release.h"
#include "bindings/internal_error.h"
#include "bindings/owned_ref.h"
#include "bindings/python_api.h"
#include "internal_failure.h"

// Every entry from the interpreter into the module passes through one of these forms. Inside,
// a body returns a value or a BindingError, or ends in an internal failure; nothing but the form's
// failure value (with a Python exception set) leaves towards the interpreter, except the forced
// unwind of a thread that the finalizing interpreter ends (run_detached.h), which must pass. What
// handles a failure is noexcept: a failure while a failure is being handled ends the process.
namespace velmora {

namespace boundary_detail {

[[noreturn]] void out_of_memory() noexcept;

// Runs `body` inside one boundary frame. On failure the Python exception is set and false returned.
template <class Body, class OnValue>
bool run(Body& body, OnValue&& on_value) {
    LockHeldFrame frame;
    drain_release_queue();
    try {
        auto result = body();
        if (result.ok()) {
            on_value(std::move(result).value());
            return true;
        }
        std::move(result).error().raise();
        return false;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const InternalFailure& failure) {
        report_internal_failure(failure.message(), &failure.where());
        raise_internal_error(failure.message());
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::exception& failure) {
        report_internal_failure(failure.what(), nullptr);
        raise_internal_error(failure.what());
    } catch (...) {
        report_internal_failure({}, nullptr);
        raise_internal_error({});
    }
    return false;
}

}  // namespace boundary_detail

// Functions, the repr, the getters and the constructor slot: a new reference, or null.
template <class Body>
PyObject* object_boundary(Body&& body) {
    PyObject* object = nullptr;
    boundary_detail::run(body, [&](OwnedRef&& value) { object = value.release(); });
    return object;
}

// The exec step of the module: 0, or -1.
template <class Body>
int exec_boundary(Body&& body) noexcept {
    return boundary_detail::run(body, [](Done) {}) ? 0 : -1;
}

// Deallocation: returns nothing; a failure is written out as unraisable. An object may be freed
// while an exception is on its way up the stack, so that exception is kept aside meanwhile.
template <class Body>
void dealloc_boundary(Body&& body) noexcept {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (!boundary_detail::run(body, [](Done) {})) PyErr_WriteUnraisable(nullptr);
    PyErr_Restore(type, value, traceback);
}

}  // namespace velmora
