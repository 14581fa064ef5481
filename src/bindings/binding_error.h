#pragma once

#include <utility>
#include <variant>

#include "bindings/owned_ref.h"
#include "bindings/python_api.h"
#include "pending_error.h"

namespace velmora {

// A failure on its way to the interpreter, in one of three forms:
//  - a PendingError of the engine, the readers or the bindings (kind and message);
//  - an exception that the interpreter raised and that was taken from it, restored unchanged;
//  - a type mismatch, whose message is formatted only when it is raised.
class BindingError {
public:
    BindingError(PendingError error) noexcept : form_(std::move(error)) {}

    // Takes the interpreter's current exception; one must be set.
    static BindingError fetch();

    // TypeError "'{}' object is not an instance of '{}'" (or "'None' is not an instance of '{}'")
    // naming the __qualname__ of the object's type and of `expected`.
    static BindingError type_mismatch(PyObject* object, PyObject* expected) noexcept;

    // Makes this error the interpreter's current exception.
    void raise() &&;

    // The exception object itself (raised and taken back when it is not one yet).
    PyObject* exception_object();

private:
    struct Fetched {
        OwnedRef type;
        OwnedRef value;
        OwnedRef traceback;
    };
    struct TypeMismatch {
        OwnedRef object;
        OwnedRef expected;
    };

    explicit BindingError(Fetched fetched) noexcept : form_(std::move(fetched)) {}
    explicit BindingError(TypeMismatch mismatch) noexcept : form_(std::move(mismatch)) {}

    std::variant<PendingError, Fetched, TypeMismatch> form_;
};

// Either a value or the BindingError that took its place.
template <class T>
class BindingResult {
public:
    BindingResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    BindingResult(BindingError error) : state_(std::in_place_index<1>, std::move(error)) {}
    BindingResult(PendingError error) : state_(std::in_place_index<1>, BindingError(std::move(error))) {}

    bool ok() const noexcept { return state_.index() == 0; }

    // Unchecked access (get_if, not get): callers test ok() first.
    T& value() & { return *std::get_if<0>(&state_); }
    T&& value() && { return std::move(*std::get_if<0>(&state_)); }
    BindingError& error() & { return *std::get_if<1>(&state_); }
    BindingError&& error() && { return std::move(*std::get_if<1>(&state_)); }

private:
    std::variant<T, BindingError> state_;
};

// The value of a body that returns nothing but may fail.
struct Done {};

}  // namespace velmora
