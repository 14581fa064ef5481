#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::unicode {

// Code points first, first + stride, ... last (stride 1 or 2) whose lower-case form is the one
// character code + delta.
struct LowercaseRun {
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t stride;
    std::int32_t delta;
};

// A character whose lower-case form is `length` characters.
struct LowercaseExpansion {
    std::uint32_t code;
    std::uint8_t length;
    char32_t characters[3];
};

// Written by tools/gen_lowercase.py, both sorted by code point; the runs are disjoint intervals,
// and no expanded character lies in a run.
extern const LowercaseRun lowercase_runs[];
extern const std::size_t lowercase_run_count;
extern const LowercaseExpansion lowercase_expansions[];
extern const std::size_t lowercase_expansion_count;

}  // namespace velmora::unicode
