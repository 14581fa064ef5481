#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/workers/file_chunks.h"
#include "pending_error.h"
#include "pool/thread_pool.h"
#include "raw_chunk.h"
#include "result.h"

// The per-path workers of chunk_files: they spread a list of paths over the worker pool, cut
// every file with chunk_file and hand back the results in path order. They never touch a
// Python object, so they run with the interpreter lock released.
namespace velmora {

// What every file of one call is cut with; owned by the caller for the whole call.
struct ChunkingParameters {
    std::uint64_t max_tokens = 0;
    std::uint64_t overlap = 0;
    std::string_view strategy;
};

// "Raise": every file error fails the call. "Skip": a file that fails is left out and its error
// discarded, unless the error is the process's or the system's (PendingError::resource_exhausted),
// which fails the call.
enum class ErrorMode { Raise, Skip };

// What the calling thread does while it waits for the pool's workers: every `interval` it
// calls `poll`, which returns whether to stop the call (an interrupt). Once it has returned true
// it is not called again. An exception from `poll`, also the forced unwind of a thread that is
// being ended, stops the call too and reaches the caller once no file of the call is being cut.
struct CallerWaiting {
    std::chrono::nanoseconds interval;
    std::function<bool()> poll;
};

// A contiguous run of the caller's path list, each entry a path's bytes.
using PathPiece = std::span<const std::string>;

// What a call hands back. Nothing of a call that failed or was stopped is returned: `files` is
// then empty. A stop by the caller wins over a file's error.
struct ProcessedPaths {
    std::vector<FileChunks> files;      // one per file that succeeded, in path order
    std::optional<PendingError> error;  // the file error that failed the call: the first to arrive
    bool stopped = false;               // the caller's poll stopped the call
};

// Cuts every path of `paths` in the given mode, on the process-wide pool with chunk_file. A
// failure that fails the call, or a stop, lets the files in progress run to their end and
// starts no further file. With two or more paths the calling thread hands the work to the pool
// and waits (as `caller_waiting` says; none: it just waits); with fewer it does the work itself.
ProcessedPaths process_paths(PathPiece paths, ErrorMode mode, const ChunkingParameters& parameters,
                             const CallerWaiting* caller_waiting = nullptr);

// Cuts one file; chunk_file in the module, something simpler in tests.
using ChunkOnePath = std::function<Result<std::vector<RawChunk>>(std::string_view path, const ChunkingParameters&)>;

// The pool the pieces run on and the per-path function they call.
struct PathWorkers {
    pool::ThreadPool& pool;
    const ChunkOnePath& chunk_one_path;
};

// The same on a given pool with a given per-path function.
ProcessedPaths process_paths(const PathWorkers& workers, PathPiece paths, ErrorMode mode,
                             const ChunkingParameters& parameters, const CallerWaiting* caller_waiting = nullptr);

}  // namespace velmora
