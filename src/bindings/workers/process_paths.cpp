/*
 * Binds the general path walk to the process-wide pool and to chunk_file, so that the module's
 * calls cut real files.
 */
#include "bindings/workers/process_paths.h"

#include "pool/global_pool.h"
#include "readers/chunk_file.h"

namespace velmora {
namespace {

Result<std::vector<RawChunk>> chunk_one_file(std::string_view path, const ChunkingParameters& parameters) {
    return chunk_file(path, parameters.max_tokens, parameters.overlap, parameters.strategy);
}

}  // namespace

ProcessedPaths process_paths(PathPiece paths, ErrorMode mode, const ChunkingParameters& parameters,
                             const CallerWaiting* caller_waiting) {
    // PathWorkers keeps only a reference to this function, which lives until the inner call below
    // has returned.
    const ChunkOnePath chunk_one_path(chunk_one_file);
    return process_paths(PathWorkers{pool::global(), chunk_one_path}, paths, mode, parameters, caller_waiting);
}

}  // namespace velmora
