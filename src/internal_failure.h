#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <utility>

namespace velmora {

// A violated invariant inside the module's code. Only the module boundary catches it; it turns
// it into the internal-error exception after writing a report to standard error.
class InternalFailure : public std::exception {
public:
    InternalFailure(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const std::source_location& where() const noexcept { return where_; }

private:
    std::string message_;
    std::source_location where_;
};

[[noreturn]] inline void fail_internal(std::string message,
                                       std::source_location where = std::source_location::current()) {
    throw InternalFailure(std::move(message), where);
}

}  // namespace velmora

// Checks an invariant; a violation throws InternalFailure with the caller's source position.
#define VELMORA_CHECK(condition, message)                    \
    do {                                                     \
        if (!(condition)) ::velmora::fail_internal(message); \
    } while (false)
