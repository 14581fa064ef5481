#pragma once

#include <source_location>
#include <type_traits>
#include <utility>

#include "bindings/deferred_release.h"
#include "bindings/python_api.h"

namespace velmora {

// One owned reference to a Python object (or none). Dropping it goes through release_reference,
// so an OwnedRef may be destroyed on a thread without the interpreter lock: the object is then
// left alone and released later by a thread that holds the lock.
class OwnedRef {
public:
    OwnedRef() noexcept = default;

    // Takes over a new reference (which may be null).
    static OwnedRef steal(PyObject* object) noexcept { return OwnedRef(object); }
    // Adds a reference of its own to a borrowed one.
    static OwnedRef borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return OwnedRef(object);
    }

    OwnedRef(OwnedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    OwnedRef& operator=(OwnedRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    OwnedRef(const OwnedRef&) = delete;
    OwnedRef& operator=(const OwnedRef&) = delete;
    ~OwnedRef() { reset(); }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Hands the reference to the caller.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }

    void reset() noexcept { release_reference(std::exchange(object_, nullptr)); }

private:
    explicit OwnedRef(PyObject* object) noexcept : object_(object) {}

    PyObject* object_ = nullptr;
};

// Class Chunk exposes an OwnedRef field as a read-only object member, which reads it as a plain
// PyObject* at the field's offset.
static_assert(sizeof(OwnedRef) == sizeof(PyObject*) && std::is_standard_layout_v<OwnedRef>);

// Takes the result of a creating call of the interpreter (a new str, int, dict, list, tuple or
// instance). No object means the interpreter could not make one (in practice exhausted memory):
// its exception, if any, is written out as unraisable and the operation ends in an internal failure.
OwnedRef require_object(PyObject* object, std::source_location where = std::source_location::current());

}  // namespace velmora
