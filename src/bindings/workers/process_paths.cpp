#include "bindings/workers/process_paths.h"

#include "pool/global_pool.h"
#include "readers/chunk_file.h"

namespace velmora {
namespace {

Result<std::vector<RawChunk>> chunk_one_file(std::string_view path, const ChunkingParameters& parameters) {
    return chunk_file(path, parameters.max_tokens, parameters.overlap, parameters.strategy);
}

}  // namespace

FileChunksChain process_paths_skip(PathPiece piece, bool moved, std::uint64_t split_budget,
                                   std::uint64_t minimum_piece_length, const SharedCallState& shared) {
    const ChunkOnePath chunk_one_path(chunk_one_file);
    return process_paths_skip(PathWorkers{pool::global(), chunk_one_path}, piece, moved, split_budget,
                              minimum_piece_length, shared);
}

FileChunksChain process_paths_raise(PathPiece piece, bool moved, std::uint64_t split_budget,
                                    std::uint64_t minimum_piece_length, const SharedCallState& shared) {
    const ChunkOnePath chunk_one_path(chunk_one_file);
    return process_paths_raise(PathWorkers{pool::global(), chunk_one_path}, piece, moved, split_budget,
                               minimum_piece_length, shared);
}

}  // namespace velmora
