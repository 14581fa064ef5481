/*
 * Holds either a value or the PendingError that replaced it in one variant. Callers test ok()
 * before calling value() or error(), because std::get on the other alternative throws
 * std::bad_variant_access.
 */
#pragma once

#include <utility>
#include <variant>

#include "pending_error.h"

namespace velmora {

// Either a value or the PendingError that took its place.
template <class T>
class Result {
public:
    // Implicit, so a function returning Result<T> can return a T or a PendingError directly.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(PendingError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }

    PendingError& error() & { return std::get<1>(state_); }
    const PendingError& error() const& { return std::get<1>(state_); }
    PendingError&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, PendingError> state_;
};

}  // namespace velmora
