#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "span.h"

namespace velmora {

// Cuts the tokens of the range's own text (the character before `range.start` does not count)
// into consecutive groups of `step` tokens, the last holding the remainder, and appends for each
// group the span from its first token's start to its last token's end, in offsets of `text`.
// This is the "fixed" strategy over a whole text and the split of a sentence too long for a chunk.
// Groups are cut while the tokens are scanned, so nothing is stored per token.
void cut_token_groups(std::string_view text, Span range, std::uint64_t step, std::vector<Span>& out);

// The "fixed" strategy: the whole text cut into groups of `step` tokens.
std::vector<Span> fixed_spans(std::string_view text, std::uint64_t step);

}  // namespace velmora
