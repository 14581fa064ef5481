#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "raw_chunk.h"
#include "result.h"

namespace velmora {

// The ValueError for a zero `max_tokens`, an `overlap` not below it, or a strategy other than
// exactly "fixed" or "sentence", in this order, or nothing when all are good. chunk_text checks
// them first; chunk_files checks them before it touches any file, so that a misspelt strategy
// fails the call in "skip" mode too instead of failing every file.
std::optional<PendingError> check_chunking_arguments(std::uint64_t max_tokens, std::uint64_t overlap,
                                                     std::string_view strategy);

// Cuts one UTF-8 text into chunks of at most `max_tokens` tokens by the strategy "fixed" or
// "sentence", each chunk after the first reaching back over up to `overlap` tokens. The records
// carry character offsets and their own copies of the text, so they outlive `text`. Fails with a
// ValueError for a zero `max_tokens`, an `overlap` not below it, or an unknown strategy name.
Result<std::vector<RawChunk>> chunk_text(std::string_view text, std::uint64_t max_tokens, std::uint64_t overlap,
                                         std::string_view strategy);

}  // namespace velmora
