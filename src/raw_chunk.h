#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// One chunk as the engine hands it out: its own copy of the text, character offsets into the
// source text (end exclusive) and its position in the returned list.
struct RawChunk {
    std::string text;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t index = 0;
};

}  // namespace velmora
