#pragma once

#include <string>
#include <vector>

#include "raw_chunk.h"

namespace velmora {

// The chunks of one file that succeeded, beside the file's own entry in the caller's path list
// (not a copy: the caller keeps the list alive until it has made the results' metadata).
struct FileChunks {
    const std::string* path = nullptr;
    std::vector<RawChunk> chunks;  // as chunk_file returned them; may be empty
};

}  // namespace velmora
