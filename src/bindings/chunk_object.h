#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/binding_error.h"
#include "bindings/owned_ref.h"
#include "bindings/python_api.h"
#include "raw_chunk.h"

namespace velmora {

// What a Chunk object holds behind its header; nothing in it changes once it is made.
struct ChunkRecord {
    std::string text;  // moved in from the RawChunk, never copied
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t index = 0;
    OwnedRef metadata;  // the chunk's own dict: "source_file", "total_chunks", "strategy_used"
};

// The class Chunk, built on the first call of the process and kept; a failed build leaves
// nothing built, and the next call tries again.
BindingResult<PyTypeObject*> chunk_type_object();

// One record with a new metadata dict. The RawChunk is consumed either way. A source file that
// is absent becomes None.
BindingResult<ChunkRecord> make_chunk(RawChunk raw, std::optional<std::string_view> source_file,
                                      std::uint64_t total_chunks, std::string_view strategy);

// A new Chunk object holding the record.
BindingResult<OwnedRef> new_chunk_object(ChunkRecord record);

// A new list of Chunk objects in record order; on failure nothing made survives.
BindingResult<OwnedRef> new_chunk_list(std::vector<ChunkRecord> records);

}  // namespace velmora
