#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "raw_chunk.h"
#include "result.h"

namespace velmora {

// The chunks of the document at `path` (bytes in the file-system encoding, not necessarily
// UTF-8). The extension of the path's file name, lower-cased, selects the reader before the file
// is touched; the file is read whole as UTF-8, one leading byte-order mark dropped, reduced to
// plain text by the reader and cut by chunk_text. Offsets refer to the extracted text.
// Fails with ValueError for a missing, undecodable or unsupported extension, with OSError when
// the file cannot be read or is not UTF-8 (resource_exhausted as read_whole_file marked it), and
// otherwise as chunk_text does. Touches no shared state, so any number of threads may run it at
// once.
Result<std::vector<RawChunk>> chunk_file(std::string_view path, std::uint64_t max_tokens, std::uint64_t overlap,
                                         std::string_view strategy);

}  // namespace velmora
