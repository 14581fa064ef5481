#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The Python exception class that a failure becomes once control is back in the interpreter.
enum class ErrorKind : std::uint8_t { ValueError, OSError, TypeError };

// A failure of the engine or the readers, carried as plain data so that it can be made on any
// thread without the interpreter lock and raised later by the bindings.
struct PendingError {
    ErrorKind kind = ErrorKind::ValueError;
    std::string message;
};

inline PendingError value_error(std::string message) {
    return PendingError{ErrorKind::ValueError, std::move(message)};
}

inline PendingError os_error(std::string message) {
    return PendingError{ErrorKind::OSError, std::move(message)};
}

}  // namespace velmora
