#pragma once

#include <cstdint>

namespace velmora {

// A half-open range [start, end) of byte offsets into one UTF-8 text.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace velmora
