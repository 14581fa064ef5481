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
    // The failure says nothing about the input, only that the process or the system ran out of
    // something (descriptors, memory, buffer space): it fails a call even where bad inputs are
    // skipped.
    bool resource_exhausted = false;
};

inline PendingError value_error(std::string message) { return PendingError{ErrorKind::ValueError, std::move(message)}; }

inline PendingError os_error(std::string message) { return PendingError{ErrorKind::OSError, std::move(message)}; }

}  // namespace velmora
