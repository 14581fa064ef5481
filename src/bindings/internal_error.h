#pragma once

#include <source_location>
#include <string_view>

namespace velmora {

// Writes the report of an internal failure to standard error: the thread's name and id and the
// source position, then the message, then how to get a trace of the native calls. A failure that
// did not come from VELMORA_CHECK has no source position (`where` null).
void report_internal_failure(std::string_view message, const std::source_location* where) noexcept;

// Sets the internal-error exception, with `message` (or a fixed text when it is empty) as its one
// argument, as the interpreter's current exception. Needs the interpreter lock. If not even this
// exception can be made, the process ends.
void raise_internal_error(std::string_view message) noexcept;

}  // namespace velmora
