#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "span.h"

namespace velmora {

// The overlap step: moves the start of every span after the first back over up to `overlap`
// tokens of the text that begin before it, never before the previous span's start as the strategy
// cut it. Ends stay. The spans must be in text order and not overlap.
void apply_overlap(std::string_view text, std::vector<Span>& spans, std::uint64_t overlap);

// The new start of a span that begins at `start` when the span before it began at `floor`:
// the start of the `overlap`-th nearest token (of the whole text) that begins before `start`,
// counting only tokens that begin at or after `floor`.
std::uint64_t overlap_start(std::string_view text, std::uint64_t floor, std::uint64_t start,
                            std::uint64_t overlap) noexcept;

}  // namespace velmora
