#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::unicode {

// An inclusive range of code points.
struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

// Written by tools/gen_repr_escape.py: the code points that need a \u{...} escape in a
// Chunk's repr, sorted and disjoint, adjacent ranges merged.
extern const CodePointRange repr_escape_ranges[];
extern const std::size_t repr_escape_range_count;

}  // namespace velmora::unicode
