#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::unicode {

// Default sentence boundaries of UAX #29 (Unicode 16.0 Sentence_Break data, no tailoring) over
// valid UTF-8 text, produced in ascending order as byte offsets: 0, every boundary inside the
// text, then the text's length. An empty text has no boundaries at all.
class SentenceBreaks {
public:
    explicit SentenceBreaks(std::string_view text) noexcept;

    // Stores the next boundary in `boundary` and returns true; returns false once exhausted.
    bool next(std::uint64_t& boundary) noexcept;

private:
    std::string_view text_;
    // (state of the scan: to be completed by the implementation)
};

// All boundaries at once, for tests and tools.
std::vector<std::uint64_t> sentence_boundaries(std::string_view text);

}  // namespace velmora::unicode
